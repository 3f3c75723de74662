// Weapon pickup spawn points and the pickup spawner, with a factory that makes
// its objects in code and remembers which template it was asked for.
#include "GameTestSupport.h"

#include "engine/core/Math.h"
#include "framework/GameObjectFactory.h"
#include "game/PickupSpawner.h"
#include <string>
#include <vector>

using namespace engine;
using Pickup = SpawnNewPickupCommandData::PICKUP_TYPE;

namespace {

// Records requests instead of loading assets. Both lists grow together, one entry per Make call,
// so asked[i] names the template that made[i] came from, and an unwanted extra request shows up in
// their size.
class CodeFactory : public GameObjectFactory {
public:
    std::vector<std::string> asked;
    // Held as Ref because a test looks at an entry after a scene unload; a raw pointer could not
    // tell whether the object survived.
    std::vector<Ref<GameObject>> made;
    GameObject* Make(const TemplateRef& prefab, const Vec3& position, const Quat& rotation) override {
        asked.push_back(prefab.path);
        GameObject* g = GameObject::Create(prefab.path + "(Clone)");
        // Set before the pose and different from 1, so a spawner that reset or replaced the scale
        // would be noticed.
        g->transform().SetLocalScale(Vec3(0.5f));  // the template's own scale
        g->transform().SetPositionAndRotation(position, rotation);
        made.emplace_back(g);
        return g;
    }
    void Free(GameObject* instance) override { Engine::Destroy(instance); }
};

class PickupTest : public game_test::GameTest {
protected:
    // SHOTGUN has two rows so the tests can tell the first match from a later one, and HMG has
    // none, which gives the unknown-type case.
    PickupTest() {
        factory = Make("Factory")->AddComponent<CodeFactory>();
        spawner = Make("PickupSpawner")->AddComponent<PickupSpawner>();
        spawner->factory = factory;
        spawner->pickupTypes = {{Pickup::SHOTGUN, TemplateRef("pickups/ShotgunA")},
                                {Pickup::RIFLE, TemplateRef("pickups/Rifle")},
                                {Pickup::SHOTGUN, TemplateRef("pickups/ShotgunB")}};
    }
    // Builds a spawn point while its object is inactive, so type and autoSpawn are in place before
    // activation. The pose is local: under a parent at the origin with scale 4, position (1, 2, 3)
    // becomes (4, 8, 12) in the world.
    SpawnPickupOnEnable* Point(const std::string& name, Pickup type, bool autoSpawn, GameObject* parent = nullptr) {
        GameObject* g = Make(name, parent);
        g->SetActive(false);  // fields set before its first frame
        auto* p = g->AddComponent<SpawnPickupOnEnable>();
        p->type = type;
        p->autoSpawn = autoSpawn;
        g->transform().SetLocalPosition({1, 2, 3});
        g->transform().SetLocalRotation(math::Euler(Vec3(0, 45, 0)));
        g->SetActive(true);
        return p;
    }
    CodeFactory* factory = nullptr;
    PickupSpawner* spawner = nullptr;
};

// The scaled shelf makes local and world poses differ, so copying the point's local position would
// fail here.
TEST_F(PickupTest, AutomaticPointGetsTheFirstMatchingTemplateWhereItStands) {
    GameObject* shelf = Make("Shelf");
    shelf->transform().SetLocalScale(Vec3(4));
    SpawnPickupOnEnable* p = Point("Point", Pickup::SHOTGUN, true, shelf);
    EXPECT_TRUE(factory->asked.empty()) << "asks before its first frame, not when added";
    Tick();
    ASSERT_EQ(factory->asked, std::vector<std::string>{"pickups/ShotgunA"});
    GameObject* made = factory->made[0].Get();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->transform().parent(), nullptr) << "pickups stand at the top level";
    EXPECT_TRUE(math::Approximately(glm::length(made->transform().position() - p->transform().position()), 0));
    // A quaternion and its negation describe the same rotation, so the absolute dot product is
    // compared with 1 rather than the components.
    EXPECT_TRUE(math::Approximately(glm::abs(glm::dot(made->transform().rotation(), p->transform().rotation())), 1.0f));
    EXPECT_EQ(made->transform().localScale(), Vec3(0.5f)) << "the template's scale stays";

    // Moving the spawn point afterwards leaves the pickup where it is.
    const Vec3 before = made->transform().position();
    p->transform().SetPosition({50, 0, 0});
    Tick();
    EXPECT_EQ(made->transform().position(), before);
    Tick(5);
    EXPECT_EQ(factory->asked.size(), 1u) << "one request per point";
}

TEST_F(PickupTest, ManualPointsAndUnknownTypes) {
    SpawnPickupOnEnable* manual = Point("Manual", Pickup::RIFLE, false);
    Point("Unknown", Pickup::HMG, true);  // no row: nothing made, nothing logged
    Tick(3);
    EXPECT_TRUE(factory->asked.empty());
    // The request is answered inside the call: the factory's list is checked with no Tick in
    // between.
    manual->Spawn();
    EXPECT_EQ(factory->asked, std::vector<std::string>{"pickups/Rifle"});
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);

    // An inactive spawner hears nothing.
    spawner->gameObject().SetActive(false);
    // The count stays at the one request made while the spawner was active.
    manual->Spawn();
    EXPECT_EQ(factory->asked.size(), 1u);
}

// During a level load the menu is still the active scene when the level's
// points ask: the pickup must stay with the level when the menu goes.
TEST_F(PickupTest, TopLevelPickupBelongsToTheSceneOfItsPoint) {
    Engine& e = Engine::Get();
    Scene* level = e.CreateScene("Level");
    Scene* menu = e.CreateScene("Menu");
    ASSERT_TRUE(e.SetActiveScene(menu));
    SpawnPickupOnEnable* p = Point("Point", Pickup::RIFLE, false);
    p->gameObject().MoveToScene(level);
    // The spawner moves too, so that neither end of the request depends on the menu that is
    // unloaded below.
    spawner->gameObject().MoveToScene(level);
    p->Spawn();
    ASSERT_EQ(factory->made.size(), 1u);
    GameObject* made = factory->made[0].Get();
    ASSERT_NE(made, nullptr);
    // Checked while the menu is still active, so a pickup left in the active scene fails here,
    // before the unload.
    EXPECT_EQ(made->scene(), level);
    e.UnloadScene(menu);
    Tick();
    EXPECT_TRUE(factory->made[0].Get() != nullptr) << "the pickup went with the menu";

    // Under a parent it keeps the parent's scene.
    GameObject* shelf = Make("Shelf");
    // autoSpawn is off, so this point sends nothing itself and the second object can come only
    // from the direct Handle call below.
    SpawnPickupOnEnable* q = Point("Shelved", Pickup::RIFLE, false, shelf);
    SpawnNewPickupCommandData data;
    data.type = Pickup::RIFLE;
    // Placement and parent are separate inputs: the pose comes from the point, while the shelf
    // becomes the parent.
    data.placement = &q->transform();
    data.parent = &shelf->transform();
    spawner->Handle(data);
    ASSERT_EQ(factory->made.size(), 2u);
    EXPECT_EQ(factory->made[1].Get()->transform().parent(), &shelf->transform());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Two requests must give one error line, so a level with many points does not flood the log. The
// message carries the name of the spawner's object.
TEST_F(PickupTest, SpawnerWithoutFactorySaysSoOnce) {
    spawner->factory.Reset();
    SpawnPickupOnEnable* p = Point("Manual", Pickup::RIFLE, false);
    p->Spawn();
    p->Spawn();
    EXPECT_EQ(log.Count(LogLevel::Error, "PickupSpawner on \"PickupSpawner\" has no factory; no pickup is made"), 1);
}

}  // namespace
