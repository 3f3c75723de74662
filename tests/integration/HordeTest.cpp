// Zombies made from the shipped templates, as a level has them: a small
// navmesh floor, the hive mind setting a group of them on the player, and
// many frames. Each kind turns toward the player, every zombie of a crowd
// reaches its stopping distance and strikes, and the blob shadow follows
// the zombie on the ground and starts its hide countdown at death.
#include "EnemyTestKit.h"

#include "combat/DirectDamageHandler.h"
#include "enemies/BasicHiveMindAi.h"
#include "enemies/HumanoidController.h"
#include "enemies/ShadowPositionToGround.h"
#include "enemies/ToxicProjectileFlyTowardsCamera.h"
#include "enemies/ZombieKindController.h"
#include "engine/core/Math.h"
#include "engine/data/Assets.h"
#include "engine/data/Resources.h"
#include "engine/data/SceneFile.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "framework/Health.h"
#include "framework/PlayerRig.h"
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using namespace engine;
using namespace enemy_test;

namespace {

constexpr float kFloorHalf = 12.0f;
constexpr int kPlayerHealth = 100000;

class HordeTest : public EnemyTest {
protected:
    HordeTest() {
        // The shipped assets in a throw-away copy, with a ring pool that holds
        // only the spitter's projectile (none of the level's effects).
        std::string tmpl = (std::filesystem::temp_directory_path() / "shamble-horde-XXXXXX").string();
        dir_ = mkdtemp(tmpl.data());
        oldRoot_ = Assets::Root();
        std::filesystem::copy(oldRoot_, dir_, std::filesystem::copy_options::recursive);
        std::ofstream(dir_ / "resources/FastPoolManagerSetting.json")
            << R"({"type": "FastPoolManagerSetting", "fields": {"prefabList": [
                   {"prefab": "templates/zombies/ToxicProjectile.json", "max": 8}]}})";
        Assets::SetRoot(dir_.string());
        Resources::ClearCache();
    }
    ~HordeTest() override {
        if (HasFailure())
            for (auto& m : log.Messages(LogLevel::Error)) std::cerr << "logged: " << m << "\n";
        Shutdown();
        Resources::ClearCache();
        Assets::SetRoot(oldRoot_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // A 24 m floor, the player in its middle with a head camera, the hive
    // mind, and the group the zombies stand in.
    void Level() {
        GameObject* floor = Make("Floor");
        floor->transform().SetPosition(Vec3(0, -0.1f, 0));
        floor->AddComponent<NavMeshSurface>()->size = Vec3(2 * kFloorHalf, 0.2f, 2 * kFloorHalf);
        ASSERT_TRUE(NavMesh::Build());
        player = Make("Player");
        player->AddComponent<PlayerRig>();
        player->AddComponent<DirectDamageHandler>();
        health = player->GetComponent<Health>();
        health->SetValue(kPlayerHealth);
        GameObject* head = Make("Head", player);
        head->transform().SetLocalPosition(Vec3(0, 1.6f, 0));
        head->AddComponent<Camera>();
        Make("HiveMind")->AddComponent<BasicHiveMindAi>();
        group = Make("Group");
        Tick();  // the hive mind finds the player
    }

    struct Zombie {
        GameObject* go = nullptr;
        Enemy* enemy = nullptr;
        NavMeshAgent* agent = nullptr;
        bool attacked = false;  // entered Attacking at some point
    };

    // One zombie of `kind` from its template, facing `yawDegrees`.
    Zombie Spawn(const std::string& kind, const Vec3& at, float yawDegrees = 0) {
        Zombie z;
        z.go = Instantiate(TemplateRef("templates/zombies/" + kind + ".json"), at,
                           glm::angleAxis(glm::radians(yawDegrees), Vec3(0, 1, 0)), &group->transform());
        EXPECT_NE(z.go, nullptr) << kind;
        if (!z.go) return z;
        z.enemy = z.go->GetComponent<Enemy>();
        z.agent = z.go->GetComponent<NavMeshAgent>();
        EXPECT_TRUE(z.enemy && z.agent) << kind;
        return z;
    }
    // `n` zombies on a circle of `radius` around the player, each facing along
    // the circle (the player to its side).
    std::vector<Zombie> Ring(const std::string& kind, int n, float radius) {
        std::vector<Zombie> out;
        for (int i = 0; i < n; ++i) {
            const float a = 2 * 3.14159265f * (i + 0.25f) / n;
            out.push_back(Spawn(kind, Vec3(radius * std::cos(a), 0, radius * std::sin(a)), -glm::degrees(a)));
        }
        return out;
    }
    void Activate(std::vector<Zombie>& zs) {
        Tick(2);  // the models are loaded and the agents on the mesh
        for (Zombie& z : zs) {
            ASSERT_TRUE(z.agent->isOnNavMesh());
            BasicHiveMindAi::SurroundPlayerWith(z.enemy, &group->transform());
            ASSERT_EQ(z.enemy->GetCurrentState(), Enemy::AiState::Moving);
        }
    }
    // Ticks `seconds`; no zombie ever leaves the floor.
    void Run(std::vector<Zombie>& zs, float seconds) {
        const int frames = static_cast<int>(seconds * 60);
        for (int f = 0; f < frames; ++f) {
            Tick();
            for (Zombie& z : zs) {
                if (z.enemy->GetCurrentState() == Enemy::AiState::Attacking) z.attacked = true;
                const Vec3 p = z.go->transform().position();
                ASSERT_TRUE(std::abs(p.x) < kFloorHalf - 0.3f && std::abs(p.z) < kFloorHalf - 0.3f)
                    << z.go->name() << " walked to the edge of the floor at frame " << f;
            }
        }
    }
    // Angle between where the zombie faces and where the player is, on the ground.
    float HeadingError(const Zombie& z) const {
        Vec3 to = player->transform().position() - z.go->transform().position();
        Vec3 fwd = z.go->transform().rotation() * Vec3(0, 0, 1);
        to.y = fwd.y = 0;
        return glm::degrees(std::acos(std::clamp(glm::dot(glm::normalize(to), glm::normalize(fwd)), -1.0f, 1.0f)));
    }
    float Distance(const Zombie& z) const {
        const Vec3 d = player->transform().position() - z.go->transform().position();
        return std::hypot(d.x, d.z);
    }

    GameObject* player = nullptr;
    Health* health = nullptr;
    GameObject* group = nullptr;
    std::filesystem::path dir_;
    std::string oldRoot_;
};

// A zombie started with the player to its side turns toward the player while
// it walks, reaches it and strikes; when the player steps behind it, it turns
// round and follows instead of walking on to the edge of the floor.
TEST_F(HordeTest, EachKindTurnsTowardThePlayerAndFollowsWhenThePlayerStepsBehindIt) {
    Level();
    for (const char* kind : {"Walker", "Runner", "Fatty"}) {
        SCOPED_TRACE(kind);
        std::vector<Zombie> zs{Spawn(kind, Vec3(6, 0, 0), 0)};
        Activate(zs);
        const float before = HeadingError(zs[0]);
        EXPECT_NEAR(before, 90, 1);
        Run(zs, 3);
        EXPECT_LT(HeadingError(zs[0]), 20) << "still facing the way it started";
        Run(zs, 17);
        ASSERT_TRUE(zs[0].attacked);
        EXPECT_EQ(zs[0].enemy->GetCurrentState(), Enemy::AiState::Attacking);
        EXPECT_LE(Distance(zs[0]), zs[0].agent->stoppingDistance + 0.2f);
        const int hurt = kPlayerHealth - health->value();
        EXPECT_GT(hurt, 0) << "never struck";

        // The player steps past the zombie: it has to turn about.
        const Vec3 z = zs[0].go->transform().position();
        const Vec3 away = glm::normalize(Vec3(z.x, 0, z.z) - player->transform().position());
        player->transform().SetPosition(z + away * 5.0f);
        zs[0].attacked = false;
        Run(zs, 1);
        EXPECT_EQ(zs[0].enemy->GetCurrentState(), Enemy::AiState::Moving);
        Run(zs, 24);
        EXPECT_TRUE(zs[0].attacked) << "never caught up again";
        EXPECT_LE(Distance(zs[0]), zs[0].agent->stoppingDistance + 0.2f);
        EXPECT_LT(HeadingError(zs[0]), 30);

        Engine::Destroy(zs[0].go);
        player->transform().SetPosition(Vec3(0));
        health->SetValue(kPlayerHealth);
        Tick();
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// A crowd of one kind closing on the player from all sides: every one of them
// reaches its stopping distance and strikes, and none stands inside another.
TEST_F(HordeTest, EveryZombieOfACrowdReachesThePlayerAndStrikes) {
    struct Case {
        const char* kind;
        int count;
        float damage;
    };
    const Case cases[] = {{"Walker", 2, 8}, {"Walker", 8, 8}, {"Runner", 8, 6}, {"Fatty", 2, 15}, {"Fatty", 6, 15}};
    Level();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " x" + std::to_string(c.count));
        std::vector<Zombie> zs = Ring(c.kind, c.count, 7);
        Activate(zs);
        Run(zs, 30);
        for (const Zombie& z : zs) {
            EXPECT_TRUE(z.attacked) << z.go->name() << " stalled at " << Distance(z);
            EXPECT_EQ(z.enemy->GetCurrentState(), Enemy::AiState::Attacking) << z.go->name();
            EXPECT_LE(Distance(z), z.agent->stoppingDistance + 0.2f) << z.go->name();
        }
        for (std::size_t i = 0; i < zs.size(); ++i)
            for (std::size_t j = i + 1; j < zs.size(); ++j) {
                const Vec3 d = zs[i].go->transform().position() - zs[j].go->transform().position();
                EXPECT_GT(std::hypot(d.x, d.z), 0.5f) << i << " and " << j << " stand in each other";
            }
        // Each of them struck at least twice in the time they stood there.
        EXPECT_GE(kPlayerHealth - health->value(), static_cast<int>(2 * c.count * c.damage));
        for (Zombie& z : zs) Engine::Destroy(z.go);
        health->SetValue(kPlayerHealth);
        Tick();
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Spitters stop at their range once they see the player and spit; each
// burst at the player's head costs one point.
TEST_F(HordeTest, SpittersStopAtRangeAndSpitAtThePlayer) {
    Level();
    std::vector<Zombie> zs{Spawn("Spitter", Vec3(10, 0, 0), 0), Spawn("Spitter", Vec3(-10, 0, 2), 180)};
    Activate(zs);
    Run(zs, 20);
    for (const Zombie& z : zs) {
        EXPECT_TRUE(z.attacked);
        EXPECT_LE(Distance(z), 6.2f);
        EXPECT_GE(Distance(z), 3.0f);
    }
    EXPECT_GE(kPlayerHealth - health->value(), 4);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// The blob shadow is the model's child object: it lies under the walking
// zombie on the ground, the model turns with the zombie, and death starts the
// hide countdown; the zombie, placed by hand, is switched off 3 s later.
TEST_F(HordeTest, BlobShadowFollowsOnTheGroundAndHidesAfterDeath) {
    Level();
    std::vector<Zombie> zs{Spawn("Walker", Vec3(5, 0, 5), 90), Spawn("Walker", Vec3(-5, 0, 5), 270)};
    Activate(zs);
    for (int second = 0; second < 4; ++second) {
        Run(zs, 1);
        for (const Zombie& z : zs) {
            auto* shadow = z.go->GetComponentInChildren<ShadowPositionToGround>();
            ASSERT_NE(shadow, nullptr);
            ASSERT_NE(&shadow->gameObject(), &z.go->GetComponent<HumanoidController>()->model.instance->gameObject());
            const Vec3 s = shadow->transform().position();
            const Vec3 p = z.go->transform().position();
            EXPECT_NEAR(s.x, p.x, 0.01f);
            EXPECT_NEAR(s.z, p.z, 0.01f);
            EXPECT_NEAR(s.y, p.y + 0.02f, 0.01f);
            const Transform* model = z.go->GetComponent<HumanoidController>()->model.instance.Get();
            EXPECT_LT(math::Angle(model->rotation(), z.go->transform().rotation()), 0.5f) << "the model lags its root";
        }
    }
    Zombie& dead = zs[0];
    auto* shadow = dead.go->GetComponentInChildren<ShadowPositionToGround>();
    Renderer* blob = shadow->shadowRenderer.Get();
    ASSERT_NE(blob, nullptr);
    EXPECT_FALSE(shadow->isHideShadowTimerEnabled());
    dead.enemy->Handle(DirectDamageData{player, 1000});
    ASSERT_EQ(dead.enemy->GetCurrentState(), Enemy::AiState::Dead);
    EXPECT_TRUE(shadow->isHideShadowTimerEnabled());
    EXPECT_TRUE(blob->enabled());
    Tick(170);
    EXPECT_TRUE(dead.go->activeInHierarchy());
    EXPECT_TRUE(blob->enabled());
    Tick(20);
    EXPECT_FALSE(dead.go->activeInHierarchy());
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "was not handed out by the pool \"Zombies\""));
}

}  // namespace
