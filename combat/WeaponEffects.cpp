#include "combat/WeaponEffects.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "engine/data/Registration.h"
#include "engine/data/SceneFile.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RaycastHit.h"
#include <string_view>

namespace {

engine::Ref<WeaponEffects> instance_;

template <class T>
const T* RandomEntry(const std::vector<T>& list) {
    if (list.empty()) return nullptr;
    return &list[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(list.size())))];
}

// A scale component of 0 cannot be cancelled; it is left alone rather than
// turned into an infinite scale.
float Cancel(float s) { return s != 0 ? 1 / s : 1; }

}  // namespace

WeaponEffects* WeaponEffects::Instance() {
    if (!instance_)
        if (WeaponEffects* found = engine::Engine::Get().FindFirst<WeaponEffects>()) instance_ = found;
    return instance_.Get();
}

void WeaponEffects::OnCreate() { instance_ = this; }

void WeaponEffects::ImpactEffects(const engine::RaycastHit& hit, bool /*unused*/) {
    const engine::Collider* c = hit.collider();
    const std::string_view tag = c ? std::string_view(c->gameObject().tag()) : std::string_view();
    const std::vector<engine::AudioClip>* sounds = &defaultImpactSounds;
    impactObj = dirtImpact;
    if (tag == "Stone") {
        impactObj = stoneImpact;
        sounds = &stoneImpactSounds;
    } else if (tag == "Flesh") {
        impactObj = fleshImpact;
        sounds = &fleshImpactSounds;
    } else if (tag == "Glass") {
        impactObj = glassImpact;
        sounds = &glassImpactSounds;
    } else if (tag == "Wood") {
        impactObj = woodImpact;
        sounds = &woodImpactSounds;
    } else if (tag == "Metal") {
        impactObj = metalImpact;
        sounds = &metalImpactSounds;
    } else if (tag == "Water") {
        impactObj = waterImpact;
        sounds = &waterImpactSounds;
    }
    // An array whose first clip is unset chooses no sound.
    if (!sounds->empty() && !sounds->front().name.empty()) hitSound = RandomEntry(*sounds);
    hitVolumeAmt = 1;
}

void WeaponEffects::BulletMarks(const engine::RaycastHit& hit) {
    engine::Collider* c = hit.collider();
    // A collider destroyed since the cast leaves nothing to mark.
    if (!c) return;
    const engine::GameObject& hitObj = c->gameObject();
    const std::string_view tag = hitObj.tag();
    const std::vector<engine::TemplateRef>* marks = &dirtMarks;
    if (tag == "Metal")
        marks = &metalMarks;
    else if (tag == "Wood")
        marks = &woodMarks;
    else if (tag == "Glass")
        marks = &glassMarks;
    else if (tag == "Stone")
        marks = &stoneMarks;
    const engine::TemplateRef* chosen = RandomEntry(*marks);
    if (!chosen) return;
    markObj = *chosen;
    if (hitObj.layer() == kNeverMarkedLayer) return;
    if (tag == "NoHitMark" || tag == "PickUp" || tag == "Flesh" || tag == "Water") return;
    if (markObj.empty()) return;
    engine::Transform* hitTransform = hit.transform();
    if (!hitTransform) return;

    engine::GameObject* mark = engine::Instantiate(markObj, hit.point + hit.normal * 0.025f,
                                                   engine::math::FromToRotation(engine::kUp, hit.normal));
    if (!mark) return;  // the loader has said why
    const engine::Vec3 markScale = mark->transform().localScale();

    // The holder sits under the hit object so the mark moves (and goes) with
    // it, and undoes the object's own scaling so the mark keeps its shape.
    engine::GameObject* holder = engine::GameObject::Create("BulletMarkHolder");
    engine::Transform& h = holder->transform();
    h.SetParent(hitTransform, true);
    h.SetLocalScale(engine::Vec3(1));
    h.SetRotation(hitTransform->rotation());
    const engine::Vec3 s = hitTransform->localScale();
    h.SetLocalScale(engine::Vec3(Cancel(s.x), Cancel(s.y), Cancel(s.z)));

    engine::Transform& m = mark->transform();
    m.SetParent(nullptr, true);
    m.SetParent(&h, true);
    const float r = engine::Random::Range(-0.25f, 0.25f);
    m.SetLocalScale(markScale + engine::Vec3(r, 0, r));
    m.RotateAround(hit.point, hit.normal, static_cast<float>(engine::Random::Range(-50, 50)));
    // Should the hit object go first, the mark goes with it and this is dropped.
    engine::Engine::Destroy(holder, kMarkLifetime);
}

SHAMBLE_COMPONENT(WeaponEffects) {
    SHAMBLE_FIELD(dirtImpact);
    SHAMBLE_FIELD(metalImpact);
    SHAMBLE_FIELD(woodImpact);
    SHAMBLE_FIELD(waterImpact);
    SHAMBLE_FIELD(glassImpact);
    SHAMBLE_FIELD(fleshImpact);
    SHAMBLE_FIELD(stoneImpact);
    SHAMBLE_FIELD(dirtMarks);
    SHAMBLE_FIELD(metalMarks);
    SHAMBLE_FIELD(woodMarks);
    SHAMBLE_FIELD(glassMarks);
    SHAMBLE_FIELD(stoneMarks);
    SHAMBLE_FIELD(defaultImpactSounds);
    SHAMBLE_FIELD(metalImpactSounds);
    SHAMBLE_FIELD(woodImpactSounds);
    SHAMBLE_FIELD(waterImpactSounds);
    SHAMBLE_FIELD(glassImpactSounds);
    SHAMBLE_FIELD(fleshImpactSounds);
    SHAMBLE_FIELD(stoneImpactSounds);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatWeaponEffectsTypes(engine::TypeRegistry& types) {
    types.Register<WeaponEffects>();
}
// registered types (convert_registration.py): end
