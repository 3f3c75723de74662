#pragma once
// An explosive charge on a destructible prop: queues its blast when the prop
// breaks. The sphere collider set in the level editor gives the blast's centre
// and radius.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "framework/messages/CombatMessages.h"

namespace engine {
class SphereCollider;
}

// The blast of a source: its object's position plus the sphere's centre offset
// as set (neither turned nor scaled) and the sphere's radius as set. False
// (after logging) when the source has no sphere.
bool MakeBlast(const char* kind, const engine::Component& source, const engine::SphereCollider* sphere, float force,
               float damage, ExplosionData& out);

class Explosive : public engine::Component {
public:
    engine::Ref<engine::SphereCollider> sphere;
    float damage = 0;
    float force = 0;

    void NotifyExplosion();
};
