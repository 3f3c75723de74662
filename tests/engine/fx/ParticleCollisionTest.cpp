#include "EngineFixture.h"
#include "engine/core/Math.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Layers.h"
#include <cmath>
#include <string>

using namespace engine;

namespace {

// Records every collision call and the events it could read.
class CollisionRecorder : public Component, public IParticleCollisionHandler {
public:
    struct Call {
        std::string system;
        std::string other;
        std::vector<ParticleCollisionEvent> events;
    };
    std::vector<Call> calls;
    bool destroySystemObject = false;
    int* callCount = nullptr;  // outlives the recorder when it goes with its object
    // Shared list made once with room for ten, as the blood effect keeps it.
    std::vector<ParticleCollisionEvent> scratch = std::vector<ParticleCollisionEvent>(10);

    void OnParticleCollision(ParticleSystem& system, GameObject& other) override {
        // The events are always asked for by the object that was hit.
        GameObject& hitObject = &other == &system.gameObject() ? gameObject() : other;
        system.GetCollisionEvents(hitObject, scratch);
        calls.push_back({system.gameObject().name(), other.name(), scratch});
        if (callCount) ++*callCount;
        if (destroySystemObject) Engine::DestroyImmediate(&system.gameObject());
    }
};

class ParticleCollisionTest : public shamble_test::EngineTest {
protected:
    // A 10 x 1 x 10 floor whose top is at y = 0, and a wall at x = 3.
    GameObject* MakeFloor(const char* name = "Floor") {
        GameObject* floor = Make(name);
        floor->transform().SetPosition({0, -0.5f, 0});
        floor->AddComponent<BoxCollider>()->SetSize({10, 1, 10});
        return floor;
    }
    GameObject* MakeWall() {
        GameObject* wall = Make("Wall");
        wall->transform().SetPosition({3.5f, 2, 0});
        wall->AddComponent<BoxCollider>()->SetSize({1, 4, 10});
        return wall;
    }
    ParticleSystem* MakeBlood() {
        GameObject* g = Make("Blood");
        g->SetActive(false);  // wakes with its settings in, so that it does not play on awake
        auto* ps = g->AddComponent<ParticleSystem>();
        ps->main.playOnAwake = false;
        ps->main.simulationSpace = ParticleSimulationSpace::World;
        ps->main.startSize = 0.02f;
        ps->main.startLifetime = 5;
        ps->collision.enabled = true;
        ps->collision.sendCollisionMessages = true;
        g->SetActive(true);
        return ps;
    }
    void EmitAt(ParticleSystem* ps, Vec3 pos, Vec3 vel, int n = 1) {
        EmitParams p;
        p.position = pos;
        p.velocity = vel;
        ps->Emit(p, n);
    }
};

TEST_F(ParticleCollisionTest, CollisionsReachBothSidesWithIntersectionAndNormal) {
    GameObject* floor = MakeFloor();
    GameObject* wall = MakeWall();
    ParticleSystem* ps = MakeBlood();
    auto* onSystem = ps->gameObject().AddComponent<CollisionRecorder>();
    auto* onFloor = floor->AddComponent<CollisionRecorder>();

    EmitAt(ps, {0, 0.5f, 0}, {0, -5, 0}, 2);  // two drops onto the floor
    EmitAt(ps, {2, 1, 0}, {10, 0, 0});         // one into the wall
    Tick(5, 0.05f);

    // One call per object hit on the system's side, with that object's events only.
    ASSERT_EQ(onSystem->calls.size(), 2u);
    const auto& floorCall = onSystem->calls[0].other == "Floor" ? onSystem->calls[0] : onSystem->calls[1];
    const auto& wallCall = onSystem->calls[0].other == "Wall" ? onSystem->calls[0] : onSystem->calls[1];
    EXPECT_EQ(floorCall.other, "Floor");
    EXPECT_EQ(wallCall.other, "Wall");
    ASSERT_EQ(floorCall.events.size(), 2u);
    for (const auto& e : floorCall.events) {
        EXPECT_NEAR(e.intersection.y, 0, 1e-3f);
        EXPECT_NEAR(e.normal.y, 1, 1e-3f);
        EXPECT_LT(e.velocity.y, 0);
        EXPECT_EQ(e.other.Get(), floor);
        EXPECT_TRUE(e.collider);
    }
    ASSERT_EQ(wallCall.events.size(), 1u);
    EXPECT_NEAR(wallCall.events[0].intersection.x, 3, 1e-3f);
    EXPECT_NEAR(wallCall.events[0].normal.x, -1, 1e-3f);
    // A wall's normal is horizontal, a floor's is not: the test the blood effect makes.
    EXPECT_LE(std::fabs(glm::dot(wallCall.events[0].normal, kUp)), 0.2f);
    EXPECT_GT(std::fabs(glm::dot(floorCall.events[0].normal, kUp)), 0.2f);

    // The hit object hears of it with the system's object as the other side.
    ASSERT_EQ(onFloor->calls.size(), 1u);
    EXPECT_EQ(onFloor->calls[0].other, "Blood");
    EXPECT_EQ(onFloor->calls[0].events.size(), 2u);
    EXPECT_EQ(wall->GetComponent<CollisionRecorder>(), nullptr);

    // The particles come to rest above the floor rather than falling through.
    for (const Particle& p : ps->particles()) {
        if (std::fabs(p.position.x) < 1) {
            EXPECT_GE(p.position.y, -1e-3f);
        }
    }
}

TEST_F(ParticleCollisionTest, LayersMessagesAndModuleSwitchDecideWhatIsReported) {
    GameObject* floor = MakeFloor();
    floor->SetLayer(8);
    ParticleSystem* ps = MakeBlood();
    auto* rec = ps->gameObject().AddComponent<CollisionRecorder>();
    struct Case {
        const char* what;
        bool enabled, messages;
        LayerMask mask;
        bool reported, bounced;
    } cases[] = {
        {"floor on the mask", true, true, 1 << 8, true, true},
        {"floor off the mask", true, true, Layers::kAll & ~(1 << 8), false, false},
        {"messages off", true, false, Layers::kAll, false, true},
        {"module off", false, true, Layers::kAll, false, false},
    };
    for (const Case& c : cases) {
        ps->Clear();
        rec->calls.clear();
        ps->collision.enabled = c.enabled;
        ps->collision.sendCollisionMessages = c.messages;
        ps->collision.collidesWith = c.mask;
        EmitAt(ps, {0, 0.5f, 0}, {0, -5, 0});
        Tick(5, 0.05f);
        EXPECT_EQ(!rec->calls.empty(), c.reported) << c.what;
        ASSERT_EQ(ps->particleCount(), 1) << c.what;
        EXPECT_EQ(ps->particles()[0].position.y > -0.01f, c.bounced) << c.what;
    }
}

TEST_F(ParticleCollisionTest, HandlerThatDestroysTheSystemEndsDeliverySafely) {
    GameObject* floor = MakeFloor();
    MakeWall();
    ParticleSystem* ps = MakeBlood();
    auto* rec = ps->gameObject().AddComponent<CollisionRecorder>();
    rec->destroySystemObject = true;
    int calls = 0;
    rec->callCount = &calls;
    auto* onFloor = floor->AddComponent<CollisionRecorder>();
    EmitAt(ps, {0, 0.5f, 0}, {0, -5, 0});
    EmitAt(ps, {2, 1, 0}, {10, 0, 0});
    Ref<ParticleSystem> handle = ps;
    Tick(5, 0.05f);
    EXPECT_FALSE(handle);
    EXPECT_EQ(calls, 1);  // stopped after the first call
    EXPECT_TRUE(onFloor->calls.empty());
    Tick(3, 0.05f);  // the engine keeps running without the system
}

TEST_F(ParticleCollisionTest, BounceDampenAndLifetimeLossShapeTheResponse) {
    MakeFloor();
    ParticleSystem* ps = MakeBlood();
    ps->collision.sendCollisionMessages = false;
    ps->collision.bounce = 0.5f;
    ps->collision.dampen = 0;
    ps->collision.lifetimeLoss = 0.25f;
    EmitAt(ps, {0, 0.3f, 0}, {1, -6, 0});
    Tick(1, 0.1f);
    ASSERT_EQ(ps->particleCount(), 1);
    const Particle& p = ps->particles()[0];
    EXPECT_NEAR(p.velocity.x, 1, 1e-3f);                         // along the surface: kept
    EXPECT_NEAR(p.velocity.y, 3, 1e-3f);                          // reflected at half speed
    EXPECT_NEAR(p.remainingLifetime, 5 - 0.1f - 1.25f, 1e-3f);

    // Losing all its lifetime at a collision kills the particle there.
    ps->collision.lifetimeLoss = 1;
    EmitAt(ps, {1, 0.3f, 0}, {0, -6, 0});
    Tick(1, 0.1f);
    EXPECT_EQ(ps->particleCount(), 1);
}

TEST_F(ParticleCollisionTest, LocalSpaceParticlesCollideWhereTheyAreInTheWorld) {
    GameObject* floor = MakeFloor();
    ParticleSystem* ps = MakeBlood();
    ps->main.simulationSpace = ParticleSimulationSpace::Local;
    // Moved and turned upside down: local +Y points down the world.
    ps->transform().SetPosition({2, 1, 0});
    ps->transform().SetEulerAngles({180, 0, 0});
    auto* rec = ps->gameObject().AddComponent<CollisionRecorder>();
    EmitAt(ps, {0, 0, 0}, {0, 5, 0});  // local up is world down
    Tick(6, 0.05f);
    ASSERT_FALSE(rec->calls.empty());
    const ParticleCollisionEvent& e = rec->calls[0].events.at(0);
    EXPECT_EQ(e.other.Get(), floor);
    EXPECT_NEAR(e.intersection.x, 2, 1e-3f);
    EXPECT_NEAR(e.intersection.y, 0, 1e-3f);
    EXPECT_NEAR(e.normal.y, 1, 1e-3f);
    EXPECT_LT(e.velocity.y, 0);  // reported in world space
    ASSERT_EQ(ps->particleCount(), 1);
    const Vec3 world = ps->transform().TransformPoint(ps->particles()[0].position);
    EXPECT_GE(world.y, -1e-3f);
    EXPECT_NEAR(world.x, 2, 1e-3f);
}

}  // namespace
