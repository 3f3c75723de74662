#pragma once
// Shots, blasts and damage. Every field of a new record is zero, false or none.
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Types.h"
#include "engine/physics/RaycastHit.h"
#include "engine/physics/Rigidbody.h"
#include "framework/FastTag.h"

// What a bullet hands to the thing it hit.
struct ProjectileShotData {
    engine::Vec3 origin{0, 0, 0};  // the weapon's muzzle point
    float damage = 0;
    float impactForce = 0;
    engine::RaycastHit hitInfo;
};

// Declared only: nobody sends or handles it.
struct ProjectileDamageData {
    engine::Ref<engine::GameObject> source;
    float damage = 0;
    engine::Vec3 pointOfImpact{0, 0, 0};
    float impactForce = 0;
    engine::Vec3 origin{0, 0, 0};
    engine::Ref<engine::Rigidbody> rigidBodyHit;
};

// Damage applied straight to a Health; cut to a whole number there.
struct DirectDamageData {
    engine::Ref<engine::GameObject> source;
    float damage = 0;
};

// One blast, handed unchanged to every explosion handler inside the radius.
struct ExplosionData {
    engine::Vec3 sourcePosition{0, 0, 0};
    float radius = 0;
    float force = 0;
    float damage = 0;
};

// Input of the impact effects; the tag chooses the effect.
struct BulletImpactData {
    engine::Vec3 point{0, 0, 0};
    engine::Vec3 normal{0, 0, 0};
    FastTag::TAGS tag = FastTag::TAGS::NONE;
    engine::Vec3 fxScale{0, 0, 0};  // every sender sets (1, 1, 1)
};

// A destructible prop broke.
struct PropBrokenData {
    engine::Ref<engine::GameObject> prop;
};

// A Health published its changes (`changes` of them since the last time),
// or announced its starting value (`changes` 0) before its first frame.
struct HealthChangedData {
    engine::Ref<engine::GameObject> source;
    int value = 0;
    int max = 0;
    int changes = 0;
};

struct PlayerIsHurtData {
    float healthPercentageLeft = 0;  // 0 to 1
};
