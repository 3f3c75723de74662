/*
 * Lets a test give orders to a real Enemy and read back what it asked of its controller.
 * MakeZombie puts the Enemy beside a FakeController, and the capability calls that reach the fake
 * are kept as text in its calls list, which Count, Has and Exactly search. What the fake answers,
 * such as IsReachedDestination, comes from fields that the test sets. FakeRootArea leads to a
 * FakeBone, which leads to a rigidbody, so a test can supply a bone body without a full model.
 */
#pragma once
// Small zombies built in code for the enemy tests: a recording kind
// controller with every capability, bone-body stand-ins, and a fixture that
// puts the game's counters back at their start values.
#include "EngineFixture.h"
#include "enemies/ActivateSignal.h"
#include "enemies/Enemy.h"
#include "enemies/EnemyInterfaces.h"
#include "enemies/Tracker.h"
#include "enemies/ZombieParts.h"
#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "framework/Scoring.h"
#include <string>
#include <vector>

namespace enemy_test {

// Records every capability call as a line of text, in order.
class FakeController : public GenericController,
                       public IAttacker,
                       public IMovable,
                       public IInitBaseWalkSpeed,
                       public IInitBaseRunSpeed,
                       public IHurtable,
                       public IActivatable,
                       public IDeath,
                       public IIdleable,
                       public IRigidbodyDeath,
                       public IExplosiveRigidbodyDeath,
                       public ISetSpawnPoseType,
                       public ITargetDestination {
public:
    // Entries are the method name, in some cases followed by a space and a value ("SetAttackSpeed
    // 1.5") or by "@" and the frame number ("Move@12"). Tests clear the list to look only at later
    // calls.
    std::vector<std::string> calls;
    // Set by the test: this is the answer IsReachedDestination gives until it is changed.
    bool reached = false;
    // Destinations are counted here and leave no entry in calls, so Count and Has cannot find
    // them.
    int destinationsSet = 0;
    engine::Vec3 lastDestination{0};
    // What the death push handed over.
    engine::Rigidbody* pushedRb = nullptr;
    engine::Vec3 pushForce{0};
    engine::ForceMode pushMode = engine::ForceMode::Impulse;
    float explosiveForce = 0, explosiveRadius = 0;
    engine::Vec3 explosivePosition{0};
    // Attack-flag handshake seen from the controller's own update.
    std::vector<std::uint64_t> invokeSeenAt;
    // Optional. While it is empty, Update records nothing.
    engine::Ref<Enemy> watch;

    void Reset() override { calls.push_back("Reset"); }
    void SetAttackSpeed(float m) override { calls.push_back("SetAttackSpeed " + Num(m)); }
    void Attack() override { calls.push_back("Attack"); }
    void StopAttacking() override { calls.push_back("StopAttacking"); }
    // The fake never reports an attack as running, even after Attack was called. A test that needs
    // a running attack cannot get it from here.
    bool IsAttacking() override { return false; }
    // The frame number shows when the order arrived. It also means that a test should search for
    // "Move@" as a prefix, since the full text depends on the frame.
    void Move() override { calls.push_back("Move@" + std::to_string(engine::Time::frameCount())); }
    void SetMoveStyle(MoveStyle) override { calls.push_back("SetMoveStyle"); }
    void SetMoveSpeedMultiplier(float m) override { calls.push_back("SetMoveSpeedMultiplier " + Num(m)); }
    void InitBaseWalkSpeed(float v) override { calls.push_back("InitBaseWalkSpeed " + Num(v)); }
    void InitBaseRunSpeed(float v) override { calls.push_back("InitBaseRunSpeed " + Num(v)); }
    void Hurt() override { calls.push_back("Hurt"); }
    void Activate() override { calls.push_back("Activate@" + std::to_string(engine::Time::frameCount())); }
    void OnActivateAnimationExiting() override { calls.push_back("OnActivateAnimationExiting"); }
    void Die() override { calls.push_back("Die"); }
    void Idle() override { calls.push_back("Idle"); }
    void DieWithForce(engine::Rigidbody* rb, const engine::Vec3& force, engine::ForceMode mode) override {
        calls.push_back("DieWithForce");
        // Only the pointer is kept, so it is good for checks only while the rigidbody exists.
        pushedRb = rb;
        pushForce = force;
        pushMode = mode;
    }
    void DieWithExplosiveForce(engine::Rigidbody* rb, float force, const engine::Vec3& pos, float radius) override {
        calls.push_back("DieWithExplosiveForce");
        pushedRb = rb;
        explosiveForce = force;
        explosivePosition = pos;
        explosiveRadius = radius;
    }
    void SetSpawnPoseBlendValue(float v) override { calls.push_back("SetSpawnPoseBlendValue " + Num(v)); }
    void SetDestination(const engine::Vec3& p) override {
        ++destinationsSet;
        lastDestination = p;
    }
    bool IsReachedDestination() override { return reached; }

    // rfind with position 0 can match only at the start, so this counts entries that begin with
    // the prefix. "Die" therefore also counts "DieWithForce"; use Exactly to tell the two apart.
    int Count(const std::string& prefix) const {
        int n = 0;
        for (auto& c : calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    bool Has(const std::string& prefix) const { return Count(prefix) > 0; }
    int Exactly(const std::string& call) const {
        int n = 0;
        for (auto& c : calls) n += c == call ? 1 : 0;
        return n;
    }

protected:
    void Update() override {
        // Notes each frame in which this Update finds the watched Enemy's flag at INVOKE. What it
        // sees depends on whether it runs before or after the Enemy's own update.
        if (Enemy* e = watch.Get())
            if (e->attackCallFlag() == Enemy::FUNCTION_CALL_FLAG::INVOKE) invokeSeenAt.push_back(engine::Time::frameCount());
    }

private:
    static std::string Num(float v) {
        // to_string gives six decimals, so the zeros are cut and then a bare point: 1.5 goes from
        // "1.500000" to "1.5", and 2 from "2.000000" through "2." to "2". The point stops the
        // cutting, so 100 keeps its own zeros.
        std::string s = std::to_string(v);
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }
};

// Stand-in for a bone-following collider object: names its bone's body.
class FakeBone : public engine::Component, public IBoneRigidbodySource {
public:
    engine::Ref<engine::Rigidbody> body;
    // Null when no body was set, which stands for a bone without a rigidbody.
    engine::Rigidbody* BoneRigidbody() const override { return body.Get(); }
};

// Stand-in for the model's root-bone marker.
class FakeRootArea : public engine::Component, public IRootBodyArea {
public:
    engine::Ref<FakeBone> area;
    IBoneRigidbodySource* BodyArea() const override { return area.Get(); }
};

// Handles into the scene that own nothing. They dangle once the object is destroyed.
struct Zombie {
    engine::GameObject* go = nullptr;
    Enemy* enemy = nullptr;
    FakeController* ctl = nullptr;  // null for a zombie without a kind controller
    engine::GameObject* body = nullptr;
    engine::GameObject* head = nullptr;
};

class EnemyTest : public shamble_test::EngineTest {
protected:
    // Scoring is shared by the whole program, so it is reset on both sides: earlier tests cannot
    // affect this one, nor this one later tests.
    EnemyTest() { Scoring::Reset(); }
    ~EnemyTest() override { Scoring::Reset(); }

    // A zombie with hp 100 x 1 (unless `hp` says otherwise), its design
    // values set before it wakes (as a template's would be).
    Zombie MakeZombie(const std::string& name = "zombie", engine::GameObject* parent = nullptr, bool withController = true,
                      float hp = 100) {
        Zombie z;
        z.go = Make(name, parent);
        // Kept inactive until the children are in place too, so the Enemy wakes with its hit
        // points, controller, body and head all present.
        z.go->SetActive(false);
        z.go->AddComponent<Tracker>();
        z.go->AddComponent<ActivateSignal>();
        z.enemy = z.go->AddComponent<Enemy>();
        z.enemy->ddat = EnemyDesignData{7.9f, hp, 1.0f, 1.5f, 2.5f};
        // The fake is added after the Enemy here. A test about who sees the attack flag in which
        // update has to take that order into account.
        if (withController) z.ctl = z.go->AddComponent<FakeController>();
        z.body = Make("Body", z.go);
        z.body->AddComponent<ZombieBody>();
        // The head hangs under the body and not directly under the zombie, so it is a grandchild
        // of go.
        z.head = Make("Head", z.body);
        z.head->AddComponent<ZombieHead>();
        z.go->SetActive(true);
        return z;
    }
};

}  // namespace enemy_test
