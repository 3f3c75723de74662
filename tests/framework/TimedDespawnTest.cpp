/*
 * Checks in which frame a timed object goes and how it goes: switched off, destroyed, or taken
 * back by its pool. Each table row sets up an AutoDespawn or TimedLife object, FramesUntilGone
 * ticks the engine until the object is out of use, and a switch on End then checks what became of
 * it. The two components count differently: with frames of 0.25 s, a time of 0.5 s ends
 * AutoDespawn in frame 3 but TimedLife in frame 2. The last test uses finer frames to measure the
 * spread of random lifetimes.
 */
#include "PoolAssetsFixture.h"

#include "engine/core/Log.h"
#include "engine/pool/PoolManager.h"
#include "framework/AutoDespawn.h"
#include "framework/TimedLife.h"

using engine::GameObject;
using engine::LogLevel;
using engine::Vec3;

namespace {
// Frames of 0.25 s: exact in binary, so the boundary frames are exact too.
constexpr float kStep = 0.25f;

// Deactivated leaves the object alive but switched off, Destroyed empties its Ref, and TakenBack
// leaves it inactive under the pool's transform.
enum class End { Deactivated, Destroyed, TakenBack };

// Ticks until the object is no longer out; the frame number that saw it go.
int FramesUntilGone(const engine::Ref<GameObject>& g, engine::Pool* pool, std::function<void()> tick, int limit = 100) {
    for (int f = 1; f <= limit; ++f) {
        tick();
        // The empty Ref is tested first, since the other two checks dereference it. A null pool
        // leaves out the IsSpawned check, for objects that no pool is expected to take back.
        if (!g || !g->activeSelf() || (pool && !pool->IsSpawned(g.Get()))) return f;
    }
    // Still out after limit frames. Counting starts at 1, so -1 cannot match an expected frame.
    return -1;
}
}  // namespace

// The expected frames follow from the time left as each frame begins. For 0.5 s that is 0.5, 0.25,
// 0, so the object goes in frame 3; for 0.6 s it is 0.6, 0.35, 0.1, -0.15, so frame 4; for 0 s it
// is frame 1.
TEST_F(PoolAssetsTest, AutoDespawnReturnsInTheFirstFrameThatBeginsWithNoTimeLeft) {
    engine::Pool* pool = engine::PoolManager::Pools().Create("FX");
    struct Case {
        const char* name;
        float time;
        bool useFastPoolManager;
        const char* poolName;
        int frame;
        End end;
    } cases[] = {
        {"time 0, ring", 0.0f, true, "", 1, End::Deactivated},
        {"0.5 s, ring", 0.5f, true, "", 3, End::Deactivated},
        {"0.5 s, no pool: destroyed", 0.5f, false, "", 3, End::Destroyed},
        {"0.6 s, into a pool", 0.6f, false, "FX", 4, End::TakenBack},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* g = nullptr;
        if (c.poolName[0]) {
            // The Spark template has no AutoDespawn, so the component is added to this one
            // instance. The case works because the second Spawn hands out the same object again: a
            // fresh copy would have no timer and stay out to the limit.
            g = pool->Spawn(spark, Vec3(0), engine::kIdentity);
            g->SetActive(false);  // set the timer up, then hand it out again
            auto* a = g->AddComponent<AutoDespawn>();
            a->time = c.time;
            a->poolName = c.poolName;
            pool->Despawn(g);
            g = pool->Spawn(spark, Vec3(0), engine::kIdentity);
        } else {
            g = Make("Effect");
            // Kept inactive while the fields are set, so that the activation that starts the
            // countdown already sees them.
            g->SetActive(false);
            auto* a = g->AddComponent<AutoDespawn>();
            a->time = c.time;
            a->useFastPoolManager = c.useFastPoolManager;
            g->SetActive(true);
        }
        engine::Ref<GameObject> ref(g);
        EXPECT_EQ(FramesUntilGone(ref, c.end == End::TakenBack ? pool : nullptr, [&] { Tick(1, kStep); }), c.frame);
        switch (c.end) {
            case End::Deactivated: EXPECT_TRUE(ref && !ref->activeSelf()); break;
            case End::Destroyed:
                // FramesUntilGone also stops at an object that is merely inactive, so one more
                // frame passes before the Ref has to be empty.
                Tick(1, kStep);
                EXPECT_FALSE(ref);
                break;
            case End::TakenBack:
                EXPECT_FALSE(ref->activeSelf());
                EXPECT_EQ(ref->transform().parent(), &pool->transform());
                break;
        }
        if (c.end == End::Deactivated) {
            // The countdown starts over at every activation.
            ref->SetActive(true);
            // The same frame number as in the first run is expected; a countdown that carried on
            // from its old value would end sooner.
            EXPECT_EQ(FramesUntilGone(ref, nullptr, [&] { Tick(1, kStep); }), c.frame);
        }
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(PoolAssetsTest, AutoDespawnIntoAMissingPoolSaysSoOnce) {
    GameObject* g = Make("Effect");
    g->SetActive(false);
    auto* a = g->AddComponent<AutoDespawn>();
    a->poolName = "Nowhere";
    g->SetActive(true);
    // Several frames run so that an error repeated per frame would push the count above 1. The
    // object stays active, since there is no pool to take it.
    Tick(5, kStep);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains("no pool named \"Nowhere\""));
    EXPECT_TRUE(g->activeSelf());
}

TEST_F(PoolAssetsTest, TimedLifeEndsInTheFrameItsTimeRunsOut) {
    engine::Pool* pool = engine::PoolManager::Pools().Create("FX");
    // A variation of 0 takes the random part out of the lifespan, so that the frame number is
    // fixed.
    Write("templates/Shell.json", R"({"name": "Shell", "components": [
        {"type": "TimedLife", "fields": {"lifespan": 0.5, "lifespanvariation": 0}}]})");
    Write("templates/Flash.json", R"({"name": "Flash", "components": [
        {"type": "TimedLife", "fields": {"lifespan": 0.5, "DeactivateNotKill": true}}]})");
    struct Case {
        const char* name;
        const char* tmpl;
        bool fromPool;
        End end;
    } cases[] = {
        {"handed out by a pool", "templates/Shell.json", true, End::TakenBack},
        {"never handed out by a pool", "templates/Shell.json", false, End::Destroyed},
        {"deactivate, not kill", "templates/Flash.json", true, End::Deactivated},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const engine::TemplateRef t(c.tmpl);
        // Pool and Instantiate use the same Shell template in the first two rows, so the different
        // ends come from who handed the object out and not from its settings.
        GameObject* g = c.fromPool ? pool->Spawn(t, Vec3(0), engine::kIdentity) : engine::Instantiate(t);
        ASSERT_NE(g, nullptr);
        engine::Ref<GameObject> ref(g);
        // 0.5 s in steps of 0.25 s: gone in frame 2 (AutoDespawn would wait for frame 3).
        EXPECT_EQ(FramesUntilGone(ref, c.end == End::TakenBack ? pool : nullptr, [&] { Tick(1, kStep); }), 2);
        switch (c.end) {
            case End::TakenBack:
                EXPECT_FALSE(ref->activeSelf());
                EXPECT_EQ(ref->transform().parent(), &pool->transform());
                break;
            case End::Destroyed:
                Tick(1, kStep);
                EXPECT_FALSE(ref);
                break;
            case End::Deactivated:
                EXPECT_TRUE(ref && !ref->activeSelf());
                EXPECT_TRUE(pool->IsSpawned(ref.Get()));  // switched off, not taken back
                break;
        }
    }
}

TEST_F(PoolAssetsTest, TimedLifeDrawsAFreshLifetimeAtEachActivation) {
    Write("templates/Smoke2.json", R"({"name": "Smoke", "components": [
        {"type": "TimedLife", "fields": {"lifespan": 2, "lifespanvariation": 0.5, "DeactivateNotKill": true}}]})");
    GameObject* g = engine::Instantiate(engine::TemplateRef("templates/Smoke2.json"));
    ASSERT_NE(g, nullptr);
    engine::Ref<GameObject> ref(g);
    // The lifetimes are counted in whole frames, so a small step keeps the measuring error to
    // about 0.01 s. The limit of 1000 frames is 10 s, far beyond the longest expected life of 2.5
    // s.
    constexpr float dt = 0.01f;
    float shortest = 100, longest = 0;
    for (int life = 0; life < 40; ++life) {
        // The first life began with Instantiate; after it the object is switched off rather than
        // destroyed, so each further life needs an activation.
        if (life) g->SetActive(true);
        int frames = FramesUntilGone(ref, nullptr, [&] { Tick(1, dt); }, 1000);
        ASSERT_GT(frames, 0);
        shortest = std::min(shortest, frames * dt);
        longest = std::max(longest, frames * dt);
    }
    // A lifespan of 2 with a variation of 0.5 gives 1.5 to 2.5 s; one frame is allowed at either
    // end for rounding to whole frames.
    EXPECT_GE(shortest, 1.5f - dt);
    EXPECT_LE(longest, 2.5f + dt);
    // The possible spread is 1 s, so 40 draws are expected to cover more than half of it; a fixed
    // lifetime would give 0.
    EXPECT_GT(longest - shortest, 0.5f);  // the spread is drawn, not fixed
    // After 40 lives the full length is still 2, so drawing a lifetime must not overwrite the
    // value that the next draw starts from.
    EXPECT_FLOAT_EQ(g->GetComponent<TimedLife>()->lifespanmax, 2.0f);
}
