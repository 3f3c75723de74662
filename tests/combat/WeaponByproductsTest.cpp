// Spent shells, bullet marks and impact choice, the ray-source registry, the
// hit cache, the collision plane and the dissolve smoke of the older facade.
#include "CombatFxFixture.h"

#include "combat/EffectsManager.h"
#include "combat/HitCache.h"
#include "combat/PlaceCollisionPlane.h"
#include "combat/RaycastSystem.h"
#include "combat/ShellEjection.h"
#include "combat/TargetController.h"
#include "combat/WeaponBehavior.h"
#include "combat/WeaponEffects.h"
#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/StartupHooks.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/pool/PoolManager.h"
#include "framework/MessageSystem.h"
#include <set>

using engine::GameObject;
using engine::LogLevel;
using engine::Vec3;

namespace {

// The project's own assets folder, taken before any test points elsewhere.
const std::string kProjectAssets = engine::Assets::Root();

// The comparison is strict, and the default tolerance suits values that are only copied. Callers
// pass a wider one where rotation, scale or large distances add rounding.
bool Near(const Vec3& a, const Vec3& b, float eps = 1e-4f) { return glm::length(a - b) < eps; }

// Shared base for the shell, weapon effects and service tests. It adds only a way to register
// sounds to what the combat fixture provides.
class ByproductsTest : public CombatFxTest {
protected:
    // Registers a group holding a single clip, so a group called shell_a plays shell_a_01. Tests
    // list the group's name, not the clip's, and register it before the first contact that should
    // sound.
    void AddSound(const std::string& name) {
        engine::Audio::System().AddGroup({name, {{name + "_01", 0.2f}}, 1.0f, "game"});
    }
};

// ------------------------------------------------------------------ shells

TEST_F(ByproductsTest, ShellSoundPlaysOnceOnlyForASoundingLayer) {
    AddSound("shell_a");
    struct Case {
        bool state;
        std::vector<std::string> sounds;
        engine::LayerMask mask;
        int layer;
        bool plays;
    };
    // The mask is tested by bit. Layer 8 matches 1 << 8, layer 9 does not, and layer 33 comes down
    // to 33 - 32 = 1 and so matches 1 << 1.
    const std::vector<Case> cases{
        {true, {"shell_a"}, 1 << 8, 8, true},
        {false, {"shell_a"}, 1 << 8, 8, false},  // already sounded
        {true, {}, 1 << 8, 8, false},            // no sounds
        {true, {"shell_a"}, 1 << 8, 9, false},   // another layer
        {true, {"shell_a"}, 1 << 1, 33, true},   // layers wrap at 32
    };
    for (const Case& c : cases) {
        // Without this, the sound started by the first case would still be playing and be counted
        // in the silent cases after it.
        engine::Audio::System().StopAll();
        // The call clears the flag through a reference, so each case works on a copy and keeps its
        // starting value for the check below.
        bool state = c.state;
        ShellEjection::PlayShellCollisionSound(state, c.sounds, c.mask, c.layer);
        EXPECT_EQ(engine::Audio::System().playingCount(), c.plays ? 1 : 0) << "layer " << c.layer;
        // The flag is used up only by a sound that really plays. The case with no sounds starts
        // true and must stay true, while the already sounded case starts false and stays false.
        EXPECT_EQ(state, c.state && !c.plays) << "layer " << c.layer;
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Holds the parts of one ejected shell. The pointers are plain and own nothing, so they are good
// only until a test destroys the objects, and a further Eject overwrites them.
class ShellTest : public ByproductsTest {
protected:
    WeaponBehavior* weapon = nullptr;
    GameObject* body = nullptr;
    GameObject* twin = nullptr;
    ShellEjection* shell = nullptr;
    engine::Rigidbody* rb = nullptr;

    // A shell body and its twin under the weapon, handed over the way the
    // ejecting weapon does it.
    void Eject(float ageLimit = 5) {
        GameObject* gun = Make("Gun");
        // The gun stays inactive until every reference is in place, since its children would
        // otherwise come alive with a shell that has no weapon, rigidbody or twin yet.
        gun->SetActive(false);
        weapon = gun->AddComponent<WeaponBehavior>();
        weapon->shellRotateUp = 0.25f;
        weapon->shellRotateSide = 0.25f;
        // The weapon keeps whole seconds, so a fraction is cut off: 0.2 would become 0. A test
        // that needs a finer time sets shellRemovalTime itself after the first frame.
        weapon->shellDuration = static_cast<int>(ageLimit);
        body = Make("ShellRB", gun);
        body->transform().SetPosition(Vec3(0, 2, 0));
        body->AddComponent<engine::BoxCollider>()->SetSize(Vec3(0.02f));
        rb = body->AddComponent<engine::Rigidbody>();
        // Without gravity the body stays near (0, 2, 0), where the twin also starts, so movement
        // seen in a test comes from the shell code or from the test.
        rb->SetUseGravity(false);
        shell = body->AddComponent<ShellEjection>();
        twin = Make("ShellMesh", gun);
        twin->transform().SetPosition(Vec3(0, 2, 0));
        // The weapon goes in through InitReference, while the body, the twin and the gun are plain
        // fields that must be filled before the gun is activated below.
        shell->InitReference(weapon);
        shell->RigidbodyComponent = rb;
        shell->lerpShell = &twin->transform();
        shell->gunObj = gun;
        gun->SetActive(true);
    }
};

TEST_F(ShellTest, FirstFrameTakesTheWeaponsSpinAndLifetimeAndDetachesAtOnce) {
    Eject();
    Tick();
    // The weapon's spin is divided by the fixed step times 100. With a fixed step of 0.02 the
    // divisor would be 2 and a spin of 0.25 would become 0.125.
    const float step = engine::Time::fixedDeltaTime() * 100;
    // Only the size of the upward spin is checked, so either direction passes. The sideways spin
    // must keep its sign.
    EXPECT_FLOAT_EQ(std::abs(shell->shellRotateUp), 0.25f / step);
    EXPECT_FLOAT_EQ(shell->shellRotateSide, 0.25f / step);
    EXPECT_EQ(shell->shellDuration, 5);
    EXPECT_FLOAT_EQ(shell->shellRemovalTime, shell->startTime + 5);
    EXPECT_FLOAT_EQ(shell->rotateAmt, 0.1f);
    EXPECT_FLOAT_EQ(rb->maxAngularVelocity(), 100);
    EXPECT_TRUE(shell->soundState);
    EXPECT_FALSE(shell->parentState);
    EXPECT_EQ(body->transform().parent(), nullptr) << "let go of the weapon in the first pass";
    EXPECT_EQ(twin->transform().parent(), nullptr);
    // Torque shows up as angular velocity only once physics has stepped, hence the extra frames
    // before the spin is read.
    Tick(2);
    EXPECT_GT(glm::length(rb->angularVelocity()), 0.01f) << "the torques spin it";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(ShellTest, GoesBackAtTheFirstCheckAfterItsDurationTwinIncluded) {
    Eject(1);
    Tick();
    EXPECT_TRUE(body->activeSelf());
    // Due between two checks: it goes at the next one, half a second after the first.
    const float t0 = shell->startTime;
    // This has to follow the first frame, which works out the removal time from the weapon's
    // duration and would overwrite a value set earlier.
    shell->shellRemovalTime = t0 + 0.2f;
    float goneAt = -1;
    // The frame limit ends the loop if the shell never goes. goneAt then stays at -1 and the
    // assertion after the loop fails instead of the test hanging.
    for (int f = 0; f < 180 && goneAt < 0; ++f) {
        Tick();
        if (!body->activeSelf()) goneAt = engine::Time::time();
    }
    ASSERT_GT(goneAt, 0);
    EXPECT_GE(goneAt, t0 + 0.5f - 1e-4f);
    // The upper bound leaves two frames of room because a check can only run on a frame, which may
    // fall a little after the half second.
    EXPECT_LE(goneAt, t0 + 0.5f + 2 * kFrame) << "checked every half second";
    // The twin left the weapon in the first frame and has no parent, so switching off the body
    // alone would leave it visible. The shell must put it away explicitly.
    EXPECT_FALSE(twin->activeSelf());
    EXPECT_TRUE(rb->isKinematic());
    EXPECT_FALSE(rb->detectCollisions());

    // Handed out again: collisions on, a new first frame, a new lifetime.
    body->SetActive(true);
    twin->SetActive(true);
    // These are read before any further frame, so activation itself must undo the parked state.
    // Waiting for the next update would be too late.
    EXPECT_FALSE(rb->isKinematic());
    EXPECT_TRUE(rb->detectCollisions());
    Tick();
    // The old removal time was t0 + 0.2, which lies before goneAt, so this passes only if the new
    // first frame computed a fresh one.
    EXPECT_GT(shell->shellRemovalTime, goneAt);
    EXPECT_TRUE(body->activeSelf());
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(ShellTest, TwinFollowsTheBodyAndNeverOvershootsAtLowFrameRates) {
    struct Case {
        float dt;
        float factor;
    };
    // The factor is 64 times the frame time, held at 1. At 1/120 s it is about 0.533, at 1/64 s
    // exactly 1, and at 1/30 s and 0.1 s the raw 2.13 and 6.4 are cut to 1.
    for (Case c : {Case{1.0f / 120, 64.0f / 120}, Case{1.0f / 64, 1}, Case{1.0f / 30, 1}, Case{0.1f, 1}}) {
        Eject();
        // A kinematic body ignores the ejection torques, so the first frame leaves it in place and
        // the twin's starting point is known exactly.
        rb->SetKinematic(true);
        Tick(1, c.dt);  // first frame: the twin starts on the body
        ASSERT_TRUE(Near(twin->transform().position(), Vec3(0, 2, 0))) << "dt " << c.dt;
        // Set again after the first frame, so the body is certain to hold the pose given to it by
        // hand below.
        rb->SetKinematic(true);
        body->transform().SetPosition(Vec3(1, 2, 0));
        body->transform().SetRotation(engine::math::AngleAxis(90, engine::kUp));
        // Taken before the frame that turns the twin, because the expected rotation is blended
        // from this start with the same factor as the position.
        const engine::Quat from = twin->transform().rotation();
        Tick(1, c.dt);
        const Vec3 bodyPos = body->transform().position();
        // The twin should cover that share of the way from its old place to the body. With the
        // body at x = 1 and a frame of 1/120 s, it ends near x = 0.533.
        const Vec3 want = Vec3(0, 2, 0) + (bodyPos - Vec3(0, 2, 0)) * c.factor;
        EXPECT_TRUE(Near(twin->transform().position(), want, 1e-3f))
            << "dt " << c.dt << ": at " << twin->transform().position().x << ", want " << want.x;
        EXPECT_LE(glm::length(twin->transform().position() - Vec3(0, 2, 0)), glm::length(bodyPos - Vec3(0, 2, 0)) + 1e-4f)
            << "dt " << c.dt << ": past the body";
        const engine::Quat wantRot = engine::math::Lerp(from, body->transform().rotation(), c.factor);
        EXPECT_LT(engine::math::Angle(twin->transform().rotation(), wantRot), 0.5f) << "dt " << c.dt;
        // The body and twin no longer hang under the gun after their first frame, so each is
        // destroyed by itself. The frame that follows completes the removal before the next case
        // builds a new set.
        engine::Engine::Destroy(&weapon->gameObject());
        engine::Engine::Destroy(body);
        engine::Engine::Destroy(twin);
        Tick();
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(ShellTest, ContactSoundsOnceOnASoundingLayer) {
    AddSound("shell_b");
    Eject();
    shell->shellSounds = {"shell_b"};
    shell->collisionPlaySoundLayer = 1 << 8;
    Tick();
    engine::Collision other;
    other.layer = 3;
    // The callback is called directly with a made-up contact, so no physics is involved. Layer 3
    // is outside the mask and must not use up the one sound.
    shell->OnCollisionEnter(other);
    EXPECT_TRUE(shell->soundState);
    other.layer = 8;
    shell->OnCollisionEnter(other);
    // The second contact on the right layer finds the flag already cleared, which is why the
    // playing count below stays at 1.
    shell->OnCollisionEnter(other);
    EXPECT_FALSE(shell->soundState);
    EXPECT_EQ(engine::Audio::System().playingCount(), 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(ShellTest, WithoutItsWeaponTheShellKeepsItsOwnValues) {
    Eject();
    // Differs from the weapon's 5 seconds, so the removal time shows which of the two durations
    // was used.
    shell->shellDuration = 2;
    // Both parts are detached first, keeping their world positions, because destroying the gun
    // would take its children with it.
    body->transform().SetParent(nullptr, true);
    twin->transform().SetParent(nullptr, true);
    engine::Engine::DestroyImmediate(&weapon->gameObject());  // the weapon goes before the shell's first frame
    Tick();
    EXPECT_EQ(shell->weapon(), nullptr);
    EXPECT_FLOAT_EQ(shell->shellRemovalTime, shell->startTime + 2);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// ------------------------------------------------------------ weapon effects

class WeaponEffectsTest : public ByproductsTest {
protected:
    WeaponEffects* fx = nullptr;

    void SetUp() override {
        // The mark's scale of 0.5 is the base for the size checks further down. It is the one
        // template written to disk here; the impact templates are only compared by path.
        Write("templates/Mark.json", R"({"name": "Mark", "transform": {"scale": [0.5, 0.5, 0.5]}, "components": []})");
        fx = Make("WeaponEffects")->AddComponent<WeaponEffects>();
        fx->dirtImpact = "templates/DirtImpact.json";
        fx->metalImpact = "templates/MetalImpact.json";
        fx->woodImpact = "templates/WoodImpact.json";
        fx->waterImpact = "templates/WaterImpact.json";
        fx->glassImpact = "templates/GlassImpact.json";
        fx->fleshImpact = "templates/FleshImpact.json";
        fx->stoneImpact = "templates/StoneImpact.json";
        fx->defaultImpactSounds = {{"default", 0.1f}};
        // Metal has two clips, so its test accepts either. The other lists hold one clip each with
        // a distinct name, which makes a wrong choice visible.
        fx->metalImpactSounds = {{"metal1", 0.1f}, {"metal2", 0.1f}};
        fx->woodImpactSounds = {{"wood", 0.1f}};
        fx->waterImpactSounds = {{"water", 0.1f}};
        fx->glassImpactSounds = {{"glass", 0.1f}};
        fx->fleshImpactSounds = {{"flesh", 0.1f}};
        fx->stoneImpactSounds = {{"stone", 0.1f}};
        // Flesh and water get no marks, matching the surfaces that are expected to stay clean.
        for (auto* marks : {&fx->dirtMarks, &fx->metalMarks, &fx->woodMarks, &fx->glassMarks, &fx->stoneMarks})
            *marks = {"templates/Mark.json"};
    }

    GameObject* Surface(const std::string& tag, int layer = 0, Vec3 scale = Vec3(1)) {
        GameObject* g = Make("Surface");
        g->SetTag(tag);
        g->SetLayer(layer);
        g->transform().SetLocalScale(scale);
        g->AddComponent<engine::BoxCollider>();
        return g;
    }
    // Builds a hit by hand instead of casting a ray, so the point and normal need not lie on the
    // collider. By default the hit is half a unit above the origin and faces up.
    static engine::RaycastHit HitOn(GameObject* g, Vec3 point = Vec3(0, 0.5f, 0), Vec3 normal = Vec3(0, 1, 0)) {
        engine::RaycastHit hit;
        hit.SetCollider(g->GetComponent<engine::Collider>());
        hit.point = point;
        hit.normal = normal;
        return hit;
    }
    // Expects the chain surface, holder, mark and returns the mark. A holder that does not have
    // exactly one child counts as no mark, so callers also check the surface's child count to
    // catch leftovers.
    static GameObject* MarkOf(GameObject* surface) {
        for (engine::Transform* c : surface->transform().children())
            if (c->gameObject().name() == "BulletMarkHolder" && c->childCount() == 1) return &c->GetChild(0)->gameObject();
        return nullptr;
    }
};

TEST_F(WeaponEffectsTest, ImpactChoiceByTag) {
    struct Case {
        std::string tag;
        std::string impact;
        std::set<std::string> sounds;
    };
    const std::vector<Case> cases{
        {"Stone", "templates/StoneImpact.json", {"stone"}},   {"Flesh", "templates/FleshImpact.json", {"flesh"}},
        {"Dirt", "templates/DirtImpact.json", {"default"}},   {"Glass", "templates/GlassImpact.json", {"glass"}},
        {"Wood", "templates/WoodImpact.json", {"wood"}},      {"Metal", "templates/MetalImpact.json", {"metal1", "metal2"}},
        {"Water", "templates/WaterImpact.json", {"water"}},   {"Untagged", "templates/DirtImpact.json", {"default"}},
    };
    for (const Case& c : cases) {
        GameObject* s = Surface(c.tag);
        // Cleared for each case, so the 1 expected below must have been written by this very call.
        fx->hitVolumeAmt = 0;
        fx->ImpactEffects(HitOn(s), false);
        EXPECT_EQ(fx->impactObj.path, c.impact) << c.tag;
        // Stops the test here if no sound was chosen, since the next lines read through the
        // pointer.
        ASSERT_NE(fx->hitSound, nullptr) << c.tag;
        EXPECT_TRUE(c.sounds.count(fx->hitSound->name)) << c.tag << " chose " << fx->hitSound->name;
        EXPECT_FLOAT_EQ(fx->hitVolumeAmt, 1) << c.tag;
    }
    // A sound array whose first clip is unset (or that is empty) keeps the last choice.
    fx->woodImpactSounds = {{"", 0}, {"wood2", 0.1f}};
    fx->glassImpactSounds.clear();
    // The last case above was Untagged, so this is the default clip. Neither of the lists altered
    // here is the one it came from.
    const engine::AudioClip* before = fx->hitSound;
    fx->ImpactEffects(HitOn(Surface("Wood")), false);
    fx->ImpactEffects(HitOn(Surface("Glass")), false);
    EXPECT_EQ(fx->hitSound, before);
    // The impact template is chosen independently of the sound: it moves on to glass although no
    // new clip was picked.
    EXPECT_EQ(fx->impactObj.path, "templates/GlassImpact.json");
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponEffectsTest, SurfacesThatTakeNoMark) {
    struct Case {
        std::string tag;
        int layer;
        bool marked;
    };
    // Metal and Untagged appear on both layers to show that layer 9 alone is enough to refuse a
    // mark. The tags after them refuse it on the ordinary layer.
    for (Case c : {Case{"Untagged", 0, true}, Case{"Metal", 0, true}, Case{"Stone", 0, true}, Case{"Untagged", 9, false},
                   Case{"Metal", 9, false}, Case{"NoHitMark", 0, false}, Case{"PickUp", 0, false},
                   Case{"Flesh", 0, false}, Case{"Water", 0, false}}) {
        GameObject* s = Surface(c.tag, c.layer);
        fx->BulletMarks(HitOn(s));
        EXPECT_EQ(MarkOf(s) != nullptr, c.marked) << c.tag << " on layer " << c.layer;
        // A refused surface must not even keep an empty holder, and a marked one gets exactly one.
        EXPECT_EQ(s->transform().childCount(), c.marked ? 1 : 0) << c.tag << " on layer " << c.layer;
    }
    // No collider, or an empty mark list: nothing.
    fx->BulletMarks(engine::RaycastHit{});
    GameObject* glass = Surface("Glass");
    fx->glassMarks.clear();
    fx->BulletMarks(HitOn(glass));
    EXPECT_EQ(glass->transform().childCount(), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponEffectsTest, MarkSitsOnTheSurfaceFollowsItAndKeepsItsShapeUnderScale) {
    // The second scale differs on every axis, so a holder that cancels only some axes, or cancels
    // them in the wrong order, is noticed.
    for (Vec3 scale : {Vec3(1), Vec3(2, 4, 0.5f)}) {
        GameObject* s = Surface("Untagged", 0, scale);
        s->transform().SetRotation(engine::math::AngleAxis(30, engine::kUp));
        const Vec3 point(0.2f, 0.5f, 0.1f), normal(0, 0, 1);
        fx->BulletMarks(HitOn(s, point, normal));
        GameObject* mark = MarkOf(s);
        ASSERT_NE(mark, nullptr);
        engine::Transform& m = mark->transform();
        // The mark is lifted 0.025 along the normal. Here (0.2, 0.5, 0.1) with a normal of +Z
        // gives (0.2, 0.5, 0.125).
        EXPECT_TRUE(Near(m.position(), point + normal * 0.025f, 1e-3f)) << "scale x " << scale.x;
        EXPECT_LT(engine::math::Angle(m.up(), normal), 0.1f) << "faces out along the normal";
        // Local scale (0.5 + r, 0.5, 0.5 + r) with r in [-0.25, 0.25], and
        // the surface's own scale cancelled by the holder.
        const Vec3 ls = m.localScale();
        EXPECT_FLOAT_EQ(ls.y, 0.5f);
        // One random amount serves both flat axes, so the mark stays square. With r = 0.1 the
        // scale is (0.6, 0.5, 0.6).
        EXPECT_FLOAT_EQ(ls.x, ls.z);
        EXPECT_GE(ls.x, 0.25f - 1e-4f);
        EXPECT_LE(ls.x, 0.75f + 1e-4f);
        // World and local scale agree only if surface and holder multiply to one. For (2, 4, 0.5)
        // the holder has to be (0.5, 0.25, 2).
        EXPECT_TRUE(Near(m.lossyScale(), ls, 1e-3f)) << "scale x " << scale.x;
        const Vec3 before = m.position();
        s->transform().SetPosition(s->transform().position() + Vec3(0, 3, 0));
        EXPECT_TRUE(Near(m.position(), before + Vec3(0, 3, 0), 1e-3f)) << "it follows the surface";
    }
    // A flat axis cannot be cancelled: the mark is left flat along it, with
    // finite values everywhere.
    GameObject* flat = Surface("Untagged", 0, Vec3(3, 0, 1));
    fx->BulletMarks(HitOn(flat, Vec3(0.2f, 0, 0.1f)));
    GameObject* mark = MarkOf(flat);
    ASSERT_NE(mark, nullptr);
    const engine::Transform& holder = *mark->transform().parent();
    // The zero axis gets 1 in place of 1 / 0. An infinite scale multiplied by zero would put NaN
    // into the world matrix, which the loop below looks for.
    EXPECT_TRUE(Near(holder.localScale(), Vec3(1.0f / 3, 1, 1)));
    const engine::Mat4& w = mark->transform().localToWorldMatrix();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isfinite(w[c][r]));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WeaponEffectsTest, MarkLastsThirtySecondsOrGoesWithItsSurface) {
    GameObject* wall = Surface("Untagged");
    GameObject* crate = Surface("Untagged");
    fx->BulletMarks(HitOn(wall));
    fx->BulletMarks(HitOn(crate));
    // A Ref turns false once its object is destroyed, so it can be tested later, where a plain
    // pointer would dangle.
    engine::Ref<GameObject> wallMark = MarkOf(wall);
    engine::Ref<GameObject> crateMark = MarkOf(crate);
    ASSERT_TRUE(wallMark && crateMark);
    // At 60 frames per second the waits add up to 1 s, then 29 s with the wall's mark still there,
    // then 1802 frames or about 30.03 s, just past its lifetime.
    Tick(60);
    engine::Engine::Destroy(crate);  // gone before the mark's time is up
    Tick(60 * 28);
    EXPECT_FALSE(crateMark);
    EXPECT_TRUE(wallMark);
    Tick(62);
    EXPECT_FALSE(wallMark) << "30 s of game time";
    // The holder has to go together with the mark, or old hits would pile up empty children on the
    // wall.
    EXPECT_EQ(wall->transform().childCount(), 0);
    // A hit whose collider went since the cast marks nothing.
    GameObject* gone = Surface("Untagged");
    engine::RaycastHit late = HitOn(gone);
    // Destroyed at once, not at the end of the frame, so the hit already refers to a missing
    // collider when it is used. The impact then falls back to dirt.
    engine::Engine::DestroyImmediate(gone);
    fx->BulletMarks(late);
    fx->ImpactEffects(late, false);
    EXPECT_EQ(fx->impactObj.path, "templates/DirtImpact.json");
    Tick();
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// ------------------------------------------------------------- the services

TEST_F(ByproductsTest, RaycastRegistryIsFoundOrMadeKeepsSourcesAndDropsAllOfOne) {
    // Written before the first Instance call, which creates the registry and reads its settings. A
    // rate of 25 differs from the bundled 20, so the interval of 0.04 must come from this file.
    Write("resources/RaycastSystemSetting.json", R"({"type": "RaycastSystemSetting", "fields": {"fps": 25}})");
    RaycastSystem* rs = RaycastSystem::Instance();
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->gameObject().name(), "[RaycastSystem]");
    EXPECT_EQ(RaycastSystem::Instance(), rs);
    EXPECT_FLOAT_EQ(rs->interval, 1.0f / 25);
    EXPECT_FLOAT_EQ(rs->timer, 0);

    GameObject* a = Make("SourceA");
    GameObject* b = Make("SourceB");
    TrackRaycasterData ta;
    ta.raycaster = &a->transform();
    ta.range = 10;
    TrackRaycasterData tb;
    tb.raycaster = &b->transform();
    Quorvel::MessageSystem<TrackRaycasterData>::SendMessage(ta);
    Quorvel::MessageSystem<TrackRaycasterData>::SendMessage(tb);
    // The registry does not filter repeats: sending the same source twice gives two records. One
    // untrack message then removes both and leaves only the other source.
    Quorvel::MessageSystem<TrackRaycasterData>::SendMessage(ta);
    ASSERT_EQ(rs->raycasterDataList.size(), 3u);
    UntrackRaycasterData ua;
    ua.raycaster = &a->transform();
    Quorvel::MessageSystem<UntrackRaycasterData>::SendMessage(ua);
    ASSERT_EQ(rs->raycasterDataList.size(), 1u) << "duplicates go too";
    EXPECT_EQ(rs->raycasterDataList.front().raycaster.Get(), &b->transform());

    // A second registry in a scene removes itself; the first stays.
    // Held by a Ref: the removed object is freed at the end of the frame.
    engine::Ref<GameObject> dup = Make("Dup");
    // The newcomer must remove its whole object and leave the existing instance in charge. The
    // list then grows from 1 to 2 with the next message.
    dup->AddComponent<RaycastSystem>();
    Tick();
    EXPECT_FALSE(dup);
    EXPECT_EQ(RaycastSystem::Instance(), rs);
    Quorvel::MessageSystem<TrackRaycasterData>::SendMessage(ta);
    EXPECT_EQ(rs->raycasterDataList.size(), 2u) << "the removed one did not take the record";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(ByproductsTest, RaycastRegistryWithoutItsSettingsSaysSoAndStillKeepsSources) {
    // No settings file is written in this test, so creating the registry logs one error and leaves
    // the setting null, yet it must still listen for sources.
    RaycastSystem* rs = RaycastSystem::Instance();
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains("RaycastSystemSetting not found in Resources folder"));
    EXPECT_EQ(rs->setting, nullptr);
    TrackRaycasterData t;
    t.raycaster = &Make("Source")->transform();
    Quorvel::MessageSystem<TrackRaycasterData>::SendMessage(t);
    EXPECT_EQ(rs->raycasterDataList.size(), 1u);
}

TEST_F(ByproductsTest, BundledRaycastSettingsGiveTwentyPerSecond) {
    // The asset as shipped, read from the project's own resources.
    std::ifstream in(kProjectAssets + "/resources/RaycastSystemSetting.json");
    ASSERT_TRUE(in.good());
    // The file is copied because the registry reads from the folder the test uses, while the
    // original is opened through the root saved at start-up.
    Write("resources/RaycastSystemSetting.json", std::string(std::istreambuf_iterator<char>(in), {}));
    EXPECT_FLOAT_EQ(RaycastSystem::Instance()->interval, 1.0f / 20);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(ByproductsTest, EveryStartUpHookIsRegisteredInItsGroup) {
    using G = engine::StartupGroup;
    const std::vector<std::pair<G, std::string>> want{
        {G::BeforeSceneLoad, "FastAudioManager.OnGameStart"}, {G::BeforeSceneLoad, "RaycastSystem.OnGameStart"},
        {G::BeforeSceneLoad, "ExplosionSystem.OnGameStart"},  {G::AfterSceneLoad, "FastTag.Preload"},
        {G::AfterSceneLoad, "HitCache.Clear"},                {G::AfterSceneLoad, "GameManager.Preload"},
        {G::AfterSceneLoad, "WeaponPickupSystem.Preload"},    {G::AfterSceneLoad, "DirectDamageHandler.Preload"},
    };
    for (const auto& [group, name] : want) {
        // Counting catches both a missing hook, which gives 0, and one registered twice, which
        // would run twice at start.
        int found = 0;
        for (const auto& e : engine::StartupHooks::All())
            if (e.name == name) {
                ++found;
                EXPECT_EQ(e.group, group) << name;
            }
        EXPECT_EQ(found, 1) << name;
    }
}

TEST_F(ByproductsTest, HitCacheClearHookForgetsBothTransforms) {
    GameObject* g = Make("Hit");
    HitCache::hit_transform = &g->transform();
    HitCache::hit_transform_root = &g->transform();
    // The hook is found by name and run as the engine would run it. If it were not registered, the
    // references would stay set and the checks below would fail.
    for (const auto& e : engine::StartupHooks::All())
        if (e.name == "HitCache.Clear") e.fn();
    EXPECT_FALSE(HitCache::hit_transform);
    EXPECT_FALSE(HitCache::hit_transform_root);
    // Only the cached references are dropped; the object they pointed at must live on.
    EXPECT_TRUE(g->IsAlive());
}

TEST_F(ByproductsTest, RaycastHookMakesTheRegistryBeforeTheFirstScene) {
    Write("resources/RaycastSystemSetting.json", R"({"type": "RaycastSystemSetting", "fields": {"fps": 20}})");
    // FindFirst only looks, while Instance would create the registry and hide a hook that does
    // nothing. The registry must be absent here for the later check to prove anything.
    ASSERT_EQ(engine::Engine::Get().FindFirst<RaycastSystem>(), nullptr);
    for (const auto& e : engine::StartupHooks::All())
        if (e.name == "RaycastSystem.OnGameStart") e.fn();
    RaycastSystem* rs = engine::Engine::Get().FindFirst<RaycastSystem>();
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->gameObject().name(), "[RaycastSystem]");
    EXPECT_TRUE(rs->gameObject().scene() != nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// --------------------------------------------------------- collision plane

TEST_F(ByproductsTest, CollisionPlaneGoesToTheAimHitOrFarAheadAndFacesItsObject) {
    // The controller reference is static and outlives a test, so it is cleared at the start and
    // again at the end to keep one test's aim out of another.
    PlaceCollisionPlane::targetController.Reset();
    GameObject* plane = Make("Plane");
    GameObject* holder = Make("PlaneHolder");
    // Placement happens on activation, so the holder stays off until its pose and the plane
    // reference are set.
    holder->SetActive(false);
    holder->transform().SetPosition(Vec3(5, 0, 0));
    holder->transform().SetRotation(engine::math::AngleAxis(90, engine::kUp));  // forward is +X
    auto* pcp = holder->AddComponent<PlaceCollisionPlane>();
    pcp->planeObj = &plane->transform();
    holder->SetActive(true);
    EXPECT_TRUE(Near(plane->transform().position(), Vec3(0))) << "no aim controller: nothing";

    // The registry logs an error when created without settings, which would break the zero error
    // count at the end if the aim controller brings it into being.
    Write("resources/RaycastSystemSetting.json", R"({"type": "RaycastSystemSetting", "fields": {"fps": 20}})");
    auto* tc = Make("Aim")->AddComponent<TargetController>();
    // Switching off and on runs the placement again, this time with an aim controller to find.
    holder->SetActive(false);
    holder->SetActive(true);
    // The far point is the holder's forward direction times 10000 without its position, so x is
    // 10000 and not 10005. The wider tolerance covers the rotation's rounding, which the distance
    // magnifies.
    EXPECT_TRUE(Near(plane->transform().position(), Vec3(10000, 0, 0), 0.05f)) << "from the world origin";
    EXPECT_LT(engine::math::Angle(plane->transform().forward(), Vec3(-1, 0, 0)), 0.1f) << "looks back at the holder";

    tc->isHit = true;
    tc->hit.point = Vec3(5, 3, 7);
    holder->SetActive(false);
    // The hit has already changed, but the plane stays put until the next activation.
    EXPECT_TRUE(Near(plane->transform().position(), Vec3(10000, 0, 0), 0.05f)) << "deactivation does nothing";
    holder->SetActive(true);
    EXPECT_TRUE(Near(plane->transform().position(), Vec3(5, 3, 7)));
    PlaceCollisionPlane::targetController.Reset();
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// ----------------------------------------------------------- dissolve smoke

class SmokeProbe : public engine::Component, public IDissolveSmoke {
public:
    // The probe keeps only the latest arguments; the counters show whether each call came exactly
    // once.
    const engine::SkinnedMeshRenderer* mesh = nullptr;
    float scale = 0;
    int attaches = 0, activates = 0;
    void AttachParticleToMesh(const engine::SkinnedMeshRenderer* m, float s) override {
        mesh = m;
        scale = s;
        ++attaches;
    }
    void Activate() override { ++activates; }
};

TEST_F(ByproductsTest, DissolveSmokeIsSpawnedFromTheFxPoolSizedAndStarted) {
    auto& pools = engine::PoolManager::Pools();
    pools.Create(EffectsManager::POOL);
    std::vector<GameObject*> made;
    // Replaces how the pool creates objects, so no template file is needed. The function refers to
    // the local list and may only be used while this test runs.
    pools.SetInstantiate([&](const engine::TemplateRef& t, const Vec3& p, const engine::Quat& r, engine::Transform* parent) {
        GameObject* g = engine::GameObject::Create(t.path);
        if (parent) g->transform().SetParent(parent, false);
        // Set after parenting, so that the requested world pose is the one that remains.
        g->transform().SetPositionAndRotation(p, r);
        // The probe sits on a child, so the effects code has to search below the spawned root to
        // find it.
        Make("Smoke", g)->AddComponent<SmokeProbe>();
        made.push_back(g);
        return g;
    });
    auto* em = Make("Effects")->AddComponent<EffectsManager>();
    em->dissolveSmokePrefab = "templates/Smoke.json";
    em->DissolveSmokeFx(Vec3(1, 2, 3), engine::kIdentity, nullptr, 1.5f);
    // Must hold before the first element is read.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(Near(made[0]->transform().position(), Vec3(1, 2, 3)));
    auto* probe = made[0]->GetComponentInChildren<SmokeProbe>(true);
    EXPECT_EQ(probe->attaches, 1);
    EXPECT_FLOAT_EQ(probe->scale, 1.5f);
    EXPECT_EQ(probe->activates, 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);

    em->dissolveSmokePrefab = "";
    // The error count was zero just before this call, so the single error counted next comes from
    // it alone.
    em->DissolveSmokeFx(Vec3(0), engine::kIdentity, nullptr, 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 1) << "no template: said so";
}

}  // namespace
