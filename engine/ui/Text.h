#pragma once
// A UI text label.
#include "engine/ui/Graphic.h"
#include <string>

namespace engine {

class Text : public Graphic {
public:
    std::string text;
    int fontSize = 14;

    void SetText(std::string t) { text = std::move(t); }
};

}  // namespace engine
