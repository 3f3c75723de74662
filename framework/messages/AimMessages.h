#pragma once
// Aim-ray records. Every field of a new record is zero, false or none.
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/Types.h"
#include "engine/physics/RaycastHit.h"

struct TrackRaycasterData {
    engine::Ref<engine::Transform> raycaster;  // the source of an aim ray
    float range = 0;
    engine::LayerMask hitLayer = 0;
};

struct UntrackRaycasterData {
    engine::Ref<engine::Transform> raycaster;
};

struct RaycastHitData {
    static constexpr const char* MDID = "RaycastHitData";  // the record's name; nothing reads it

    engine::RaycastHit hitInfo;
    bool isHit = false;
};
