// Dissolve runs, the per-zombie dissolve materials and their swap, and the
// dissolve's trigger gates.
#include "EngineFixture.h"
#include "enemies/Dissolve.h"
#include "enemies/DissolveController.h"
#include "engine/core/Engine.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialLibrary.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Image.h"
#include <memory>

using namespace engine;

namespace {

// The dissolve writes this property and the tests read it back, so both sides must agree on the
// exact spelling.
constexpr const char* kAmount = "_DissolveAmount";

class DissolveTest : public shamble_test::EngineTest {
protected:
    // The assets go into the library first because MakeZombie and MakeDissolve name them by path
    // only, through MaterialRef.
    DissolveTest() {
        body = MaterialLibrary::Add("test/Body", std::make_unique<Material>("Standard", "Body"));
        dissolveAsset = MaterialLibrary::Add("test/Dissolve", std::make_unique<Material>("Shamble/Dissolve", "Dissolve"));
        dissolveAsset->SetFloat(kAmount, 0.4f);  // copies must start from 0 anyway
    }

    // Plain pointers into one game object, valid only while that object and its components exist.
    struct Zombie {
        GameObject* root;
        MeshRenderer* renderer;
        Dissolve* dissolve;
        DissolveController* controller;
    };

    // A model whose one renderer has the body look and a dissolve look.
    Zombie MakeZombie(const std::string& name = "Zombie", bool oneTime = true) {
        Zombie z{};
        z.root = Make(name);
        // Wired while inactive: the material copies are made on activation, so the row must
        // already be in place when line-up ends with SetActive(true).
        z.root->SetActive(false);
        z.renderer = z.root->AddComponent<MeshRenderer>();
        z.renderer->SetSharedMaterial(body);
        z.dissolve = z.root->AddComponent<Dissolve>();
        z.dissolve->oneTime = oneTime;
        z.controller = z.root->AddComponent<DissolveController>();
        RendererMaterials row;
        row.renderer = z.renderer;
        row.originalMats = {MaterialRef("test/Body")};
        row.dissolveMats = {MaterialRef("test/Dissolve")};
        z.controller->rendererMats.push_back(row);
        z.root->SetActive(true);
        return z;
    }

    // A dissolve alone, driving its own copy of the dissolve asset.
    Dissolve* MakeDissolve(float time = 4, float start = 0, float speed = 1) {
        GameObject* g = Make("Dissolver");
        g->SetActive(false);
        auto* d = g->AddComponent<Dissolve>();
        // Makes the dissolve copy useMaterials by itself. Without this it would depend on a
        // controller, and these objects have none.
        d->dissolveControllerInstantiateMaterial = false;
        d->useMaterials = {MaterialRef("test/Dissolve")};
        // Lets a test trigger the same dissolve again. The one-time gate has its own test, which
        // switches it back on.
        d->oneTime = false;
        d->m_Time = time;
        d->m_DissolveStartPercent = start;
        d->m_Speed = speed;
        // Both counters belong to the fixture, so every dissolve made in one test adds to the same
        // two numbers.
        d->OnDissolveFinish.AddListener([this] { ++finished; });
        d->OnDissolveStart.AddListener([this] { ++started; });
        g->SetActive(true);
        return d;
    }

    // The index follows the order of useMaterials. It is not checked here, so the dissolve must
    // already hold its copies.
    static float Amount(const Dissolve* d, int i = 0) { return d->InstanceMaterials()[static_cast<std::size_t>(i)]->GetFloat(kAmount); }

    // Frames until the finish event, at most `limit`.
    int FramesToFinish(int limit = 1000) {
        // Compares with the count on entry, so finishes from earlier runs in the same test do not
        // matter. The dissolve has to be triggered before the call.
        const int before = finished;
        for (int f = 1; f <= limit; ++f) {
            Tick();
            if (finished != before) return f;
        }
        // Counting starts at 1, so -1 cannot be mistaken for a frame number, and a run that never
        // ends fails the caller's check instead of hanging.
        return -1;
    }

    Material* body = nullptr;
    Material* dissolveAsset = nullptr;
    int finished = 0;
    int started = 0;
};

TEST_F(DissolveTest, DurationFollowsTimeAndSpeed) {
    struct Case {
        float time, speed, seconds;
    };
    // Seconds are time divided by speed: 2 / 0.5 gives 4 s, which is 240 frames at the default 60
    // per second.
    const Case cases[] = {{4, 1, 4}, {4, 2, 2}, {1, 1, 1}, {2, 0.5f, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time << " speed " << c.speed);
        Dissolve* d = MakeDissolve(c.time, 0, c.speed);
        d->TriggerDissolve();
        const int frames = FramesToFinish();
        // Two frames of slack cover the update that writes the start value and the later one that
        // raises the finish event.
        EXPECT_NEAR(frames, c.seconds * 60, 2);
        EXPECT_FLOAT_EQ(Amount(d), 1.0f);  // the curve's end value
        EXPECT_FALSE(d->isDissolveRunning());
    }
    // One start event for each of the four triggers, since the counter is shared by the four
    // dissolves.
    EXPECT_EQ(started, 4);
}

TEST_F(DissolveTest, AmountFollowsTheCurveClampedToOne) {
    Dissolve* d = MakeDissolve(1, 0, 1);
    // The curve reaches 2 at its end, so its second half lies above the allowed amount and
    // exercises the clamp.
    d->dissolveCurve = AnimationCurve::Linear(0, 0, 1, 2);
    d->TriggerDissolve();
    EXPECT_FLOAT_EQ(Amount(d), 0.0f);  // begins at the next update
    Tick(16);                          // the 16th update writes p = 15/60
    EXPECT_NEAR(Amount(d), 0.5f, 1e-4f);
    // This is the 46th update, with p = 45/60 = 0.75. The curve gives 1.5 there and the run is not
    // over, so the 1 read next comes from the clamp and not from the end of the run.
    Tick(30);
    EXPECT_FLOAT_EQ(Amount(d), 1.0f);
}

TEST_F(DissolveTest, StartAtOneWritesTheEndForOneFrameThenFinishes) {
    // Progress starts at its end value, leaving nothing to run. The amount must still be shown for
    // a frame before the finish event, so the two arrive in separate updates.
    Dissolve* d = MakeDissolve(4, 1, 1);
    d->TriggerDissolve();
    Tick();
    EXPECT_FLOAT_EQ(Amount(d), 1.0f);
    EXPECT_EQ(finished, 0);
    Tick();
    EXPECT_EQ(finished, 1);
}

TEST_F(DissolveTest, ReverseDissolveRunsDownToTheCurveStart) {
    Dissolve* d = MakeDissolve(1, 0, 1);
    d->TriggerReverseDissolve();
    // The first update writes the top value before any progress is taken off, so the roughly 60
    // frames counted below come after it.
    Tick();
    EXPECT_FLOAT_EQ(Amount(d), 1.0f);
    EXPECT_NEAR(FramesToFinish(), 60, 2);
    EXPECT_FLOAT_EQ(Amount(d), 0.0f);
}

TEST_F(DissolveTest, RetriggerWhileRunningIsIgnoredOnlyWhenAtomic) {
    for (bool atomic : {true, false}) {
        SCOPED_TRACE(atomic ? "atomic" : "not atomic");
        Dissolve* d = MakeDissolve(1, 0, 1);
        d->atomic = atomic;
        d->TriggerDissolve();
        // 30 frames of a 1 s run put the progress halfway, far enough from 0 for a restart to be
        // told apart from a refusal.
        Tick(30);
        const float progress = d->dissolveElapsedTime();
        ASSERT_NEAR(progress, 0.5f, 1e-3f);
        d->TriggerDissolve();
        if (atomic) {
            EXPECT_FLOAT_EQ(d->dissolveElapsedTime(), progress);
            // The refused trigger must not leave a start waiting for the next update either.
            EXPECT_FALSE(d->isStartDissolveRunning());
        } else {
            Tick();  // restarts from the start progress
            EXPECT_FLOAT_EQ(Amount(d), 0.0f);
            // An update writes the amount first and advances afterwards: after one frame the
            // amount is still that of progress 0, while the elapsed value is already 1/60.
            EXPECT_NEAR(d->dissolveElapsedTime(), 1.0f / 60, 1e-5f);
        }
    }
}

TEST_F(DissolveTest, OneTimeDissolvesOncePerLife) {
    Dissolve* d = MakeDissolve(1, 0, 1);
    d->oneTime = true;
    d->TriggerDissolve();  // a fresh dissolve must run with the default gate
    EXPECT_TRUE(d->isStartDissolveRunning());
    ASSERT_GT(FramesToFinish(), 0);

    d->TriggerDissolve();
    EXPECT_FALSE(d->isStartDissolveRunning());
    // A start that had slipped past the gate would write 0 in this frame, so the amount staying at
    // 1 shows that nothing ran.
    Tick();
    EXPECT_FLOAT_EQ(Amount(d), 1.0f);

    // Reset does two things here: it puts the amount back to 0 and opens the one-time gate again.
    d->Reset();
    EXPECT_FLOAT_EQ(Amount(d), 0.0f);
    d->TriggerDissolve();
    EXPECT_TRUE(d->isStartDissolveRunning());
}

TEST_F(DissolveTest, NoMaterialsOrNoPropertyIsSkippedSilently) {
    // Nothing to drive: the trigger is ignored.
    GameObject* g = Make("Empty");
    auto* empty = g->AddComponent<Dissolve>();
    empty->TriggerDissolve();
    EXPECT_FALSE(empty->isStartDissolveRunning());

    // A driven material without the property keeps its own value.
    auto* plain = MaterialLibrary::Add("test/Plain", std::make_unique<Material>("Standard", "Plain"));
    // 0.3 is neither the start value 0 nor the end value 1, so any write to this material would
    // show.
    plain->SetFloat(kAmount, 0.3f);
    GameObject* h = Make("Mixed");
    h->SetActive(false);
    auto* d = h->AddComponent<Dissolve>();
    d->dissolveControllerInstantiateMaterial = false;
    d->oneTime = false;
    // The material without the property comes first, to show that skipping it does not stop the
    // ones after it. Both get a copy, so the indexes still match this list.
    d->useMaterials = {MaterialRef("test/Plain"), MaterialRef("test/Dissolve")};
    h->SetActive(true);
    ASSERT_EQ(d->InstanceMaterials().size(), 2u);
    d->TriggerDissolve(0.1f, 0.5f, 1);
    Tick(20);
    EXPECT_FLOAT_EQ(Amount(d, 0), 0.3f);
    EXPECT_FLOAT_EQ(Amount(d, 1), 1.0f);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(DissolveTest, ZeroDurationFinishesWithoutBadValues) {
    Dissolve* d = MakeDissolve(0, 0, 1);
    d->TriggerDissolve();
    // Same path as a start at one: the first update writes the end value and the second finishes.
    // A division by the zero time would show up as a wrong amount below.
    EXPECT_EQ(FramesToFinish(10), 2);
    EXPECT_FLOAT_EQ(Amount(d), 1.0f);
}

TEST_F(DissolveTest, TakesRendererOrUiMaterialsAndFreesThemWhenDestroyed) {
    // The first renderer below it: that renderer's own copies.
    GameObject* g = Make("Model");
    g->SetActive(false);
    auto* r = Make("Mesh", g)->AddComponent<MeshRenderer>();
    r->SetSharedMaterial(dissolveAsset);
    auto* d = g->AddComponent<Dissolve>();
    d->dissolveControllerInstantiateMaterial = false;
    g->SetActive(true);
    ASSERT_EQ(d->InstanceMaterials().size(), 1u);
    Material* copy = d->InstanceMaterials()[0].Get();
    EXPECT_NE(copy, dissolveAsset);
    EXPECT_TRUE(r->OwnsMaterial(copy));
    EXPECT_FLOAT_EQ(copy->GetFloat(kAmount), 0.0f);
    // A Ref turns false once its object is gone, whereas the raw pointer must not be used after
    // the destruction.
    Ref<Material> held(copy);
    // DestroyImmediate acts at once, so the copy can be checked without running a frame.
    Engine::DestroyImmediate(d);
    EXPECT_FALSE(held);
    EXPECT_EQ(r->ownedMaterialCount(), 0);

    // A UI element: a copy of the image's material, given to the image.
    GameObject* ui = Make("Bar");
    ui->SetActive(false);
    auto* img = Make("Fill", ui)->AddComponent<Image>();
    img->SetMaterial(dissolveAsset);
    auto* du = ui->AddComponent<Dissolve>();
    du->dissolveControllerInstantiateMaterial = false;
    du->m_IsUIElement = true;
    ui->SetActive(true);
    ASSERT_EQ(du->InstanceMaterials().size(), 1u);
    EXPECT_EQ(img->material(), du->InstanceMaterials()[0].Get());
    EXPECT_NE(img->material(), dissolveAsset);
    Engine::DestroyImmediate(du);
    // The image ends up with no material; the asset it was first given does not come back.
    EXPECT_EQ(img->material(), nullptr);
}

// ------------------------------------------------------------ controller

TEST_F(DissolveTest, EachZombieGetsItsOwnDissolveCopiesMadeOnce) {
    Zombie a = MakeZombie("A");
    Zombie b = MakeZombie("B");
    const RendererMaterials& ra = a.controller->rendererMats[0];
    const RendererMaterials& rb = b.controller->rendererMats[0];
    ASSERT_EQ(ra.dissolveMatsInstances.size(), 1u);
    Material* ia = ra.dissolveMatsInstances[0].Get();
    Material* ib = rb.dissolveMatsInstances[0].Get();
    ASSERT_NE(ia, nullptr);
    EXPECT_NE(ia, dissolveAsset);
    EXPECT_NE(ia, ib);
    EXPECT_EQ(ia->shader(), dissolveAsset->shader());
    EXPECT_FLOAT_EQ(ia->GetFloat(kAmount), 0.0f);
    ASSERT_EQ(a.dissolve->InstanceMaterials().size(), 1u);
    // The controller's row and the dissolve share one object. Amounts written by the dissolve
    // therefore appear on the renderer once the controller has swapped it in.
    EXPECT_EQ(a.dissolve->InstanceMaterials()[0].Get(), ia);
    // Making the copies does not swap them: until death the renderer keeps the body look.
    EXPECT_EQ(a.renderer->sharedMaterial(), body);
    EXPECT_EQ(a.controller->rendererMatsCount(), 1);
    EXPECT_EQ(a.dissolve->InstantiateMaterial(dissolveAsset), nullptr);  // finalized
}

TEST_F(DissolveTest, DeathSwapsToTheCopiesAfterARandomDelayThenDissolves) {
    Zombie a = MakeZombie("A");
    Zombie b = MakeZombie("B");
    a.controller->StartDissolve();
    b.controller->StartDissolve();
    EXPECT_NE(a.controller->dissolveCountdownTimer(), b.controller->dissolveCountdownTimer());
    int swapA = -1, swapB = -1;
    // The delay is at most 1 s, or 60 frames, so 62 frames are enough for both swaps. Only the
    // first frame with a changed material is stored.
    for (int f = 1; f <= 62; ++f) {
        Tick();
        if (swapA < 0 && a.renderer->sharedMaterial() != body) swapA = f;
        if (swapB < 0 && b.renderer->sharedMaterial() != body) swapB = f;
    }
    ASSERT_GT(swapA, 0);
    ASSERT_GT(swapB, 0);
    EXPECT_NE(swapA, swapB);
    EXPECT_EQ(a.renderer->sharedMaterial(), a.controller->rendererMats[0].dissolveMatsInstances[0].Get());
    Tick(250);  // 4 s of dissolve
    EXPECT_FLOAT_EQ(a.renderer->sharedMaterial()->GetFloat(kAmount), 1.0f);
    EXPECT_FALSE(a.dissolve->isDissolveRunning());

    // The next life starts from the normal look and dissolves again.
    a.root->SetActive(false);
    // Off and on again stands for a trip through the pool; the Reset after it restores the body
    // material and the amount.
    a.root->SetActive(true);
    a.controller->Reset();
    EXPECT_EQ(a.renderer->sharedMaterial(), body);
    EXPECT_FLOAT_EQ(a.controller->rendererMats[0].dissolveMatsInstances[0]->GetFloat(kAmount), 0.0f);
    a.controller->StartDissolve();
    Tick(320);  // up to 1 s of delay and 4 s of dissolve
    EXPECT_FLOAT_EQ(a.renderer->sharedMaterial()->GetFloat(kAmount), 1.0f);
}

TEST_F(DissolveTest, PoolReturnDuringTheDelayKeepsTheNormalLook) {
    Zombie z = MakeZombie();
    z.controller->StartDissolve();
    z.root->SetActive(false);
    // 90 frames outlast the longest delay of 60, so a timer still running on the inactive zombie
    // would have fired by now.
    Tick(90);
    z.root->SetActive(true);
    z.controller->Reset();
    // A second wait after the hand-out catches a delay that was merely paused and then carried on.
    Tick(90);
    EXPECT_EQ(z.renderer->sharedMaterial(), body);
    EXPECT_FALSE(z.dissolve->isStartDissolveRunning());
    EXPECT_FALSE(z.dissolve->isDissolveRunning());
    EXPECT_FALSE(z.controller->isDissolveTimerEnabled());
}

TEST_F(DissolveTest, ResetStopsAPendingSwap) {
    Zombie z = MakeZombie();
    z.controller->StartDissolve();
    // The zombie stays active here, so Reset alone has to cancel the countdown.
    z.controller->Reset();
    Tick(90);
    EXPECT_EQ(z.renderer->sharedMaterial(), body);
}

TEST_F(DissolveTest, ControllerWithoutDissolveReportsAndDoesNotCrash) {
    GameObject* g = Make("Broken");
    g->SetActive(false);
    auto* r = g->AddComponent<MeshRenderer>();
    r->SetSharedMaterial(body);
    auto* c = g->AddComponent<DissolveController>();
    RendererMaterials row;
    row.renderer = r;
    row.dissolveMats = {MaterialRef("test/Dissolve")};
    c->rendererMats.push_back(row);
    g->SetActive(true);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "DissolveController on \"Broken\": no Dissolve"));
    // No originals named: the renderer's own materials are the normal look.
    ASSERT_EQ(c->rendererMats[0].originalMatsLoaded.size(), 1u);
    EXPECT_EQ(c->rendererMats[0].originalMatsLoaded[0].Get(), body);
    c->StartDissolve();
    // 70 frames go past the longest delay, so the swap step also runs without a Dissolve. Getting
    // through it and the Reset without a crash is the check.
    Tick(70);
    c->Reset();
}

}  // namespace
