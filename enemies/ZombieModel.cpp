/*
 * Swaps a zombie's visible body and gathers the parts its controller works with. Reload gives the
 * old instance back to the factory, makes the next one, hangs it under the parent and wires smoke,
 * shadow and blast forwarders to it. The part references all describe one instance, so they are
 * cleared and refilled together; SetCollidersLayer relies on the list gathered there.
 */
#include "enemies/ZombieModel.h"
#include "enemies/AnimStateBehaviours.h"
#include "enemies/ZombieParts.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/data/Registration.h"
#include "engine/render/Renderer.h"

// The colliders list is not registered: Reload gathers it from the instance it makes.
SHAMBLE_RECORD(ZombieModel) {
    SHAMBLE_FIELD(dissolvecontroller);
    SHAMBLE_FIELD(dissolveSmokeEffect);
    SHAMBLE_FIELD(shadow);
    SHAMBLE_FIELD(modelPrefab);
    SHAMBLE_FIELD(loadAutomatically);
    SHAMBLE_FIELD(ignoreRaycastLayer);
    SHAMBLE_FIELD(defaultLayer);
    SHAMBLE_FIELD(animator);
    SHAMBLE_FIELD(rootMotionProxy);
    SHAMBLE_FIELD(ragdoll);
    SHAMBLE_FIELD(instance);
    SHAMBLE_FIELD(lodGroup);
}

bool ZombieModel::Reload(const engine::TemplateRef& tmpl, GameObjectFactory* factory, engine::Transform* parent) {
    // Stored before any check, so even a failed reload leaves this template as the one the next
    // plain Reload uses.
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
        // Unhooked first, so the zombie no longer has the old model as a child, whatever the
        // factory does with it.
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
    // Set after parenting because these values are relative to the parent; they replace the pose
    // handed to Make.
    t.SetLocalPositionAndRotation(engine::Vec3(0), engine::Quat(1, 0, 0, 0));
    t.SetLocalScale(engine::Vec3(1));

    animator = made->GetComponentInChildren<engine::Animator>(false);
    rootMotionProxy = made->GetComponentInChildren<RootMotionProxy>(false);
    ragdoll = made->GetComponentInChildren<RagdollController>(false);
    dissolvecontroller = made->GetComponentInChildren<DissolveController>(false);
    dissolveSmokeEffect = made->GetComponentInChildren<DissolveSmokeEffect>(true);
    lodGroup = made->GetComponentInChildren<engine::LODGroup>(false);

    // The smoke takes its mesh from the first renderer of the first detail level. The search
    // through the children is only for models without a LODGroup: a group with no levels, or whose
    // first renderer is not skinned, leaves the mesh null.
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
    // Each new model brings its own forwarders, so they are linked at every reload. Init picks the
    // first live explosion handler on the parent's object, which lets a blast that hits the model
    // reach the zombie; with no parent the blast is dropped.
    for (ZombieExplosiveMessageForwarder* f : forwarders) f->Init(parent ? &parent->gameObject() : nullptr);
    return true;
}

void ZombieModel::SetCollidersLayer(const SingleVantryLayer& layer) const {
    // The layer belongs to the whole object, so anything else on a collider's object moves with
    // it. Colliders gone since the reload are skipped.
    for (const auto& c : colliders)
        if (engine::Collider* col = c.Get()) col->gameObject().SetLayer(layer.LayerIndex());
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesZombieModelTypes(engine::TypeRegistry& types) {
    types.Register<ZombieModel>();
}
// registered types (convert_registration.py): end
