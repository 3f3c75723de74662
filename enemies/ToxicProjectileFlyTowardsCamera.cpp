/*
 * Flies a pooled ball along a line fixed at launch while a cosine term lifts and lowers it.
 * Activation runs Launch, which derives direction, flight time and squared burst range from the
 * camera's position; Update then moves the ball through FlyStep until it comes within range and
 * Burst switches it off. The camera handles and the damage record are static, shared by all balls.
 * A launch that finds no camera is tried again on each step.
 */
#include "enemies/ToxicProjectileFlyTowardsCamera.h"

#include "combat/DirectDamageHandler.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/StartupHooks.h"
#include "engine/core/Time.h"
#include "engine/data/Registration.h"
#include "framework/FastPoolManager.h"
#include <cmath>

using namespace engine;

Ref<Camera> ToxicProjectileFlyTowardsCamera::camera_;
Ref<Transform> ToxicProjectileFlyTowardsCamera::camera_trans_;
DirectDamageData ToxicProjectileFlyTowardsCamera::directDamageData_;

namespace {
constexpr float kPi = 3.1415927f;
}

void ToxicProjectileFlyTowardsCamera::OnCreate() { trans_ = &transform(); }

void ToxicProjectileFlyTowardsCamera::OnActivate() { Launch(); }

bool ToxicProjectileFlyTowardsCamera::EnsureCamera() {
    // A held camera is kept until it is destroyed, even if another becomes the main one meanwhile.
    if (!camera_ || !camera_trans_) {
        Camera* c = Camera::main();
        camera_ = c;
        camera_trans_ = c ? &c->transform() : nullptr;
    }
    return camera_ && camera_trans_;
}

bool ToxicProjectileFlyTowardsCamera::Launch() {
    // Cleared first, so that a reused ball that finds no camera does not fly on with the values of
    // its previous flight.
    launched_ = false;
    if (!EnsureCamera()) return false;
    const Vec3 v = camera_trans_->position() - transform().position();
    distance = glm::length(v);
    // A launch from the camera itself has no direction to fly in.
    unitPosVectorReverse = distance > 0 ? v / distance : Vec3(0);
    // Squared once here to spare FlyStep a square root; a changed explodeDistance counts from the
    // next launch.
    sqrExplodeDistance = explodeDistance * explodeDistance;
    elapseTime = 0;
    if (speed > 0) {
        // A camera 10 units away at speed 5 gives a flight time of 2 seconds.
        timeNeeded = distance / speed;
    } else {
        // A template without a speed would divide by zero and never move.
        timeNeeded = 0;
        if (!badSpeedLogged_) {
            badSpeedLogged_ = true;
            Log::Error("ToxicProjectileFlyTowardsCamera on \"{}\": speed {} must be above 0; the ball does not fly",
                       gameObject().name(), speed);
        }
    }
    launched_ = true;
    return true;
}

void ToxicProjectileFlyTowardsCamera::Update() { FlyStep(Time::deltaTime()); }

void ToxicProjectileFlyTowardsCamera::FlyStep(float dt) {
    // Launched while no camera existed: the flight starts from wherever the
    // ball is once there is one again. A camera lost mid-flight is replaced
    // by the next main camera; without any the ball waits.
    if (!launched_ && !Launch()) return;
    if (!EnsureCamera()) return;
    Transform& self = trans_ ? *trans_.Get() : transform();
    const Vec3 camFwd = camera_trans_->forward();
    // The ball faces against the camera's view direction, not toward its position. A zero forward
    // vector gives no rotation to build, so the old one stays.
    if (glm::dot(camFwd, camFwd) > 0) self.SetRotation(math::LookRotation(-camFwd));

    elapseTime += dt;
    const float f = timeNeeded > 0 ? math::Clamp01(elapseTime / timeNeeded) : 1.0f;
    // This is a vertical speed factor, not a height: 1 at launch, 0 halfway, -1 at the end. With
    // yHeight 1 and a 2 second flight the ball peaks about 0.64 above its line. Past timeNeeded f
    // stays at 1, so a ball that has not burst keeps flying forward and sinking.
    const float k = std::cos(math::Lerp(0.0f, kPi, f));
    const float s = speed > 0 ? speed : 0.0f;
    self.SetPosition(self.position() + unitPosVectorReverse * s * dt + Vec3(0, dt * k * yHeight, 0));

    const Vec3 d = camera_trans_->position() - self.position();
    if (glm::dot(d, d) <= sqrExplodeDistance) Burst();
}

void ToxicProjectileFlyTowardsCamera::Burst() {
    Transform& self = trans_ ? *trans_.Get() : transform();
    // Read before the ball is switched off, so the explosion appears where the ball burst.
    const Vec3 at = self.position();
    gameObject().SetActive(false);
    if (!prefabExplodePrefab.empty()) FastPoolManager::Spawn(prefabExplodePrefab, at, kIdentity);
    if (Transform* t = target.Get()) {
        if (auto* h = t->gameObject().GetComponent<DirectDamageHandler>()) {
            // The record is shared, so both fields are written again before every hit.
            directDamageData_.source = &gameObject();
            directDamageData_.damage = 1;
            DirectDamageHandlerExtension::Handle(*h, directDamageData_);
        }
    }
}

void ToxicProjectileFlyTowardsCamera::Handle(ProjectileShotData) { gameObject().SetActive(false); }

void ToxicProjectileFlyTowardsCamera::Preload() {
    GameObject* go = GameObject::Create("[ToxicProjectileFlyTowardsCamera Preload]");
    go->transform().SetPosition(Vec3(-9999, -9999, -9999));
    auto* p = go->AddComponent<ToxicProjectileFlyTowardsCamera>();
    // Without a main camera the object carries its own, at distance 0 from the ball, so the step
    // below also runs Burst, with no explosion template and no target.
    if (!EnsureCamera()) {
        Camera* c = go->AddComponent<Camera>();
        camera_ = c;
        camera_trans_ = &go->transform();
    }
    p->FlyStep(0);
    p->Handle(ProjectileShotData{});
    Engine::DestroyImmediate(go);
}

static StartupHook toxicProjectilePreload(StartupGroup::AfterSceneLoad, "ToxicProjectileFlyTowardsCamera.Preload",
                                          &ToxicProjectileFlyTowardsCamera::Preload);

SHAMBLE_COMPONENT(ToxicProjectileFlyTowardsCamera) {
    SHAMBLE_FIELD(speed);
    SHAMBLE_FIELD(explodeDistance);
    SHAMBLE_FIELD(prefabExplodePrefab);
    SHAMBLE_FIELD(yHeight);
    SHAMBLE_FIELD(target);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesToxicProjectileFlyTowardsCameraTypes(engine::TypeRegistry& types) {
    types.Register<ToxicProjectileFlyTowardsCamera>();
}
// registered types (convert_registration.py): end
