#pragma once
#include "engine/core/Component.h"

// Marks the end point of the legacy director's walk; it has no behaviour.
class EndMarker : public engine::Component {};
