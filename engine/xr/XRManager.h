#pragma once
// The VR runtime's manager object. Its existence is what the set-up
// components test ("is the runtime's manager there?"); it registers itself
// when its object first becomes active and leaves when destroyed. A second
// manager while one lives logs a warning and is not registered.
#include "engine/core/Component.h"

namespace engine {

class XRManager : public Component {
public:
    static XRManager* instance();
    static bool Exists() { return instance() != nullptr; }

protected:
    void OnCreate() override;
    void OnDestroy() override;
};

}  // namespace engine
