/*
 * Runs both LookAtEx overloads once on a temporary object, then destroys it.
 */
#include "framework/TransformExtensionPreload.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/StartupHooks.h"
#include "framework/TransformExtension.h"

void TransformExtensionPreload::Preload() {
    engine::GameObject* go = engine::GameObject::Create("[TransformExtension Preload]");
    engine::Transform& t = go->transform();
    t.SetPosition({-9999, -9999, -9999});
    // Speed 0: both calls leave the rotation as it is.
    TransformExtension::LookAtEx(t, engine::Vec3{0, 1, 0}, 0, true);
    // Aiming the transform at itself gives a zero direction, so this call takes the early return.
    TransformExtension::LookAtEx(t, t, 0, true);
    engine::Engine::Destroy(go);
}
