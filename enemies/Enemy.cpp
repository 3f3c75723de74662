/*
 * Runs a zombie from hand-out to return: OnActivate clears the last hit and calls SetUp, which
 * finds the capabilities, fills the hit points and sets the state to Idle, and only then
 * subscribes to the orders. Orders and damage arrive through the Handle overloads, which end in
 * ChangeState or in Damage followed by DeathTest. Update drives the rest by state: it steers and
 * tests arrival while Moving, faces the target and tests distance while Attacking, and counts down
 * to Despawn when Dead. The hit fields written by the damage handlers are read by DeathPush, so
 * they must be set before DeathTest runs.
 */
#include "enemies/Enemy.h"

#include "combat/DirectDamageHandler.h"
#include "enemies/ActivateSignal.h"
#include "enemies/BasicHiveMindAi.h"
#include "enemies/Tracker.h"
#include "enemies/ZombieParts.h"
#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/StartupHooks.h"
#include "engine/core/Time.h"
#include "engine/data/Resources.h"
#include "engine/physics/Collider.h"
#include "engine/pool/PoolManager.h"
#include "framework/FastTag.h"
#include "framework/MessageSystem.h"
#include "framework/TransformExtension.h"
#include "framework/IZombieGroup.h"
#include "framework/Scoring.h"
#include <cmath>
#include "engine/data/Registration.h"

using namespace engine;
using Quorvel::MessageSystem;

// Shared by all zombies and refilled just before each use, so their contents mean something only
// during the call they are passed to.
DirectDamageData Enemy::directDamageData_;
ZombieDeadData Enemy::zdd;
Ref<BasicHiveMindAi> Enemy::hiveMind_;

namespace {
constexpr float kTurnSpeed = 150.0f;
constexpr float kPreloadSoundVolume = 0.001f;
constexpr float kExplosionDeathRadius = 1000.0f;

// Seconds between two tests of whether the target has moved away from an attacking zombie. Drawing
// a new value each time keeps a crowd from testing in the same frame.
float NewMoveAwayDelay() { return Random::Range(0.0f, 0.1f); }
int NewStartDelayFrames() { return Random::Range(1, 60); }  // 1 to 59
}  // namespace

// ------------------------------------------------------------ lifecycle

void Enemy::OnAttach() {
    // OnCreate looks the tracker up but never adds one. Without it TargetPoint, FaceTarget and the
    // animation hit all return early, and the zombie has no target.
    if (!GetComponent<Tracker>()) gameObject().AddComponent<Tracker>();
}

void Enemy::OnCreate() {
    tracker = GetComponent<Tracker>();
    activateSignal = GetComponent<ActivateSignal>();
    trans_ = &transform();
    agent = GetComponent<NavMeshAgent>();
    controller = GetComponent<GenericController>();

    // Warm-up of the damage and hit paths, so their first real use costs nothing.
    Damage(0);
    // The volume is kept close to silence because this plays while the zombie is being created,
    // not when it is hit.
    Audio::Play(BLOOD, kPreloadSoundVolume);
    RaiseOnAnimationHitEvent();
}

void Enemy::OnActivate() {
    move_away_check_timer = NewMoveAwayDelay();
    // Must come before SetUp, which fills the markers again from the prepared find or by a new
    // search. Clearing them afterwards would throw that result away.
    head_.Reset();
    body_.Reset();
    headLooked_ = bodyLooked_ = false;
    // A pooled zombie still carries the hit of its previous life. If it were kept, a death by
    // direct damage alone would be pushed by that old shot instead of taking the plain Die path.
    hitForceMultiplier = 0;
    hitForceIsExplosive = false;
    lastHitRb.Reset();
    lastHitDir = Vec3(0);
    // Subscribing comes last, so no order from the bus arrives before the capabilities, hit points
    // and state are set.
    SetUp();
    Subscribe();
}

void Enemy::OnDeactivate() {
    // A switched-off zombie takes no more orders. The marker search is then done here if the
    // earlier find no longer holds, which leaves less work for the next hand-out.
    Unsubscribe();
    PrepareMarkers();
}

// The order matters: the capability look-up supplies modelVersion_, which PrepareMarkers needs,
// and the attacker, movable and destination used at the end. Each capability may be null, so every
// use tests it first.
void Enemy::SetUp() {
    GameObject& g = gameObject();
    // The capabilities sit on the own object and are the same at every
    // hand-out unless a component came or went since the last look-up.
    if (!capsLooked_ || capsVersion_ != g.componentsVersion()) {
        capsLooked_ = true;
        capsVersion_ = g.componentsVersion();
        attacker = g.GetComponent<IAttacker>();
        movable = g.GetComponent<IMovable>();
        killable = g.GetComponent<IDeath>();
        targetDestination = g.GetComponent<ITargetDestination>();
        rigidbodyDeath = g.GetComponent<IRigidbodyDeath>();
        explosiveRigidbodyDeath = g.GetComponent<IExplosiveRigidbodyDeath>();
        idleable = g.GetComponent<IIdleable>();
        ownHurtable_ = g.GetComponent<IHurtable>();
        hitFx = g.GetComponent<IHitFx>();
        hitSoundFx = g.GetComponent<IHitSoundFx>();
        reloadModel = g.GetComponent<IReloadModel>();
        setSpawnPoseType = g.GetComponent<ISetSpawnPoseType>();
        activatable = g.GetComponent<IActivatable>();
        initBaseWalkSpeed_ = g.GetComponent<IInitBaseWalkSpeed>();
        initBaseRunSpeed_ = g.GetComponent<IInitBaseRunSpeed>();
        modelVersion_ = g.GetComponent<IModelVersion>();
    }
    // Starts from the zombie's own receiver each time, because an earlier set-up may have left the
    // external one here. When an external object is named but has no IHurtable, hurtable becomes
    // null and hits trigger no hurt reaction, though damage still counts.
    hurtable = ownHurtable_;
    if (auto* w = initBaseWalkSpeed_.Get()) w->InitBaseWalkSpeed(ddat.walkSpeedMultiplier);
    if (auto* r = initBaseRunSpeed_.Get()) r->InitBaseRunSpeed(ddat.runSpeedMultiplier);
    brain.Reset();
    if (Component* c = useExternalBrain.Get()) {
        brain = c->gameObject().GetComponent<IBrain>();
        if (IBrain* b = brain.Get()) b->InitComponents();
    }
    if (Component* c = useExternalHurt.Get()) hurtable = c->gameObject().GetComponent<IHurtable>();
    PrepareMarkers();
    if (prepared_.valid) {
        body_ = prepared_.body;
        head_ = prepared_.head;
        // Set even when a prepared marker is null: the search has already shown that the model has
        // none, so Head and Body need not walk the children again.
        bodyLooked_ = headLooked_ = true;
    } else {
        (void)Body();
        (void)Head();
    }
    // Assigned directly instead of through ChangeState, so the Idle case's StopAttacking and Idle
    // calls do not run during set-up.
    currState = AiState::Idle;
    InitStatByDifficulty();
    if (GenericController* k = controller.Get()) k->Reset();
    if (IAttacker* a = attacker.Get()) a->SetAttackSpeed(1);
    if (IMovable* m = movable.Get()) m->SetMoveSpeedMultiplier(1);
    SetDestinationToTarget();
}

void Enemy::Subscribe() {
    // The flag makes repeated calls harmless and pairs with Unsubscribe; a type added to one list
    // must be added to the other. Projectile, explosion and attack records are not on the list, so
    // those handlers run only when called directly on the zombie.
    if (subscribed_) return;
    subscribed_ = true;
    MessageSystem<BulletTimeChangedData>::AddListener(this);
    MessageSystem<IdleCommandData>::AddListener(this);
    MessageSystem<DirectDamageData>::AddListener(this);
    MessageSystem<MoveCommandData>::AddListener(this);
    // It only takes the announcement of its own object, so the others pass it by.
    MessageSystem<NewEnemySpawnData>::AddOwnObjectListener(this);
    MessageSystem<SetSpawnPoseTypeData>::AddListener(this);
}

void Enemy::Unsubscribe() {
    if (!subscribed_) return;
    subscribed_ = false;
    MessageSystem<BulletTimeChangedData>::RemoveListener(this);
    MessageSystem<IdleCommandData>::RemoveListener(this);
    MessageSystem<DirectDamageData>::RemoveListener(this);
    MessageSystem<MoveCommandData>::RemoveListener(this);
    MessageSystem<NewEnemySpawnData>::RemoveListener(this);
    MessageSystem<SetSpawnPoseTypeData>::RemoveListener(this);
}

void Enemy::Start() {
    FaceTarget();
    // Warm-up of the hive mind's answer path, shared by all zombies.
    if (!hiveMind_) hiveMind_ = BasicHiveMindAi::Get();
    if (BasicHiveMindAi* h = hiveMind_.Get()) h->Handle(ZombieHasReachedDestinationData{});
}

// For example, 100 design hit points at a multiplier of 1.5 give 150 for both hp and maxhp. A
// multiplier of 0 gives 0, yet such a zombie stays up until a damage handler runs DeathTest.
void Enemy::InitStatByDifficulty() { hp = maxhp = ddat.hp * ddat.difficultyMultiplier; }

// ------------------------------------------------------------ head and body

Transform* Enemy::Head() {
    // The flag records that a search was made, not that it succeeded, so a model without a head is
    // not searched again on each call. OnActivate clears the flag, and with it the cached answer.
    if (!headLooked_) {
        headLooked_ = true;
        ZombieHead* h = gameObject().GetComponentInChildren<ZombieHead>(true);
        head_ = h ? &h->transform() : nullptr;
    }
    return head_.Get();
}

Transform* Enemy::Body() {
    if (!bodyLooked_) {
        bodyLooked_ = true;
        ZombieBody* b = gameObject().GetComponentInChildren<ZombieBody>(true);
        body_ = b ? &b->transform() : nullptr;
    }
    return body_.Get();
}

namespace {
// One walk for both markers, in the order each own look-up walks: the
// object itself first, then its children depth-first, inactive ones included.
void FindMarkers(const GameObject& g, ZombieHead*& head, ZombieBody*& body) {
    if (!head) head = g.GetComponent<ZombieHead>();
    if (!body) body = g.GetComponent<ZombieBody>();
    for (Transform* c : g.transform().children()) {
        // Tested before each child, so a complete find ends the loops at every level on the way
        // up. With the head under the first child and the body under the second, a third child is
        // never visited.
        if (head && body) return;
        FindMarkers(c->gameObject(), head, body);
    }
}
}  // namespace

// Leaves prepared_ either valid for the current model or marked invalid, in which case SetUp falls
// back to the separate Body and Head searches. It runs at set-up and at switch-off, and costs only
// a few comparisons while the last find holds.
void Enemy::PrepareMarkers() {
    IModelVersion* model = modelVersion_.Get();
    // Without a kind controller nothing says when the model changes: the
    // hand-out looks again. An object on its way out needs nothing.
    if (!model || gameObject().isDestroying()) {
        prepared_.valid = false;
        return;
    }
    if (PreparedMarkersHold()) return;
    ZombieHead* h = nullptr;
    ZombieBody* b = nullptr;
    FindMarkers(gameObject(), h, b);
    prepared_.head = h ? &h->transform() : nullptr;
    prepared_.body = b ? &b->transform() : nullptr;
    // Kept beside the reference because a null reference alone cannot tell a model that never had
    // a head from one whose head was destroyed since. Only the second makes the find stale.
    prepared_.hadHead = h != nullptr;
    prepared_.hadBody = b != nullptr;
    prepared_.modelVersion = model->ModelVersion();
    prepared_.ownComponents = gameObject().componentsVersion();
    prepared_.headComponents = h ? h->gameObject().componentsVersion() : 0;
    prepared_.bodyComponents = b ? b->gameObject().componentsVersion() : 0;
    prepared_.valid = true;
}

bool Enemy::PreparedMarkersHold() const {
    const PreparedMarkers& p = prepared_;
    if (!p.valid) return false;
    const IModelVersion* model = modelVersion_.Get();
    if (!model || model->ModelVersion() != p.modelVersion || gameObject().componentsVersion() != p.ownComponents) return false;
    const auto holds = [this](const Ref<Transform>& found, bool had, std::uint32_t components) {
        // A marker that was absent counts as still absent while the model version and own
        // components are unchanged, which the line above has checked. Its stored component version
        // of 0 is therefore never compared.
        if (!had) return true;
        const Transform* t = found.Get();
        // All three must hold: the marker's object still exists, its components are unchanged, so
        // the marker component itself was not removed, and it still hangs below this zombie rather
        // than having been moved elsewhere.
        return t && t->gameObject().componentsVersion() == components && t->IsChildOf(&transform());
    };
    return holds(p.head, p.hadHead, p.headComponents) && holds(p.body, p.hadBody, p.bodyComponents);
}

Transform* Enemy::ValidBodyTransform() {
    // The head is preferred and the body is the fallback; the result is null when the model has
    // neither, so callers must test it.
    if (Transform* h = Head()) return h;
    return Body();
}

// ------------------------------------------------------------ states

void Enemy::ChangeState(AiState newState) {
    // There is no test for an unchanged state, so entering the same state twice repeats its calls.
    // currState is written after the switch, so code called from a case still reads the old state.
    // disableAi skips the work of Moving and Attacking but not the change of state itself.
    switch (newState) {
        case AiState::Idle:
            if (IAttacker* a = attacker.Get()) a->StopAttacking();
            if (IIdleable* i = idleable.Get()) i->Idle();
            break;
        case AiState::Moving:
            if (!disableAi) {
                if (NavMeshAgent* a = agent.Get()) a->obstacleAvoidanceType = ObstacleAvoidanceType::LowQuality;
                if (IAttacker* a = attacker.Get()) a->StopAttacking();
                SetDestinationToTarget();
            }
            break;
        case AiState::Attacking:
            if (!disableAi) {
                // An attacker stops steering around others; the Moving case switches avoidance
                // back on when it sets off again.
                if (NavMeshAgent* a = agent.Get()) a->obstacleAvoidanceType = ObstacleAvoidanceType::NoObstacleAvoidance;
                // The flag is raised for the frame in which the attack state is entered. The frame
                // number is stored with it so that Update can tell when that frame is over.
                ATTACK_call_flag = FUNCTION_CALL_FLAG::INVOKE;
                ATTACK_call_frame = static_cast<std::int64_t>(Time::frameCount());
            }
            break;
        case AiState::Dead:
            if (Tracker* t = tracker.Get()) t->ClearTarget();
            ReportToGroup();
            DeathPush();
            // Starts the wait that Update measures against deadTime before the zombie is returned.
            deadTimer = 0;
            Audio::Play(dieSound, 1);
            break;
    }
    currState = newState;
}

void Enemy::ReportToGroup() {
    IZombieGroup* group = gameObject().GetComponentInParent<IZombieGroup>();
    if (!group) return;
    zdd.source = &gameObject();
    zdd.groupTransform = groupTransform;
    group->Handle(zdd);
}

// Picks the death by what the last hit left behind. Without a hit body it is a plain Die;
// otherwise the blast or the directed push is used, and a kind that does not offer that interface
// falls back to Die as well.
void Enemy::DeathPush() {
    Rigidbody* rb = lastHitRb.Get();
    if (!rb) {
        if (IDeath* d = killable.Get()) d->Die();
        return;
    }
    if (hitForceIsExplosive) {
        if (IExplosiveRigidbodyDeath* e = explosiveRigidbodyDeath.Get())
            e->DieWithExplosiveForce(rb, hitForceMultiplier, lastExplosionPosition, kExplosionDeathRadius);
        else if (IDeath* d = killable.Get())
            d->Die();
        return;
    }
    if (IRigidbodyDeath* r = rigidbodyDeath.Get())
        r->DieWithForce(rb, lastHitDir * hitForceMultiplier, ForceMode::Force);
    else if (IDeath* d = killable.Get())
        d->Die();
}

void Enemy::Damage(float amount) {
    // A NaN would stick in hp for good: the zombie could never die again.
    if (std::isnan(amount)) return;
    // Clamped at zero: 50 damage on 30 hit points leaves 0, not -20. This only lowers hp; the
    // caller must run DeathTest for the zombie to die.
    hp = std::max(hp - amount, 0.0f);
}

void Enemy::DeathTest() {
    // The state test keeps further hits on a body from counting the kill twice.
    if (hp <= 0 && currState != AiState::Dead) {
        ChangeState(AiState::Dead);
        Scoring::kills += 1;
        static ZombieKilledData killed;  // one record, filled in place
        const IZombieKind* kind = gameObject().GetComponent<IZombieKind>();
        killed.kindKnown = kind != nullptr;
        // WALKER is only a filler when the object has no IZombieKind; kindKnown tells listeners
        // whether the type means anything. The kill has already been added to the score when they
        // are called.
        killed.type = kind ? kind->ZombieKind() : SpawnNewEnemyCommandData::ZOMBIE_TYPE::WALKER;
        Quorvel::MessageSystem<ZombieKilledData>::SendMessage(killed);
    }
}

// ------------------------------------------------------------ damage intake

void Enemy::Handle(ProjectileShotData data) {
    if (IHurtable* h = hurtable.Get()) h->Hurt();
    if (IHitSoundFx* s = hitSoundFx.Get())
        s->PlaySound();
    else
        Audio::Play(BLOOD, 1);
    Damage(data.damage);

    Rigidbody* part = nullptr;
    Collider* hit = data.hitInfo.collider();
    if (hit)
        if (auto* bone = hit->gameObject().GetComponent<IBoneRigidbodySource>()) part = bone->BoneRigidbody();
    // The rigidbody named by the hit wins over the one the bone supplies. If neither exists,
    // lastHitRb becomes null and a death from this shot takes the plain Die path.
    if (Rigidbody* named = data.hitInfo.rigidbody()) part = named;

    // The head tag affects only the sound and the score. The damage was already taken above,
    // exactly as it came in the record.
    if (hit && FastTagExtension::CompareFastTag(*hit, FastTag::TAGS::ZOMBIE_HEAD)) {
        Audio::Play(HEAD_SHOT, 1);
        Scoring::headshots += 1;
    }

    lastHitRb = part;
    hitForceMultiplier = data.impactForce;
    Vec3 d = data.hitInfo.point - data.origin;
    float len = glm::length(d);
    // Unit direction of the shot: from (0,1,0) to (0,1,4) the difference has length 4 and gives
    // (0,0,1), so a force of 200 pushes with (0,0,200). A zero or non-finite length would divide
    // into NaN, so it gives no direction and no push.
    lastHitDir = (len > 0 && std::isfinite(len)) ? d / len : Vec3(0);
    DeathTest();
}

void Enemy::Handle(ExplosionData data) {
    if (IHurtable* h = hurtable.Get()) h->Hurt();
    Damage(data.damage);
    // Every model carries a body marker; without one the blast is taken
    // from the zombie's own position.
    Transform* b = Body();
    Vec3 from = b ? b->position() : transform().position();
    Vec3 dir = from - data.sourcePosition;
    // Flattened to the ground plane and left unnormalised. The explosive push does not use it; it
    // works from the blast position stored below.
    dir.y = 0;
    lastHitDir = dir;
    if (auto* root = gameObject().GetComponentInChildren<IRootBodyArea>(true))
        if (IBoneRigidbodySource* area = root->BodyArea()) lastHitRb = area->BoneRigidbody();
    lastExplosionPosition = data.sourcePosition;
    hitForceMultiplier = data.force;
    hitForceIsExplosive = true;
    DeathTest();
}

void Enemy::Handle(DirectDamageData data) {
    // Leaves the hit fields alone, so a zombie shot earlier and finished by direct damage still
    // falls with the push of that last hit.
    Damage(data.damage);
    DeathTest();
}

// ------------------------------------------------------------ orders

bool Enemy::AddressedToMe(const Ref<Transform>& group) const {
    // A record that names no group is for everyone. One that names a group
    // destroyed since has nobody below it.
    if (group.SameAs(Ref<Transform>())) return true;
    Transform* g = group.Get();
    return g && transform().IsChildOf(g);
}

void Enemy::Handle(IdleCommandData data) {
    if (AddressedToMe(data.groupTransform)) ChangeState(AiState::Idle);
}

void Enemy::Handle(MoveCommandData data) {
    if (!AddressedToMe(data.groupTransform) || currState == AiState::Dead) return;
    // Update counts these frames down before it calls Move, so zombies ordered together do not all
    // set off in the same frame.
    randomIdleFrames = NewStartDelayFrames();
    ChangeState(AiState::Moving);
}

void Enemy::Handle(AttackCommandData) { ChangeState(AiState::Attacking); }

void Enemy::Handle(NewEnemySpawnData data) {
    if (data.instance.Get() == &gameObject()) groupTransform = data.groupTransform;
}

void Enemy::Handle(SetSpawnPoseTypeData data) {
    if (ISetSpawnPoseType* s = setSpawnPoseType.Get()) s->SetSpawnPoseBlendValue(static_cast<float>(data.blendValue));
}

void Enemy::Handle(BulletTimeChangedData data) {
    if (IAttacker* a = attacker.Get()) a->SetAttackSpeed(data.timeScale);
    if (IMovable* m = movable.Get()) m->SetMoveSpeedMultiplier(data.timeScale);
}

// ------------------------------------------------------------ the hit on the target

void Enemy::RaiseOnAnimationHitEvent() {
    // The animation can reach its time mark after death or switch-off, and such a hit must not
    // land. A positional target is passed over further down, since there is no object to damage.
    if (!isActiveAndEnabled() || currState == AiState::Dead) return;
    Tracker* t = tracker.Get();
    if (!t || t->TrackingType() != Tracker::TYPE::TRANSFORM) return;
    Transform* target = t->TransformTarget();
    if (!target) return;
    DirectDamageHandler* handler = target->gameObject().GetComponent<DirectDamageHandler>();
    if (!handler) return;
    directDamageData_.damage = ddat.damage;
    directDamageData_.source = &gameObject();
    DirectDamageHandlerExtension::Handle(*handler, directDamageData_);
}

// ------------------------------------------------------------ destination steps

bool Enemy::TargetPoint(Vec3& out) const {
    const Tracker* t = tracker.Get();
    if (!t) return false;
    switch (t->TrackingType()) {
        case Tracker::TYPE::TRANSFORM:
            if (Transform* tr = t->TransformTarget()) {
                out = tr->position();
                return true;
            }
            return false;
        case Tracker::TYPE::POSITIONAL:
            out = t->PositionTarget();
            return true;
        default:
            return false;
    }
}

void Enemy::SetDestinationToTarget() {
    ITargetDestination* d = targetDestination.Get();
    if (!d) return;
    Vec3 p;
    if (TargetPoint(p)) d->SetDestination(p);
}

void Enemy::RetargetWhenLost() {
    if (!targetDestination) return;
    NavMeshAgent* a = agent.Get();
    if (a && a->pathStatus() != NavMeshPathStatus::PathComplete) SetDestinationToTarget();
}

void Enemy::ArrivalTest() {
    ITargetDestination* d = targetDestination.Get();
    if (d && d->IsReachedDestination()) {
        // Passing through Idle first is what stops a running attack and calls the idle behaviour,
        // since the Attacking case does neither. Both changes happen within the same call.
        ChangeState(AiState::Idle);
        ChangeState(AiState::Attacking);
    }
}

void Enemy::MoveAwayTest() {
    ITargetDestination* d = targetDestination.Get();
    if (d && !d->IsReachedDestination()) {
        // Called from the Attacking part of Update, so the Moving part runs in the same frame and
        // already takes one off the new delay. A delay of 1 therefore calls Move at once, a delay
        // of 3 two frames later.
        ChangeState(AiState::Moving);
        randomIdleFrames = NewStartDelayFrames();
    }
}

void Enemy::FaceTarget() {
    if (!faceTargetOn) return;
    const Tracker* t = tracker.Get();
    if (!t) return;
    if (t->TrackingType() == Tracker::TYPE::TRANSFORM) {
        if (Transform* tr = t->TransformTarget()) TransformExtension::LookAtEx(transform(), *tr, kTurnSpeed, true);
    } else if (t->TrackingType() == Tracker::TYPE::POSITIONAL) {
        TransformExtension::LookAtEx(transform(), t->PositionTarget(), kTurnSpeed, true);
    }
}

// ------------------------------------------------------------ per frame

void Enemy::Update() {
    if (currState != AiState::Dead) {
        ActivateSignal* s = activateSignal.Get();
        if (s && s->CanBeHeard())
            if (IActivatable* a = activatable.Get()) a->Activate();
    }
    // An attack begun later in this Update, by ArrivalTest in frame 500, keeps the flag until
    // Update in frame 501. One begun by an order earlier in frame 500 survives this line because
    // the numbers are equal.
    if (static_cast<std::int64_t>(Time::frameCount()) != ATTACK_call_frame) ATTACK_call_flag = FUNCTION_CALL_FLAG::REST;

    const float dt = Time::deltaTime();
    if (currState == AiState::Attacking) {
        FaceTarget();
        if (move_away_check_timer <= 0) {
            // The destination is refreshed first so that the distance test judges where the target
            // is now, not where it stood when the attack began.
            SetDestinationToTarget();
            MoveAwayTest();
            move_away_check_timer = NewMoveAwayDelay();
        }
        move_away_check_timer -= dt;
    }
    if (currState == AiState::Dead) {
        deadTimer += dt;
        // The comparison is strict: with steps of 0.5 s the sixth gives exactly 3.0 and waits, and
        // the seventh gives 3.5 and despawns.
        if (deadTimer > deadTime) {
            deadTimer = 0;
            Despawn();
            return;
        }
    }
    if (currState == AiState::Moving) {
        RetargetWhenLost();
        // Repeated each frame so that the path follows a moving target and the arrival test below
        // uses its latest position.
        SetDestinationToTarget();
        ArrivalTest();
        if (randomIdleFrames >= 1) {
            --randomIdleFrames;
            if (randomIdleFrames == 0)
                if (IMovable* m = movable.Get()) m->Move();
        }
    }
}

void Enemy::Despawn() {
    Pool* pool = PoolManager::Pools().Find(POOL_NAME);
    // Asks the pool whether it handed this object out before giving it back; finding a pool of the
    // right name is not enough.
    if (pool && pool->IsSpawned(&gameObject())) {
        pool->Despawn(&gameObject());
        return;
    }
    // A zombie that no pool "Zombies" handed out (placed in the scene by
    // hand, or its pool is gone) would stand dead for ever: switch it off.
    if (!despawnFailedLogged_) {
        // Logged once per object, as the same zombie can be switched on again and die again.
        despawnFailedLogged_ = true;
        Log::Error("Enemy \"{}\" was not handed out by the pool \"{}\"; switched off instead of despawned",
                   gameObject().name(), POOL_NAME);
    }
    gameObject().SetActive(false);
}

// ------------------------------------------------------------ start-up warm-up

void Enemy::Preload() {
    TemplateRef dummy = Resources::LoadTemplate("ZombiePreloadDummy");
    if (dummy.empty()) {
        Log::Error("ZombiePreloadDummy not found in Resources folder");
        return;
    }
    GameObject* holder = GameObject::Create("[Enemy Preload]");
    PoolRegistry& pools = PoolManager::Pools();
    bool created = false;
    Pool* pool = pools.Find(POOL_NAME);
    if (!pool) {
        pool = pools.Create(POOL_NAME);
        created = true;
    }
    if (pool) {
        pool->Register(dummy);
        if (GameObject* z = pool->Spawn(dummy, Vec3(0), Quat(1, 0, 0, 0))) pool->Despawn(z);
    }
    // Only a pool made here for the warm-up is removed. One that already existed may hold zombies
    // in use and stays, with the dummy template registered in it.
    if (created) pools.Destroy(POOL_NAME);
    Engine::DestroyImmediate(holder);
}

// Constructing this static object hands Preload to the start-up hooks, so no other code here needs
// to call it.
static StartupHook enemyPreload(StartupGroup::AfterSceneLoad, "Enemy.Preload", &Enemy::Preload);

// ------------------------------------------------------------ registration

SHAMBLE_ENUM(Enemy::AiState, {{"Idle", 0}, {"Moving", 1}, {"Attacking", 2}, {"Dead", 3}});
// The numbers repeat the enum values in the header and must be changed together with them.
SHAMBLE_ENUM(Enemy::FUNCTION_CALL_FLAG, {{"INVOKE", 0}, {"REST", 1}});

SHAMBLE_RECORD(EnemyDesignData) {
    SHAMBLE_FIELD(damage);
    SHAMBLE_FIELD(hp);
    SHAMBLE_FIELD(difficultyMultiplier);
    SHAMBLE_FIELD(walkSpeedMultiplier);
    SHAMBLE_FIELD(runSpeedMultiplier);
}

// Hit points and state are not listed because SetUp derives them afresh from ddat at each
// activation.
SHAMBLE_COMPONENT(Enemy) {
    SHAMBLE_FIELD(ddat);
    SHAMBLE_FIELD(groupTransform);
    SHAMBLE_FIELD(dieSound);
    SHAMBLE_FIELD(useExternalBrain);
    SHAMBLE_FIELD(useExternalHurt);
    SHAMBLE_FIELD(disableAi);
    SHAMBLE_FIELD(faceTargetOn);
    SHAMBLE_METHOD(RaiseOnAnimationHitEvent);
    SHAMBLE_METHOD(InitStatByDifficulty);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesEnemyTypes(engine::TypeRegistry& types) {
    types.Register<Enemy::AiState>();
    types.Register<Enemy::FUNCTION_CALL_FLAG>();
    types.Register<EnemyDesignData>();
    types.Register<Enemy>();
}
// registered types (convert_registration.py): end
