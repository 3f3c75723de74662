// A test zombie's parts switched together.
#include "EngineFixture.h"
#include "devtools/ZombieGameObject.h"
#include "engine/core/GameObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Renderer.h"

namespace {

class ZombieGameObjectTest : public shamble_test::EngineTest {};

TEST_F(ZombieGameObjectTest, PartsAreOnForTheFirstFrameThenOffAndFollowTheSwitch) {
    auto* z = Make("Zombie");
    z->SetActive(false);  // fields set before creation, as a scene file would
    auto* body = Make("Body", z)->AddComponent<engine::SkinnedMeshRenderer>();
    auto* shadow = Make("Shadow", z)->AddComponent<engine::MeshRenderer>();
    auto* hits = Make("Hits", z);
    auto* a = Make("A", hits)->AddComponent<engine::BoxCollider>();
    auto* hidden = Make("B", hits);
    auto* b = hidden->AddComponent<engine::BoxCollider>();
    hidden->SetActive(false);  // inactive parts are found too
    auto* outside = Make("Other", z)->AddComponent<engine::BoxCollider>();
    auto* zgo = z->AddComponent<ZombieGameObject>();
    zgo->skinnedMesh = body;
    zgo->shadow = shadow;
    zgo->collider_go = hits;
    z->SetActive(true);
    EXPECT_EQ(zgo->colliders.size(), 2u);

    Tick(1);  // Start: everything on
    EXPECT_TRUE(zgo->IsActive());
    for (engine::Component* c : {static_cast<engine::Component*>(body), static_cast<engine::Component*>(shadow),
                                 static_cast<engine::Component*>(a), static_cast<engine::Component*>(b)})
        EXPECT_TRUE(c->enabled());
    Tick(1);  // then off
    EXPECT_FALSE(zgo->IsActive());
    for (engine::Component* c : {static_cast<engine::Component*>(body), static_cast<engine::Component*>(shadow),
                                 static_cast<engine::Component*>(a), static_cast<engine::Component*>(b)})
        EXPECT_FALSE(c->enabled());
    EXPECT_TRUE(outside->enabled());  // not under collider_go
    EXPECT_TRUE(z->activeSelf());     // the object itself stays active

    engine::Engine::DestroyImmediate(&a->gameObject());  // a destroyed part is skipped
    zgo->SetActive();
    EXPECT_TRUE(zgo->IsActive());
    EXPECT_TRUE(b->enabled());
    EXPECT_TRUE(body->enabled());
}

}  // namespace
