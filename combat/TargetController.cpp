/*
 * Joins a firing point to its laser and reticle, and announces that firing point as an aim-ray
 * source for as long as the controller lives. OnCreate finds the FiringPtTag object first, because
 * both the laser and the announced source come from it. LateUpdate casts its own ray and moves the
 * display, while results arriving as RaycastHitData messages are merely stored. TargetHider works
 * separately, switching objects on and off from flags that the weapon in hand writes to
 * WeaponFiringSystem.
 */
#include "combat/TargetController.h"

#include "combat/WeaponFiringSystem.h"
#include "engine/core/Engine.h"
#include "engine/data/Registration.h"
#include "engine/fx/LineRenderer.h"
#include "engine/physics/Physics.h"
#include "framework/MessageSystem.h"
#include <algorithm>

using namespace engine;

Ref<TargetController> TargetController::instance_;

TargetController* TargetController::Instance() {
    // Searches again when the remembered controller is gone, for example after a scene change;
    // null when none is loaded.
    if (!instance_) {
        if (TargetController* found = Engine::Get().FindFirst<TargetController>()) instance_ = found;
    }
    return instance_.Get();
}

void TargetController::OnCreate() {
    (void)Instance();
    if (FiringPtTag* fp = Engine::Get().FindFirst<FiringPtTag>()) {
        controllerTrans_ = &fp->transform();
        laser_ = fp->gameObject().GetComponentInChildren<LineRenderer>(true);
    }
    myTrans = &transform();
    TrackRaycasterData track;
    track.raycaster = controllerTrans_;
    track.range = kRange;
    track.hitLayer = hitLayer;
    Quorvel::MessageSystem<TrackRaycasterData>::SendMessage(track);
    Quorvel::MessageSystem<RaycastHitData>::AddListener(this);
    subscribed_ = true;
}

void TargetController::OnDestroy() {
    if (subscribed_) Quorvel::MessageSystem<RaycastHitData>::RemoveListener(this);
    subscribed_ = false;
    UntrackRaycasterData untrack;
    // Names the same transform that OnCreate announced, since the source to withdraw is matched by
    // it.
    untrack.raycaster = controllerTrans_;
    Quorvel::MessageSystem<UntrackRaycasterData>::SendMessage(untrack);
}

void TargetController::Handle(RaycastHitData data) {
    // LateUpdate's own cast writes into hit as well, so this value lasts only until then;
    // LateUpdate leaves isHit alone.
    hit = data.hitInfo;
    isHit = data.isHit;
}

void TargetController::LateUpdate() {
    Transform* from = controllerTrans_.Get();
    Transform* me = myTrans.Get();
    if (!from || !me) return;  // no firing point in the level: nothing to aim with
    const Vec3 origin = from->position();
    LineRenderer* line = laser_.Get();
    if (Physics::Raycast(origin, from->forward(), hit, kRange, hitLayer, QueryTriggerInteraction::Ignore)) {
        me->SetPosition(hit.point);
        contactPoint = me->position();
        hitTrans_ = hit.transform();
        if (line) {
            line->useWorldSpace = true;
            if (line->positionCount() != 2) line->SetPositionCount(2);
            line->SetPosition(0, origin);
            line->SetPosition(1, hit.point);
        }
        const Vec3 d = hit.point - origin;
        const float d2 = glm::dot(d, d);
        // Grows with the squared distance: at 5 units it is 0.025 + 0.075 * 25 / 100 = 0.04375,
        // and from 10 units on it stays at 0.1.
        const float s = kMinScale + (kMaxScale - kMinScale) * std::min(d2, kFullScaleDistanceSq) / kFullScaleDistanceSq;
        me->SetLocalScale(Vec3(s));
    } else {
        me->SetPosition(kHiddenPosition);
        hitTrans_ = {};
        if (line) {
            // The default points are local to the line's object, so the idle laser turns with the
            // controller without being recomputed.
            line->useWorldSpace = false;
            if (line->positionCount() != 2) line->SetPositionCount(2);
            line->SetPosition(0, defaultLaserLocal[0]);
            line->SetPosition(1, defaultLaserLocal[1]);
        }
    }
}

void TargetHider::OnCreate() {
    if (FiringPtTag* fp = Engine::Get().FindFirst<FiringPtTag>()) fpObj = &fp->gameObject();
}

void TargetHider::Update() {
    // WeaponBehavior::Update sets isReadyToFire to true while the fire-rate interval is still
    // running, hence the negation: hidden during the interval, shown after it.
    const bool show = WeaponFiringSystem::hideTargeting ? !WeaponFiringSystem::isReadyToFire : true;
    for (auto& t : targets)
        if (GameObject* g = t.Get(); g && g->activeSelf() != show) g->SetActive(show);
    if (GameObject* g = fpObj.Get(); g && g->activeSelf() != show) g->SetActive(show);
}

SHAMBLE_COMPONENT(FiringPtTag) {}
SHAMBLE_COMPONENT(TargetController) { SHAMBLE_FIELD(hitLayer); }
SHAMBLE_COMPONENT(TargetHider) { SHAMBLE_FIELD(targets); }

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatTargetControllerTypes(engine::TypeRegistry& types) {
    types.Register<FiringPtTag>();
    types.Register<TargetController>();
    types.Register<TargetHider>();
}
// registered types (convert_registration.py): end
