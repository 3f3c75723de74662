#include "enemies/ZombieModel.h"
#include "enemies/AnimStateBehaviours.h"
#include "enemies/ZombieParts.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/data/Reflection.h"
#include "engine/render/Renderer.h"

SHAMBLE_REFLECT_RECORD(ZombieModel) {
    t.Field("dissolvecontroller", &ZombieModel::dissolvecontroller);
    t.Field("dissolveSmokeEffect", &ZombieModel::dissolveSmokeEffect);
    t.Field("shadow", &ZombieModel::shadow);
    t.Field("modelPrefab", &ZombieModel::modelPrefab);
    t.Field("loadAutomatically", &ZombieModel::loadAutomatically);
    t.Field("ignoreRaycastLayer", &ZombieModel::ignoreRaycastLayer);
    t.Field("defaultLayer", &ZombieModel::defaultLayer);
    t.Field("animator", &ZombieModel::animator);
    t.Field("rootMotionProxy", &ZombieModel::rootMotionProxy);
    t.Field("ragdoll", &ZombieModel::ragdoll);
    t.Field("instance", &ZombieModel::instance);
    t.Field("lodGroup", &ZombieModel::lodGroup);
}

bool ZombieModel::Reload(const engine::TemplateRef& tmpl, GameObjectFactory* factory, engine::Transform* parent) {
    modelPrefab = tmpl;
    return Reload(factory, parent);
}

bool ZombieModel::Reload(GameObjectFactory* factory, engine::Transform* parent) {
    const char* where = parent ? parent->gameObject().name().c_str() : "?";
    if (!factory) {
        engine::Log::Error("Zombie '{}': no factory to make its model with; the model is kept", where);
        return false;
    }
    if (modelPrefab.empty()) {
        engine::Log::Error("Zombie '{}': no model template; the model is kept", where);
        return false;
    }
    if (engine::Transform* old = instance.Get()) {
        old->SetParent(nullptr, true);
        factory->Free(&old->gameObject());
    }
    instance = {};
    animator = {};
    rootMotionProxy = {};
    ragdoll = {};
    dissolvecontroller = {};
    dissolveSmokeEffect = {};
    shadow = {};
    lodGroup = {};
    colliders.clear();

    engine::GameObject* made = factory->Make(modelPrefab, engine::Vec3(0), engine::Quat(0, 0, 0, 0));
    if (!made) {
        engine::Log::Error("Zombie '{}': the factory made no model from '{}'", where, modelPrefab.path);
        return false;
    }
    engine::Transform& t = made->transform();
    instance = &t;
    t.SetParent(parent, true);
    t.SetLocalPositionAndRotation(engine::Vec3(0), engine::Quat(1, 0, 0, 0));
    t.SetLocalScale(engine::Vec3(1));

    animator = made->GetComponentInChildren<engine::Animator>(false);
    rootMotionProxy = made->GetComponentInChildren<RootMotionProxy>(false);
    ragdoll = made->GetComponentInChildren<RagdollController>(false);
    dissolvecontroller = made->GetComponentInChildren<DissolveController>(false);
    dissolveSmokeEffect = made->GetComponentInChildren<DissolveSmokeEffect>(true);
    lodGroup = made->GetComponentInChildren<engine::LODGroup>(false);

    if (DissolveSmokeEffect* smoke = dissolveSmokeEffect.Get()) {
        smoke->lodgroup = lodGroup;
        engine::SkinnedMeshRenderer* skin = nullptr;
        if (engine::LODGroup* lod = lodGroup.Get()) {
            const auto& lods = lod->GetLODs();
            if (!lods.empty() && !lods[0].renderers.empty())
                skin = dynamic_cast<engine::SkinnedMeshRenderer*>(lods[0].renderers[0].Get());
        } else {
            skin = made->GetComponentInChildren<engine::SkinnedMeshRenderer>(false);
        }
        smoke->skinmesh = skin;
    }

    // The blob shadow sits on its own object below the model: on the model's
    // root its fixed rotation would hold the whole model still.
    shadow = made->GetComponentInChildren<ShadowPositionToGround>(true);
    if (ShadowPositionToGround* s = shadow.Get()) s->SetTargetGroundPosToTrack(parent);

    std::vector<engine::Collider*> found;
    made->GetComponentsInChildren<engine::Collider>(found, false);
    colliders.reserve(found.size());
    for (engine::Collider* c : found) colliders.emplace_back(c);

    std::vector<ZombieExplosiveMessageForwarder*> forwarders;
    made->GetComponentsInChildren<ZombieExplosiveMessageForwarder>(forwarders, true);
    for (ZombieExplosiveMessageForwarder* f : forwarders) f->Init(parent ? &parent->gameObject() : nullptr);
    return true;
}

void ZombieModel::SetCollidersLayer(const SingleVantryLayer& layer) const {
    for (const auto& c : colliders)
        if (engine::Collider* col = c.Get()) col->gameObject().SetLayer(layer.LayerIndex());
}
