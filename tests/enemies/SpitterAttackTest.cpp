#include "EnemyTestKit.h"

#include "combat/DirectDamageHandler.h"
#include "enemies/SpitterRangeAttack.h"
#include "enemies/ToxicProjectileFlyTowardsCamera.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/StartupHooks.h"
#include "engine/data/Assets.h"
#include "engine/data/Resources.h"
#include "engine/render/Camera.h"
#include "framework/FastPoolManager.h"
#include "framework/Health.h"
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

// A throw-away assets folder with a ring of toxic balls and one of splashes;
// a camera (the player's head) at the origin looking along +Z, a player with
// 10 health, and a spitter 10 units ahead whose tracker follows the player.
class SpitterTest : public EnemyTest {
protected:
    SpitterTest() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "shamble-spitter-XXXXXX").string();
        dir_ = mkdtemp(tmpl.data());
        oldRoot_ = Assets::Root();
        Assets::SetRoot(dir_.string());
        Resources::ClearCache();
        Write("templates/Toxic.json", R"({"name": "Toxic", "components": [
            {"type": "ToxicProjectileFlyTowardsCamera", "fields": {"speed": 4, "yHeight": 1,
             "prefabExplodePrefab": "templates/Splash.json"}}]})");
        Write("templates/Splash.json", R"({"name": "Splash", "components": []})");
        Write("templates/Plain.json", R"({"name": "Plain", "components": []})");
        Write("resources/FastPoolManagerSetting.json", R"({"type": "FastPoolManagerSetting", "fields": {"prefabList": [
            {"prefab": "templates/Toxic.json", "max": 3}, {"prefab": "templates/Splash.json", "max": 2},
            {"prefab": "templates/Plain.json", "max": 1}]}})");
    }
    ~SpitterTest() override {
        if (HasFailure())
            for (auto& m : log.Messages(LogLevel::Error)) std::cerr << "logged: " << m << "\n";
        Shutdown();
        Resources::ClearCache();
        Assets::SetRoot(oldRoot_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void Write(const std::string& relative, const std::string& text) {
        std::filesystem::path p = dir_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
        Resources::ClearCache();
    }

    void SetUpScene() {
        player = Make("player");
        player->AddComponent<DirectDamageHandler>();
        health = player->GetComponent<Health>();
        health->SetValue(10);
        head = Make("head", player);
        head->transform().SetPosition(Vec3(0, 1.6f, 0));
        head->AddComponent<Camera>();
        zombie = MakeZombie("spitter");
        zombie.go->transform().SetPosition(Vec3(0, 0, 10));
        zombie.go->GetComponent<Tracker>()->DoTarget(&player->transform());
        model = Make("model", zombie.go);
        spitPoint = Make("mouth", model);
        spitPoint->transform().SetPosition(Vec3(0, 1.6f, 10));
        attack = model->AddComponent<SpitterRangeAttack>();
        attack->toxicBallPrefab = TemplateRef{"templates/Toxic.json"};
        attack->transformSpawnPt = &spitPoint->transform();
    }
    // The active toxic balls of the ring.
    std::vector<ToxicProjectileFlyTowardsCamera*> Flying() {
        std::vector<ToxicProjectileFlyTowardsCamera*> out;
        for (auto* p : engine().FindAll<ToxicProjectileFlyTowardsCamera>(true))
            if (p->gameObject().activeInHierarchy()) out.push_back(p);
        return out;
    }
    int ActiveSplashes() {
        int n = 0;
        for (auto& s : FastPoolManager::Instance()->lookup[TemplateRef{"templates/Splash.json"}])
            if (s && s->activeSelf()) ++n;
        return n;
    }
    ToxicProjectileFlyTowardsCamera* SpitOne() {
        attack->RaiseOnAnimationHitEvent();
        auto f = Flying();
        return f.size() == 1 ? f[0] : nullptr;
    }

    GameObject* player = nullptr;
    GameObject* head = nullptr;
    Health* health = nullptr;
    Zombie zombie;
    GameObject* model = nullptr;
    GameObject* spitPoint = nullptr;
    SpitterRangeAttack* attack = nullptr;
    std::string oldRoot_;  // the game's own assets

private:
    std::filesystem::path dir_;
};

TEST_F(SpitterTest, SpitHopsTowardTheHeadAndBurstsForOnePoint) {
    SetUpScene();
    ToxicProjectileFlyTowardsCamera* ball = SpitOne();
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->target.Get(), &player->transform());
    EXPECT_EQ(attack->enemy(), zombie.enemy);
    EXPECT_NEAR(ball->distance, 10.0f, 1e-4f);
    EXPECT_NEAR(ball->timeNeeded, 2.5f, 1e-4f);
    EXPECT_NEAR(ball->sqrExplodeDistance, 0.25f, 1e-6f);

    // Straight along -Z at 4 units/s; the hop peaks at half the planned
    // flight, yHeight * timeNeeded / pi above the launch height.
    float peak = 0, burstAt = -1;
    Vec3 last = ball->transform().position();
    for (int f = 1; f <= 400 && burstAt < 0; ++f) {
        Tick(1, 0.01f);
        if (!ball->gameObject().activeSelf()) {
            burstAt = f * 0.01f;
            break;
        }
        last = ball->transform().position();
        EXPECT_NEAR(last.x, 0, 1e-4f);
        peak = std::max(peak, last.y - 1.6f);
        // It faces the camera: forward is the opposite of the camera's.
        EXPECT_NEAR(ball->transform().forward().z, -1, 1e-4f);
    }
    EXPECT_NEAR(peak, 2.5f / 3.1415927f, 0.01f);
    EXPECT_NEAR(burstAt, 9.5f / 4.0f, 0.03f);  // within 0.5 of the head, a little before arrival
    EXPECT_LE(glm::length(last - Vec3(0, 1.6f, 0)), 0.5f + 0.05f);
    EXPECT_EQ(health->value(), 9);
    EXPECT_EQ(ActiveSplashes(), 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(SpitterTest, WhoseHealthABurstTakes) {
    struct Case {
        const char* name;
        int trackMode;  // 0 the player, 1 a point, 2 nothing, 3 a transform without a damage handler
        bool shotDown;
        int health;
        int splashes;
    };
    const Case cases[] = {
        {"tracked player", 0, false, 9, 1},
        {"tracking a point", 1, false, 10, 1},
        {"tracking nothing", 2, false, 10, 1},
        {"target without damage handler", 3, false, 10, 1},
        {"shot down", 0, true, 10, 0},
    };
    for (const Case& c : cases) {
        SetUpScene();
        Tracker* tracker = zombie.go->GetComponent<Tracker>();
        if (c.trackMode == 1) tracker->DoTarget(Vec3(0, 0, 0));
        if (c.trackMode == 2) tracker->ClearTarget();
        GameObject* post = Make("post");
        if (c.trackMode == 3) tracker->DoTarget(&post->transform());
        ToxicProjectileFlyTowardsCamera* ball = SpitOne();
        ASSERT_NE(ball, nullptr) << c.name;
        // The ring hands out fresh instances here, so no target is left over.
        EXPECT_EQ(ball->target.Get() != nullptr, c.trackMode == 0 || c.trackMode == 3) << c.name;
        Tick(10, 0.05f);
        if (c.shotDown) ball->Handle(ProjectileShotData{});
        EXPECT_EQ(ball->GetGameObject(), &ball->gameObject());
        Tick(100, 0.05f);
        EXPECT_FALSE(ball->gameObject().activeSelf()) << c.name;
        EXPECT_EQ(health->value(), c.health) << c.name;
        EXPECT_EQ(ActiveSplashes(), c.splashes) << c.name;
        for (auto& s : FastPoolManager::Instance()->lookup[TemplateRef{"templates/Splash.json"}]) s->SetActive(false);
        for (GameObject* g : {player, zombie.go, post}) Engine::DestroyImmediate(g);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(SpitterTest, AMissFliesOnAndSinks) {
    SetUpScene();
    ToxicProjectileFlyTowardsCamera* ball = SpitOne();
    ASSERT_NE(ball, nullptr);
    // The player steps 3 units aside just after the launch: no re-aim.
    player->transform().SetPosition(Vec3(3, 0, 0));
    Tick(300, 0.01f);  // 3 s, past the planned 2.5 s
    ASSERT_TRUE(ball->gameObject().activeSelf());
    Vec3 a = ball->transform().position();
    Tick(100, 0.01f);
    Vec3 b = ball->transform().position();
    EXPECT_NEAR(b.x - a.x, 0, 1e-4f);
    EXPECT_NEAR(b.z - a.z, -4.0f, 1e-3f);
    EXPECT_NEAR(b.y - a.y, -1.0f, 1e-3f);  // sinking at yHeight per second
    EXPECT_EQ(health->value(), 10);
}

TEST_F(SpitterTest, SpitWithoutRingOrProjectileOrZombie) {
    SetUpScene();
    struct Case {
        const char* name;
        std::string prefab;
        bool spawns;
    };
    const Case cases[] = {{"template without a ring", "templates/Missing.json", false},
                          {"ring object without a projectile", "templates/Plain.json", true},
                          {"no template", "", false}};
    for (const Case& c : cases) {
        attack->toxicBallPrefab = TemplateRef{c.prefab};
        attack->RaiseOnAnimationHitEvent();
        EXPECT_TRUE(Flying().empty()) << c.name;
        auto& plain = FastPoolManager::Instance()->lookup[TemplateRef{"templates/Plain.json"}];
        EXPECT_EQ(plain[0]->activeSelf(), c.spawns) << c.name;
        plain[0]->SetActive(false);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);

    // A spitter model outside any zombie spits untargeted balls.
    GameObject* loose = Make("loose model");
    auto* looseAttack = loose->AddComponent<SpitterRangeAttack>();
    looseAttack->toxicBallPrefab = TemplateRef{"templates/Toxic.json"};
    looseAttack->transformSpawnPt = &spitPoint->transform();
    looseAttack->RaiseOnAnimationHitEvent();
    auto f = Flying();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0]->target.Get(), nullptr);

    // Without a spit point the spit is skipped with one error.
    looseAttack->transformSpawnPt = nullptr;
    looseAttack->RaiseOnAnimationHitEvent();
    looseAttack->RaiseOnAnimationHitEvent();
    EXPECT_EQ(Flying().size(), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains("no spit point"));
}

TEST_F(SpitterTest, LaunchWithoutCameraWaitsAndBadSpeedIsRefused) {
    SetUpScene();
    head->SetActive(false);  // no camera at all
    Engine::DestroyImmediate(head);
    ToxicProjectileFlyTowardsCamera* ball = SpitOne();
    ASSERT_NE(ball, nullptr);
    EXPECT_FALSE(ball->launched());
    Tick(20, 0.05f);
    EXPECT_EQ(ball->transform().position(), Vec3(0, 1.6f, 10));  // waits where it was spat

    // A camera turns up: the flight starts from there, toward it.
    GameObject* cam = Make("new head");
    cam->transform().SetPosition(Vec3(0, 1.6f, 2));
    cam->AddComponent<Camera>();
    Tick(1, 0.05f);
    EXPECT_TRUE(ball->launched());
    EXPECT_NEAR(ball->distance, 8.0f, 1e-4f);
    Tick(100, 0.05f);
    EXPECT_FALSE(ball->gameObject().activeSelf());
    EXPECT_EQ(health->value(), 9);

    // A template speed of 0 would divide by zero: refused, the ball stays put.
    ball->speed = 0;
    ball->gameObject().SetActive(true);
    Tick(10, 0.05f);
    EXPECT_TRUE(log.Contains("speed 0 must be above 0"));
    const Vec3 p = ball->transform().position();
    EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z));
    EXPECT_FALSE(std::isnan(ball->elapseTime));
}

// An attack clip of 1 s looped, entered through a cross-fade of `fade` s.
std::string SpitController(float fade) {
    return std::string(R"({"name": "spit",
      "parameters": [{"name": "IsAttacking", "type": "bool"}],
      "layers": [{"name": "Base", "entry": "Idle", "states": [
        {"name": "Idle", "clip": {"name": "idle", "length": 1, "loop": true}},
        {"name": "Attack", "clip": {"name": "spit", "length": 1, "loop": true},
         "behaviours": [{"type": "SpitterAttackStateNotifier"}]}],
      "transitions": [{"from": "Idle", "to": "Attack", "conditions": [{"parameter": "IsAttacking", "mode": "if"}],
                       "duration": )") +
           std::to_string(fade) + "}]}]}";
}

TEST_F(SpitterTest, OneSpitPerLoopAtThreeQuartersNoneWhileBlending) {
    struct Case {
        const char* name;
        float fade;
        bool attackOnAnimatorObject;
        int spits;          // after 2.5 s
        float firstSpitAt;  // seconds after the attack bool was set
    };
    const Case cases[] = {
        {"no fade", 0.0f, true, 2, 0.8f},  // 0.75 and 1.75 of the clip, seen at the next 0.1 s step
        {"fade over the mark costs loop 0", 0.9f, true, 1, 1.8f},
        {"attack on a parent only", 0.0f, false, 0, -1},
    };
    for (const Case& c : cases) {
        SetUpScene();
        GameObject* animObj = c.attackOnAnimatorObject ? model : Make("skin", model);
        auto ctrl = AnimatorController::FromJson(SpitController(c.fade), "spit controller");
        ASSERT_NE(ctrl, nullptr);
        auto* anim = animObj->AddComponent<Animator>();
        anim->SetController(ctrl);
        Tick();
        anim->SetBool("IsAttacking", true);
        float first = -1;
        int spits = 0;
        for (int f = 1; f <= 25; ++f) {
            const int before = FastPoolManager::Instance()->lookupInfo[TemplateRef{"templates/Toxic.json"}].lastSpawnIndex;
            Tick(1, 0.1f);
            const int after = FastPoolManager::Instance()->lookupInfo[TemplateRef{"templates/Toxic.json"}].lastSpawnIndex;
            if (after != before) {
                ++spits;
                if (first < 0) first = f * 0.1f;
                EXPECT_FALSE(anim->IsInTransition(0)) << c.name;
            }
        }
        EXPECT_EQ(spits, c.spits) << c.name;
        EXPECT_NEAR(first, c.firstSpitAt, 0.051f) << c.name;
        Engine::DestroyImmediate(zombie.go);
        Engine::DestroyImmediate(player);
    }
}

TEST_F(SpitterTest, StartUpWarmUps) {
    // The dummy template is part of the game's own resources.
    Assets::SetRoot(oldRoot_);
    Resources::ClearCache();
    StartupHooks::ResetRan();
    ASSERT_FALSE(Resources::LoadTemplate("PreloadDummyPrefab").empty());
    SpitterRangeAttack::Preload();
    // The warm-up does not make the ring pool just for itself.
    EXPECT_EQ(engine().Find("[FastPoolManager]"), nullptr);
    FastPoolManager::Instance();
    SpitterRangeAttack::Preload();
    ToxicProjectileFlyTowardsCamera::Preload();
    EXPECT_EQ(engine().Find("[SpitterRangeAttack Preload]"), nullptr);
    EXPECT_EQ(engine().Find("[ToxicProjectileFlyTowardsCamera Preload]"), nullptr);
    // The warm-up's own camera went with its object.
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(ToxicProjectileFlyTowardsCamera::HeldCamera(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(SpitterTest, SpitWarmUpWithoutDummyLogs) {
    SpitterRangeAttack::Preload();
    EXPECT_TRUE(log.Contains("PreloadDummyPrefab not found in Resources folder"));
    EXPECT_EQ(engine().Find("[SpitterRangeAttack Preload]"), nullptr);
}

}  // namespace

// ------------------------------------------------------------ the spitter's brain

#include "enemies/SpitterBrain.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/physics/BoxCollider.h"

namespace {

class SpitterBrainTest : public EnemyTest {
protected:
    static constexpr int kWallLayer = 9;

    void Floor(const Vec3& centre, const Vec3& size) {
        GameObject* f = Make("Floor");
        f->transform().SetPosition(centre);
        f->AddComponent<NavMeshSurface>()->size = size;
    }
    // A sight blocker on the scene's static layer (not part of the nav mesh).
    GameObject* Wall(const Vec3& at) {
        GameObject* w = Make("Wall");
        w->SetLayer(kWallLayer);
        w->transform().SetPosition(at);
        w->AddComponent<BoxCollider>()->SetSize(Vec3(6, 6, 0.2f));
        return w;
    }
    SpitterBrain* MakeSpitter(const Vec3& at) {
        GameObject* g = Make("spitter");
        g->SetActive(false);
        g->transform().SetPosition(at);
        agent = g->AddComponent<NavMeshAgent>();
        agent->speed = 0.01f;  // it stays (nearly) where it is for the test
        auto* b = g->AddComponent<SpitterBrain>();
        b->defaultStoppingDistance = 4;
        b->sceneStaticLayerMask = 1 << kWallLayer;
        g->SetActive(true);
        b->InitComponents();
        return b;
    }
    NavMeshAgent* agent = nullptr;
};

TEST_F(SpitterBrainTest, ArrivesWhenCloseAndSeeingElseClosesIn) {
    Floor(Vec3(0, -0.1f, 0), Vec3(30, 0.2f, 30));
    ASSERT_TRUE(NavMesh::Build());
    SpitterBrain* brain = MakeSpitter(Vec3(0, 0, 5.5f));
    EXPECT_FLOAT_EQ(agent->stoppingDistance, 4);
    const Vec3 player(0, 0, 8);
    brain->SetDestination(player);
    Tick(2, 0.05f);
    ASSERT_EQ(agent->pathStatus(), NavMeshPathStatus::PathComplete);
    EXPECT_TRUE(brain->IsReachedDestination());  // 2.5 away, in sight

    // A wall in between: blind, it shortens its stopping distance by a
    // quarter per cast (at most one per 0.1 s) until it is nearer than it.
    GameObject* wall = Wall(Vec3(0, 1, 7));
    Tick(1, 0.05f);
    std::vector<float> seen{agent->stoppingDistance};
    std::vector<int> stepAt;
    for (int i = 0; i < 40; ++i) {
        // The sight seen by the last cast holds until the next one is due.
        const bool reached = brain->IsReachedDestination();
        if (i >= 3) {
            EXPECT_FALSE(reached) << i;
        }
        if (agent->stoppingDistance != seen.back()) {
            seen.push_back(agent->stoppingDistance);
            stepAt.push_back(i);
        }
        Tick(1, 0.05f);
    }
    EXPECT_EQ(seen, (std::vector<float>{4, 3, 2.25f}));
    ASSERT_EQ(stepAt.size(), 2u);
    EXPECT_GE(stepAt[1] - stepAt[0], 2);  // 0.1 s of 0.05 s frames between casts

    // Re-set destination to the same point with a path: not asked again.
    Vec3 dest = brain->currentDestination();
    brain->SetDestination(player);
    EXPECT_FALSE(agent->pathPending());
    EXPECT_EQ(dest, player);

    // The next activation restores the default.
    brain->gameObject().SetActive(false);
    brain->gameObject().SetActive(true);
    EXPECT_FLOAT_EQ(agent->stoppingDistance, 4);
    EXPECT_TRUE(std::isinf(brain->currentDestination().x));
    Engine::DestroyImmediate(wall);
}

TEST_F(SpitterBrainTest, PartialPathStopsAsSoonAsItSees) {
    // Two floors with a gap: the player stands on the far one.
    Floor(Vec3(0, -0.1f, 0), Vec3(10, 0.2f, 10));
    Floor(Vec3(0, -0.1f, 20), Vec3(10, 0.2f, 10));
    ASSERT_TRUE(NavMesh::Build());
    struct Case {
        const char* name;
        bool wall;
        bool reached;
    };
    for (const Case& c : {Case{"in sight", false, true}, Case{"behind a wall", true, false}}) {
        SpitterBrain* brain = MakeSpitter(Vec3(0, 0, 0));
        GameObject* wall = c.wall ? Wall(Vec3(0, 1, 10)) : nullptr;
        brain->SetDestination(Vec3(0, 0, 20));
        Tick(2, 0.05f);
        ASSERT_EQ(agent->pathStatus(), NavMeshPathStatus::PathPartial) << c.name;
        EXPECT_EQ(brain->IsReachedDestination(), c.reached) << c.name;  // 20 away, far beyond stopping
        EXPECT_FLOAT_EQ(agent->stoppingDistance, 4) << c.name;
        Engine::DestroyImmediate(&brain->gameObject());
        if (wall) Engine::DestroyImmediate(wall);
    }
}

}  // namespace
