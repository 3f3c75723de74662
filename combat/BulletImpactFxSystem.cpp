/*
 * Turns bullet-impact messages into calls on shared emitters, or into one pooled, oriented and
 * scaled object for a toxic hit. OnCreate settles through Instance() which component serves, then
 * loads the settings and subscribes; from then on messages reach Handle, which switches on the
 * tag. Start sends one emission through the same helper that Handle uses. The static instance_ is
 * shared by all copies, while duplicate_ and subscribed_ record how far a copy's own setup went,
 * so that Start and OnDestroy skip what does not apply.
 */
#include "combat/BulletImpactFxSystem.h"

#include "combat/ImpactFx.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/data/Registration.h"
#include "engine/data/Resources.h"
#include "framework/FastPoolManager.h"

engine::Ref<BulletImpactFxSystem> BulletImpactFxSystem::instance_;

std::string FastTagName(FastTag::TAGS tag) {
    using T = FastTag::TAGS;
    // The whole value is compared, so a combination matches no case even when it contains a named
    // tag's bits; it leaves the switch and becomes decimal text.
    switch (tag) {
        case T::NONE: return "NONE";
        case T::ZOMBIE: return "ZOMBIE";
        case T::GUN: return "GUN";
        case T::DIRT: return "DIRT";
        case T::METAL: return "METAL";
        case T::WOOD: return "WOOD";
        case T::CONCRETE: return "CONCRETE";
        case T::ZOMBIE_HEAD: return "ZOMBIE_HEAD";
        case T::PICKUP: return "PICKUP";
        case T::TOXIC: return "TOXIC";
        case T::WOOD_NO_BULLET_HOLE: return "WOOD_NO_BULLET_HOLE";
        case T::METAL_NO_BULLET_HOLE: return "METAL_NO_BULLET_HOLE";
        case T::BRICK: return "BRICK";
    }
    return std::to_string(static_cast<std::uint32_t>(tag));
}

BulletImpactFxSystem* BulletImpactFxSystem::Instance() {
    if (!instance_) {
        if (BulletImpactFxSystem* found = engine::Engine::Get().FindFirst<BulletImpactFxSystem>()) instance_ = found;
    }
    if (!instance_) {
        engine::GameObject* go = engine::GameObject::Create("[BulletImpactFxSystem]");
        // The component is found by its own wake-up, which settles on it.
        instance_ = go->AddComponent<BulletImpactFxSystem>();
    }
    return instance_.Get();
}

void BulletImpactFxSystem::OnCreate() {
    // The call also claims the slot: with nothing remembered, its search can settle on this very
    // component. Any other result means another copy serves already, and returning before
    // AddListener keeps one hit from being played twice.
    if (Instance() != this) {
        duplicate_ = true;
        engine::Engine::Destroy(&gameObject());
        return;
    }
    engine::Engine::DontDestroyOnLoad(&gameObject());
    setting = engine::Resources::Load<BulletImpactFxSetting>(BulletImpactFxSetting::RES);
    // A missing asset does not stop the service: it still subscribes, toxicPrefab stays as it was,
    // and the emitter effects work without the settings.
    if (!setting)
        engine::Log::Error("BulletImpactFxSetting not found in Resources folder");
    else
        toxicPrefab = setting->toxicPrefab;
    Quorvel::MessageSystem<BulletImpactData>::AddListener(this);
    subscribed_ = true;
}

void BulletImpactFxSystem::OnDestroy() {
    // A duplicate returned from OnCreate before subscribing, so it has no listener to take back.
    if (subscribed_) Quorvel::MessageSystem<BulletImpactData>::RemoveListener(this);
    subscribed_ = false;
}

namespace {
template <class Fx>
void EmitOn(const engine::Vec3& pos, const engine::Vec3& normal) {
    // An emitter that Get() cannot supply is skipped, so one hit may play only part of its
    // effects.
    if (Fx* fx = Fx::Get()) fx->EmitParticles(pos, normal);
}
}  // namespace

void BulletImpactFxSystem::Start() {
    // A duplicate on its way out warms nothing.
    if (duplicate_) return;
    // One more emission per emitter, far from play, before the first frame.
    const engine::Vec3 far(-9999, -9999, -9999);
    EmitOn<ImpactConcreteFx>(far, engine::kUp);
    EmitOn<ImpactBulletHoleFx>(far, engine::kUp);
    EmitOn<ImpactWoodFx>(far, engine::kUp);
    EmitOn<ImpactMetalFx>(far, engine::kUp);
    EmitOn<ImpactBloodGroundFx>(far, engine::kUp);
    EmitOn<ImpactBloodShotFx>(far, engine::kUp);
}

void BulletImpactFxSystem::Handle(BulletImpactData data) {
    using T = FastTag::TAGS;
    const engine::Vec3& p = data.point;
    const engine::Vec3& n = data.normal;
    switch (data.tag) {
        // An untagged hit is dropped silently, unlike an unhandled tag, which ends in the error
        // below.
        case T::NONE: return;
        case T::ZOMBIE:
        case T::ZOMBIE_HEAD:
            EmitOn<ImpactBloodGroundFx>(p, n);
            EmitOn<ImpactBloodShotFx>(p, n);
            return;
        case T::METAL:
            EmitOn<ImpactMetalFx>(p, n);
            EmitOn<ImpactBulletHoleFx>(p, n);
            return;
        case T::WOOD:
            EmitOn<ImpactWoodFx>(p, n);
            EmitOn<ImpactBulletHoleFx>(p, n);
            return;
        case T::CONCRETE:
            EmitOn<ImpactConcreteFx>(p, n);
            EmitOn<ImpactBulletHoleFx>(p, n);
            return;
        case T::PICKUP:
        case T::METAL_NO_BULLET_HOLE: EmitOn<ImpactMetalFx>(p, n); return;
        case T::WOOD_NO_BULLET_HOLE: EmitOn<ImpactWoodFx>(p, n); return;
        case T::TOXIC: SpawnToxic(data); return;
        // Tags without a case, such as DIRT or BRICK, and combinations such as 65 come here and
        // are logged.
        default: break;
    }
    engine::Log::Error("This BulletImpact for tag {} is not implemented yet!", FastTagName(data.tag));
}

void BulletImpactFxSystem::SpawnToxic(const BulletImpactData& data) {
    // Without the asset there is no splash to show (and no ring to ask).
    if (toxicPrefab.empty()) return;
    engine::GameObject* g = FastPoolManager::Spawn(toxicPrefab, data.point, engine::kIdentity);
    if (!g) return;
    engine::Transform& t = g->transform();
    // Turns the splash's up axis onto the surface normal; on a level floor the two agree and no
    // turn is needed.
    t.SetRotation(engine::math::FromToRotation(engine::kUp, data.normal));
    const float mul = setting ? setting->globalScaleMultiplier : 1.0f;
    // The scale is set outright, not multiplied into the old one, so a reused object does not
    // grow: fxScale 2 with a multiplier of 1.5 gives 3 each time.
    t.SetLocalScale(data.fxScale * mul);
}

SHAMBLE_RECORD(TagsToBulletImpactFxPrefab) {
    SHAMBLE_FIELD(tags);
    SHAMBLE_FIELD(prefab);
    SHAMBLE_FIELD(cooldownInterval);
}
SHAMBLE_RECORD(BulletImpactFxSetting) {
    SHAMBLE_FIELD(globalScaleMultiplier);
    SHAMBLE_FIELD(fxList);
    SHAMBLE_FIELD(toxicPrefab);
}
// No fields are listed because OnCreate fills setting and toxicPrefab from the asset.
SHAMBLE_COMPONENT(BulletImpactFxSystem) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatBulletImpactFxSystemTypes(engine::TypeRegistry& types) {
    types.Register<TagsToBulletImpactFxPrefab>();
    types.Register<BulletImpactFxSetting>();
    types.Register<BulletImpactFxSystem>();
}
// registered types (convert_registration.py): end
