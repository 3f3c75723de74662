#pragma once
// A zombie's visible body: the model object that its kind controller makes
// from a template, hangs under the zombie root and replaces at each new skin,
// with the parts found on it. The four kind controllers share this record.
#include "enemies/DissolveController.h"
#include "enemies/DissolveSmoke.h"
#include "enemies/RagdollController.h"
#include "enemies/ShadowPositionToGround.h"
#include "engine/anim/Animator.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/data/TemplateRef.h"
#include "engine/physics/Collider.h"
#include "engine/render/LODGroup.h"
#include "framework/GameObjectFactory.h"
#include "framework/SingleVantryLayer.h"
#include <vector>

class RootMotionProxy;

struct ZombieModel {
    engine::Ref<DissolveController> dissolvecontroller;
    engine::Ref<DissolveSmokeEffect> dissolveSmokeEffect;
    engine::Ref<ShadowPositionToGround> shadow;
    engine::TemplateRef modelPrefab;
    bool loadAutomatically = false;
    SingleVantryLayer ignoreRaycastLayer;
    SingleVantryLayer defaultLayer;
    engine::Ref<engine::Animator> animator;
    engine::Ref<RootMotionProxy> rootMotionProxy;
    engine::Ref<RagdollController> ragdoll;
    engine::Ref<engine::Transform> instance;
    std::vector<engine::Ref<engine::Collider>> colliders;
    engine::Ref<engine::LODGroup> lodGroup;

    // Frees the current instance through `factory` and makes a new one from
    // `modelPrefab` under `parent`. Without a factory or a template: false,
    // with an error, and the old instance is kept. When the factory makes
    // nothing: false, and the zombie is left without a model (the parts are
    // cleared, so nothing points at the freed one).
    bool Reload(GameObjectFactory* factory, engine::Transform* parent);
    bool Reload(const engine::TemplateRef& tmpl, GameObjectFactory* factory, engine::Transform* parent);

    // Every listed collider's object to `layer` (the alive or the dead one).
    void SetCollidersLayer(const SingleVantryLayer& layer) const;
};
