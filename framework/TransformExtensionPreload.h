#pragma once
#include "engine/core/Component.h"

// Holds the start-up warm-up of TransformExtension::LookAtEx.
class TransformExtensionPreload : public engine::Component {
public:
    static void Preload();
};
