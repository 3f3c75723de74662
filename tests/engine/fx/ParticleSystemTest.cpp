#include "EngineFixture.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/data/Reflection.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/physics/Physics.h"
#include <cmath>

using namespace engine;

namespace {

class ParticleSystemTest : public shamble_test::EngineTest {
protected:
    // A system that emits only when told to, simulated in world space. Its
    // object wakes after the settings are in, as a scene file's would.
    ParticleSystem* MakeSystem(const char* name, GameObject* parent = nullptr) {
        GameObject* g = Make(name, parent);
        g->SetActive(false);
        auto* ps = g->AddComponent<ParticleSystem>();
        ps->main.playOnAwake = false;
        ps->main.simulationSpace = ParticleSimulationSpace::World;
        ps->main.startLifetime = 1;
        ps->main.startSpeed = 0;
        ps->emission.rateOverTime = 0;
        g->SetActive(true);
        return ps;
    }
};

TEST_F(ParticleSystemTest, EmitWithAPositionOverridePlacesParticlesThere) {
    ParticleSystem* ps = MakeSystem("Impact");
    ps->transform().SetPosition({9999, 9999, 9999});  // parked far from play, as impact emitters are
    ps->shape.shapeType = ParticleShapeType::Sphere;
    ps->shape.radius = 0.5f;
    const Vec3 hit{1, 2, 3};

    EmitParams params;
    params.position = hit;
    ps->Emit(params, 10);
    ASSERT_EQ(ps->particleCount(), 10);
    for (const Particle& p : ps->particles()) EXPECT_EQ(p.position, hit);

    // With the shape applied the particles spread around the given point,
    // not around the system.
    ps->Clear();
    params.applyShapeToPosition = true;
    ps->Emit(params, 50);
    ASSERT_EQ(ps->particleCount(), 50);
    bool spread = false;
    for (const Particle& p : ps->particles()) {
        EXPECT_LE(math::Distance(p.position, hit), 0.5f + 1e-4f);
        spread = spread || p.position != hit;
    }
    EXPECT_TRUE(spread);

    // Without a position the particles start at the system.
    ps->Clear();
    ps->Emit(5);
    for (const Particle& p : ps->particles()) EXPECT_LE(math::Distance(p.position, Vec3{9999}), 0.5f + 1e-2f);

    // In local space the override is a local position.
    ParticleSystem* local = MakeSystem("Local");
    local->main.simulationSpace = ParticleSimulationSpace::Local;
    local->transform().SetPosition({5, 0, 0});
    EmitParams lp;
    lp.position = Vec3{0, 1, 0};
    local->Emit(lp, 1);
    EXPECT_EQ(local->particles()[0].position, (Vec3{0, 1, 0}));
}

TEST_F(ParticleSystemTest, EmitRespectsMaxParticlesAndOverridesEachValue) {
    ParticleSystem* ps = MakeSystem("Capped");
    ps->main.maxParticles = 8;
    ps->Emit(20);
    EXPECT_EQ(ps->particleCount(), 8);
    ps->Emit(1);
    EXPECT_EQ(ps->particleCount(), 8);

    ps->main.maxParticles = 4;  // shrinking drops the newest
    ps->Simulate(0.01f);
    EXPECT_EQ(ps->particleCount(), 4);

    ps->Clear();
    EmitParams p;
    p.velocity = Vec3{0, 0, 3};
    p.startLifetime = 2.5f;
    p.startSize = 0.2f;
    p.startColor = Color::Red();
    p.rotation3D = Vec3{0.1f, 0.2f, 0.3f};
    ps->Emit(p, 1);
    const Particle& q = ps->particles()[0];
    EXPECT_EQ(q.velocity, (Vec3{0, 0, 3}));
    EXPECT_FLOAT_EQ(q.remainingLifetime, 2.5f);
    EXPECT_FLOAT_EQ(q.startSize, 0.2f);
    EXPECT_EQ(q.startColor, Color::Red());
    EXPECT_EQ(q.rotation3D, (Vec3{0.1f, 0.2f, 0.3f}));

    // A lifetime that is not positive makes no particle.
    p.startLifetime = 0;
    ps->Emit(p, 3);
    EXPECT_EQ(ps->particleCount(), 1);
}

TEST_F(ParticleSystemTest, BurstCountIsReadableAndFiresWhenPlaying) {
    ParticleSystem* ps = MakeSystem("Sparks");
    EXPECT_EQ(ps->emission.burstCount(), 0);
    EXPECT_EQ(static_cast<int>(ps->emission.GetBurst(0).count.constant()), 0);  // no burst: nothing

    ps->emission.bursts = {ParticleBurst(0, MinMaxValue(12.7f))};
    EXPECT_EQ(ps->emission.burstCount(), 1);
    EXPECT_EQ(static_cast<int>(ps->emission.GetBurst(0).count.constant()), 12);  // truncated

    ps->emission.SetBurst(0, ParticleBurst(0, MinMaxValue(30)));
    ps->emission.SetBurst(1, ParticleBurst(0.1f, MinMaxValue(5), 3, 0.1f));
    EXPECT_EQ(ps->emission.burstCount(), 2);

    ps->Play();
    EXPECT_EQ(ps->particleCount(), 0);  // bursts fire in the frame's step
    Tick(1, 0.05f);
    EXPECT_EQ(ps->particleCount(), 30);
    Tick(1, 0.1f);  // t = 0.15: first cycle of the second burst
    EXPECT_EQ(ps->particleCount(), 35);
    Tick(3, 0.1f);  // t = 0.45: all three cycles, and no fourth
    EXPECT_EQ(ps->particleCount(), 45);

    // Counts from bad data emit what fits, or nothing, and never overflow.
    struct Bad {
        float burst, rate;
        int expected;
    } bad[] = {{1e30f, 0, 1000}, {-5, 0, 0}, {std::nanf(""), 0, 0}, {0, 1e30f, 1000}, {0, std::nanf(""), 0}};
    for (const Bad& b : bad) {
        ParticleSystem* s = MakeSystem("Bad");
        s->emission.bursts = {ParticleBurst(0, MinMaxValue(b.burst))};
        s->emission.rateOverTime = b.rate;
        s->Play();
        Tick(1, 0.05f);
        EXPECT_EQ(s->particleCount(), b.expected) << b.burst << " " << b.rate;
    }
}

// Burst times and cycle counts from hostile data: a time before the cycle
// fires at its start, one after its end or not a number never fires, and
// cycles are counted whole (far from zero a float time no longer moves when
// an interval is added, and the count must still end).
TEST_F(ParticleSystemTest, BurstsFarFromTheCycleStillFireTheirCyclesAndEnd) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        float time;
        int cycles;
        float interval;
        float step;
        int expected;
    } cases[] = {
        {"far in the past, repeating", -1e30f, 0, 0.01f, 0.055f, 6},
        {"far in the past, three cycles", -1e30f, 3, 0.01f, 0.055f, 3},
        {"before the start, once", -5, 1, 0.01f, 0.055f, 1},
        {"far in the future", 1e30f, 0, 0.01f, 0.055f, 0},
        {"infinitely far", INFINITY, 0, 0.01f, 0.055f, 0},
        {"not a number", nan, 0, 0.01f, 0.055f, 0},
        {"interval not a number (the shortest)", 0, 0, nan, 0.0055f, 6},
        {"as many cycles as an int holds, one long step", 0, 2147483647, 0.001f, 4.0f, 1000},
        {"repeating every millisecond, one long step", -1e30f, 0, 0, 4.0f, 1000},
    };
    for (const Case& c : cases) {
        ParticleSystem* ps = MakeSystem("Burst");
        ps->main.startLifetime = 100;
        ps->emission.bursts = {ParticleBurst(c.time, MinMaxValue(1), c.cycles, c.interval)};
        ps->Play();
        ps->Simulate(c.step);
        EXPECT_EQ(ps->particleCount(), c.expected) << c.what;
        ps->Simulate(c.step);  // and goes on from there
        EXPECT_LE(ps->particleCount(), 1000) << c.what;
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// maxParticles sizes the buffer: a file's count above the limit is refused
// with the file and place (the field keeps its value); one set in code is
// refused when the buffer is next sized, and the buffer in use stays.
TEST_F(ParticleSystemTest, MaxParticlesAboveTheLimitIsRefused) {
    for (const char* count : {"1000000000", "2147483647", "100001"}) {
        SCOPED_TRACE(count);
        log.Clear();
        ParticleSystem* ps = MakeSystem("Huge");
        ReadContext ctx("templates/fx/Huge.json");
        EXPECT_FALSE(TypeRegistry::Of(ps)->ReadFields(
            ps, Json::parse(std::string(R"({"main": {"maxParticles": )") + count + "}}"), ctx));
        EXPECT_EQ(log.Count(LogLevel::Error), 1);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "templates/fx/Huge.json: /main/maxParticles: count " + std::string(count) +
                                                      " is above the limit of 100000"));
        EXPECT_EQ(ps->main.maxParticles, 1000);
    }
    log.Clear();
    ParticleSystem* edge = MakeSystem("Edge");
    ReadContext ctx("templates/fx/Edge.json");
    EXPECT_TRUE(TypeRegistry::Of(edge)->ReadFields(edge, Json::parse(R"({"main": {"maxParticles": 100000}})"), ctx));
    EXPECT_EQ(edge->main.maxParticles, ParticleMainModule::kMaxParticles);

    ParticleSystem* ps = MakeSystem("SetInCode");
    ps->main.maxParticles = 8;
    ps->Emit(20);
    EXPECT_EQ(ps->particleCount(), 8);
    ps->main.maxParticles = 2147483647;
    ps->Emit(20);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "maxParticles 2147483647 is above the limit of 100000; keeping 8"));
    EXPECT_EQ(ps->main.maxParticles, 8);
    EXPECT_EQ(ps->particleCount(), 8);
    Tick(3);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);  // said once, not every frame
}

TEST_F(ParticleSystemTest, ParticlesMoveAgeAndFallOnScaledTime) {
    ParticleSystem* ps = MakeSystem("Shells");
    ps->main.gravityModifier = 1;
    ps->main.startLifetime = 1;
    EmitParams p;
    p.position = Vec3{0};
    p.velocity = Vec3{2, 0, 0};
    ps->Emit(p, 1);

    Tick(10, 0.05f);  // 0.5 s
    ASSERT_EQ(ps->particleCount(), 1);
    const Particle& q = ps->particles()[0];
    const float g = Physics::gravity().y;
    EXPECT_NEAR(q.remainingLifetime, 0.5f, 1e-4f);
    EXPECT_NEAR(q.position.x, 1.0f, 1e-4f);
    EXPECT_NEAR(q.velocity.y, g * 0.5f, 1e-4f);
    EXPECT_LT(q.position.y, 0.0f);

    // Time standing still stands the particles still.
    Time::SetTimeScale(0);
    Tick(30, 0.05f);
    EXPECT_EQ(ps->particleCount(), 1);
    EXPECT_NEAR(ps->particles()[0].remainingLifetime, 0.5f, 1e-4f);
    Time::SetTimeScale(1);

    Tick(11, 0.05f);
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(ParticleSystemTest, PlayAndStopReachChildrenOnlyWhenAsked) {
    ParticleSystem* parent = MakeSystem("Flash");
    ParticleSystem* child = MakeSystem("Smoke", &parent->gameObject());
    ParticleSystem* grandchild = MakeSystem("Embers", &child->gameObject());

    parent->Play(false);
    EXPECT_TRUE(parent->isPlaying());
    EXPECT_FALSE(child->isPlaying());

    parent->Play();
    EXPECT_TRUE(child->isPlaying());
    EXPECT_TRUE(grandchild->isPlaying());

    parent->Stop(false);
    EXPECT_FALSE(parent->isPlaying());
    EXPECT_TRUE(child->isPlaying());

    // Stopping keeps the live particles unless asked to clear them.
    child->Emit(3);
    parent->Stop();
    EXPECT_FALSE(child->isPlaying());
    EXPECT_FALSE(grandchild->isPlaying());
    EXPECT_EQ(child->particleCount(), 3);
    parent->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
    EXPECT_EQ(child->particleCount(), 0);
}

TEST_F(ParticleSystemTest, EmissionRunsWhilePlayingAndARunWithoutLoopEnds) {
    ParticleSystem* ps = MakeSystem("Fountain");
    ps->main.duration = 1;
    ps->main.loop = false;
    ps->main.startLifetime = 0.5f;
    ps->emission.rateOverTime = 20;

    Tick(10, 0.05f);
    EXPECT_EQ(ps->particleCount(), 0);  // not played

    ps->Play();
    Tick(10, 0.05f);  // 0.5 s at 20 per second
    EXPECT_NEAR(ps->particleCount(), 10, 1);
    EXPECT_TRUE(ps->isEmitting());

    ps->emission.enabled = false;
    Tick(2, 0.05f);
    const int afterOff = ps->particleCount();
    EXPECT_LT(afterOff, 10);
    ps->emission.enabled = true;

    Tick(12, 0.05f);  // past the duration: emission stops, the last particles age out
    EXPECT_FALSE(ps->isEmitting());
    EXPECT_TRUE(ps->isPlaying());
    Tick(12, 0.05f);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());
}

TEST_F(ParticleSystemTest, PlayOnAwakeStartsTheSystemWhenItsObjectBecomesActive) {
    GameObject* g = Make("Ambient");
    g->SetActive(false);
    auto* ps = g->AddComponent<ParticleSystem>();
    EXPECT_FALSE(ps->isPlaying());
    g->SetActive(true);
    EXPECT_TRUE(ps->isPlaying());
    Tick(10, 0.1f);
    EXPECT_GT(ps->particleCount(), 0);

    // An inactive object's particles stand still.
    const int n = ps->particleCount();
    const float life = ps->particles()[0].remainingLifetime;
    g->SetActive(false);
    Tick(10, 0.1f);
    EXPECT_EQ(ps->particleCount(), n);
    EXPECT_FLOAT_EQ(ps->particles()[0].remainingLifetime, life);
}

TEST_F(ParticleSystemTest, ShapeRotationAndScaleTurnAndStretchTheEmission) {
    ParticleSystem* ps = MakeSystem("BulletHole");
    ps->main.startSpeed = 1;
    ps->shape.shapeType = ParticleShapeType::Cone;
    ps->shape.angle = 0;
    ps->shape.radius = 0;
    EmitParams p;
    p.position = Vec3{0};

    struct Case {
        const char* what;
        Vec3 normal;
    } cases[] = {{"floor", {0, 1, 0}}, {"wall", {-1, 0, 0}}, {"ceiling", {0, -1, 0}}, {"slope", {0.6f, 0.8f, 0}}};
    for (const Case& c : cases) {
        // Turning the shape to the look rotation of a normal sends the particles along it.
        ps->shape.rotation = math::ToEuler(math::LookRotation(c.normal));
        ps->Clear();
        ps->Emit(p, 1);
        const Vec3 v = ps->particles()[0].velocity;
        EXPECT_GT(glm::dot(v, c.normal), 0.999f) << c.what;
    }

    // A box shape spans its scale.
    ps->shape.shapeType = ParticleShapeType::Box;
    ps->shape.rotation = Vec3{0};
    ps->shape.scale = Vec3{4, 0, 0};
    ps->Clear();
    ps->Emit(200);
    float maxX = 0;
    for (const Particle& q : ps->particles()) {
        EXPECT_LE(std::fabs(q.position.x), 2.0f + 1e-4f);
        EXPECT_FLOAT_EQ(q.position.y, 0);
        maxX = std::max(maxX, std::fabs(q.position.x));
    }
    EXPECT_GT(maxX, 1.5f);
}

TEST_F(ParticleSystemTest, StartRotationIsPerAxisOnlyIn3D) {
    ParticleSystem* ps = MakeSystem("Decals");
    ps->main.startRotationX = 0.5f;
    ps->main.startRotationY = 1.0f;
    ps->main.startRotationZ = 1.5f;
    ps->Emit(1);
    EXPECT_EQ(ps->particles()[0].rotation3D, (Vec3{0, 0, 1.5f}));
    ps->main.startRotation3D = true;
    ps->Emit(1);
    EXPECT_EQ(ps->particles()[1].rotation3D, (Vec3{0.5f, 1.0f, 1.5f}));
}

TEST_F(ParticleSystemTest, SceneFileSettingsDriveTheSystem) {
    GameObject* g = Make("ImpactConcrete");
    g->SetActive(false);
    Component* c = AddComponentByName(g, "ParticleSystem");
    ASSERT_NE(c, nullptr);
    ReadContext ctx("level.json");
    const Json fields = Json::parse(R"({
        "main": {"playOnAwake": true, "loop": false, "duration": 1, "maxParticles": 50,
                 "startLifetime": {"constantMin": 2, "constantMax": 2}, "simulationSpace": "World"},
        "emission": {"rateOverTime": {"constantMin": 0, "constantMax": 0},
                     "bursts": [{"time": 0, "count": {"constantMin": 12, "constantMax": 12}}]},
        "shape": {"shapeType": "Hemisphere", "radius": 0.1, "rotation": [-90, 0, 0]},
        "collision": {"enabled": false}})");
    EXPECT_TRUE(TypeRegistry::Of(c)->ReadFields(static_cast<ParticleSystem*>(c), fields, ctx));
    EXPECT_EQ(ctx.errors(), 0);
    auto* ps = g->GetComponent<ParticleSystem>();
    EXPECT_EQ(ps->main.simulationSpace, ParticleSimulationSpace::World);
    EXPECT_EQ(static_cast<int>(ps->emission.GetBurst(0).count.constant()), 12);
    g->SetActive(true);  // plays on awake
    Tick();
    EXPECT_EQ(ps->particleCount(), 12);

    ReadContext bad("level.json");
    TypeRegistry::Of(c)->ReadFields(ps, Json::parse(R"({"shape": {"shapeType": "Donut"}})"), bad);
    EXPECT_EQ(bad.errors(), 1);
    EXPECT_EQ(ps->shape.shapeType, ParticleShapeType::Hemisphere);
}

}  // namespace
