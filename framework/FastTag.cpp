#include "framework/FastTag.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/StartupHooks.h"
#include "engine/physics/BoxCollider.h"

void FastTag::Preload() {
    engine::GameObject* go = engine::GameObject::Create("[FastTag Preload]");
    go->transform().SetPosition({-9999, -9999, -9999});
    auto* box = go->AddComponent<engine::BoxCollider>();  // an untagged collider
    engine::Transform& t = go->transform();
    // The results are thrown away: the point is to pay first-use costs now.
    (void)FastTagExtension::CompareFastTag(t, TAGS::NONE);
    (void)FastTagExtension::CompareFastTag(*box, TAGS::NONE);
    (void)FastTagExtension::GetFastTag(t);
    (void)FastTagExtension::GetFastTag(*box);
    engine::Engine::Destroy(go);
}
