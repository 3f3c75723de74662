/*
 * Places the shadow in LateUpdate with x and z from one transform, height from another plus
 * yOffset, and a fixed rotation. Activation shows the renderer and parks the shadow;
 * StartHideShadow begins a countdown that LateUpdate runs down before it turns the renderer off.
 * While either source transform is absent the shadow keeps its position and only its rotation is
 * set.
 */
#include "enemies/ShadowPositionToGround.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/data/Registration.h"

using namespace engine;

// Falls back to the component's own transform when none is assigned.
Transform* ShadowPositionToGround::Own() const {
    Transform* t = trans.Get();
    return t ? t : &transform();
}

void ShadowPositionToGround::OnCreate() {
    if (!takeXZPositionFromTarget) {
        Log::Error("ShadowPositionToGround on \"{}\": no takeXZPositionFromTarget; the shadow is switched off", name());
        SetEnabled(false);
    }
}

void ShadowPositionToGround::OnActivate() {
    // Undoes a countdown or a hidden renderer left from the previous use.
    isHideShadowTimerEnabled_ = false;
    if (Renderer* r = shadowRenderer.Get()) r->SetEnabled(true);
    Own()->SetPosition(kParked);
}

void ShadowPositionToGround::OnDeactivate() { isHideShadowTimerEnabled_ = false; }

void ShadowPositionToGround::StartHideShadow() {
    // A repeated call does not restart the delay, so the shadow goes 3.5 seconds after the first
    // one.
    if (isHideShadowTimerEnabled_) return;
    hideShadowCountdownTimer_ = kHideDelay;
    isHideShadowTimerEnabled_ = true;
}

void ShadowPositionToGround::LateUpdate() {
    if (isHideShadowTimerEnabled_) {
        hideShadowCountdownTimer_ -= Time::deltaTime();
        // With frames of 0.5 seconds the renderer goes off in the seventh update.
        if (hideShadowCountdownTimer_ <= 0) {
            // Cleared so the renderer is switched off once; the shadow goes on following its
            // targets while hidden.
            isHideShadowTimerEnabled_ = false;
            if (Renderer* r = shadowRenderer.Get()) r->SetEnabled(false);
        }
    }
    Transform* own = Own();
    Transform* xz = takeXZPositionFromTarget.Get();
    Transform* y = takeYPositionFromTarget.Get();
    // One write of the pose: each write marks the object and its children moved.
    if (xz && y) {
        const Vec3 p = xz->position();
        // The first target's height is dropped: with it at (2, 1.4, 5), the ground target at
        // height 0 and yOffset 0.05, the shadow lands at (2, 0.05, 5).
        own->SetPositionAndRotation(Vec3(p.x, y->position().y + yOffset, p.z), fixedRotation);
    } else {
        // Still written without targets, so a turning parent does not tilt the shadow.
        own->SetRotation(fixedRotation);
    }
}

SHAMBLE_COMPONENT(ShadowPositionToGround) {
    SHAMBLE_FIELD(trans);
    SHAMBLE_FIELD(yOffset);
    SHAMBLE_FIELD(takeXZPositionFromTarget);
    SHAMBLE_FIELD(shadowRenderer);
    SHAMBLE_FIELD(fixedRotation);
    SHAMBLE_FIELD(takeYPositionFromTarget);
    SHAMBLE_METHOD(StartHideShadow);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesShadowPositionToGroundTypes(engine::TypeRegistry& types) {
    types.Register<ShadowPositionToGround>();
}
// registered types (convert_registration.py): end
