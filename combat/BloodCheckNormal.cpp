#include "combat/BloodCheckNormal.h"

#include "engine/data/Registration.h"
#include <cmath>
#include <vector>

namespace {
// Shared by every BloodCheckNormal; room for 10 events made once, it grows
// only if a frame brings more.
std::vector<engine::ParticleCollisionEvent>& CollisionEvents() {
    static std::vector<engine::ParticleCollisionEvent> events = [] {
        std::vector<engine::ParticleCollisionEvent> v;
        v.reserve(10);
        return v;
    }();
    return events;
}
}  // namespace

void BloodCheckNormal::OnCreate() { ps_ = GetComponent<engine::ParticleSystem>(); }

void BloodCheckNormal::OnParticleCollision(engine::ParticleSystem& system, engine::GameObject& other) {
    engine::ParticleSystem* s = ps_ ? ps_.Get() : &system;
    auto& events = CollisionEvents();
    const int n = s->GetCollisionEvents(other, events);
    for (int i = 0; i < n; ++i) {
        const float up = glm::dot(events[static_cast<std::size_t>(i)].normal, engine::kUp);
        if (std::fabs(up) <= 0.2f && root) root->SetActive(false);
    }
}

SHAMBLE_COMPONENT(BloodCheckNormal) { SHAMBLE_FIELD(root); }

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatBloodCheckNormalTypes(engine::TypeRegistry& types) {
    types.Register<BloodCheckNormal>();
}
// registered types (convert_registration.py): end
