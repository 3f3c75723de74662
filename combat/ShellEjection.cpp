/*
 * Runs one pooled shell from activation to removal. OnActivate only re-arms the body and clears
 * firstRun; the real set-up waits for the first Update, because WeaponBehavior::EjectShell fills
 * in the weapon, body and twin after the pool has handed the shell out. Initialise then spins the
 * body and starts the ShellRemoval routine, while Update keeps the twin trailing the body through
 * tempPos. Contacts reach PlayShellCollisionSound, which soundState limits to one sound per use.
 */
#include "combat/ShellEjection.h"

#include "combat/WeaponBehavior.h"
#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/data/Registration.h"
#include "engine/physics/Rigidbody.h"
#include "engine/routines/Routine.h"
#include "framework/LayerMaskExtension.h"
#include <algorithm>

using engine::Time;

void ShellEjection::PlayShellCollisionSound(bool& soundState, const std::vector<std::string>& shellSounds,
                                            engine::LayerMask layerMask, int layer) {
    // The empty-list test also guards the draw below, which needs at least one entry to pick from.
    if (!soundState || shellSounds.empty() || !LayerMaskExtension::ContainsLayer(layerMask, layer)) return;
    const int n = static_cast<int>(shellSounds.size());
    engine::Audio::Play(shellSounds[static_cast<std::size_t>(engine::Random::Range(0, n))], 1);
    soundState = false;
}

void ShellEjection::InitReference(WeaponBehavior* wb) { wb_ = wb; }

engine::Rigidbody* ShellEjection::body() const {
    // The body assigned by the weapon wins; the component found on this object is the fallback, so
    // the result is null only when both are missing.
    if (engine::Rigidbody* b = RigidbodyComponent.Get()) return b;
    return rb.Get();
}

void ShellEjection::OnCreate() {
    myTransform = &transform();
    rb = GetComponent<engine::Rigidbody>();
}

void ShellEjection::OnActivate() {
    // A pooled shell is activated many times, so each use has to ask for Initialise again.
    firstRun = false;
    if (engine::Rigidbody* r = rb.Get()) {
        r->SetDetectCollisions(true);
        r->SetKinematic(false);
    }
}

void ShellEjection::OnDeactivate() {
    if (engine::Rigidbody* r = rb.Get()) {
        // A shell resting in the pool neither collides nor moves; OnActivate reverses both
        // settings.
        r->SetDetectCollisions(false);
        r->SetKinematic(true);
    }
}

// Checks twice a second whether the shell's time is up. The first pass lets
// the body and the twin go from the weapon, so they no longer follow it.
struct ShellRemoval {
    static engine::Routine Run(ShellEjection* self) {
        bool first = true;
        while (self->enabled()) {
            if (first) {
                first = false;
                if (engine::Rigidbody* b = self->body()) b->transform().SetParent(nullptr, true);
                if (engine::Transform* twin = self->lerpShell.Get()) twin->SetParent(nullptr, true);
                self->parentState = false;
            }
            // Tested every half second, so removal can come up to about 0.5 s late: a shell due at
            // 5.0 s and checked at 4.9 s goes at about 5.4 s.
            if (Time::time() > self->shellRemovalTime) {
                // The twin was unparented above and no longer follows its old parent's active
                // state, so it is switched off by itself, and before the shell's own object.
                if (engine::Transform* twin = self->lerpShell.Get())
                    if (twin->gameObject().activeSelf()) twin->gameObject().SetActive(false);
                engine::GameObject& own = self->body() ? self->body()->gameObject() : self->gameObject();
                // Deactivating our own object ends this routine; nothing runs after it.
                if (own.activeSelf()) own.SetActive(false);
            }
            co_await engine::WaitForSeconds(0.5f);
        }
    }
};

void ShellEjection::Initialise() {
    parentState = true;
    soundState = true;
    if (WeaponBehavior* wb = wb_.Get()) {
        // Scales the spin to the physics step: with a fixed step of 0.02 s this is 2, so a weapon
        // value of 10 becomes 5.
        const float step = Time::fixedDeltaTime() * 100;
        shellRotateUp = wb->shellRotateUp / step;
        shellRotateSide = wb->shellRotateSide / step;
        shellDuration = wb->shellDuration;
    }
    startTime = Time::time();
    shellRemovalTime = Time::time() + static_cast<float>(shellDuration);
    engine::Rigidbody* b = body();
    if (b) b->SetMaxAngularVelocity(100);
    // Half the shells tumble the other way. The value was just reloaded from the weapon, so flips
    // do not build up over reuses.
    if (engine::Random::value() < 0.5f) shellRotateUp = -shellRotateUp;
    if (b) tempPos = b->transform().position();
    // Puts the twin exactly on the body, so smoothing does not start from the place where the last
    // use ended.
    if (engine::Transform* twin = lerpShell.Get()) twin->SetPosition(tempPos);
    rotateAmt = 0.1f;
    const float u1 = engine::Random::Range(rotateAmt, 0.175f);
    const float u2 = engine::Random::Range(0.4f, 6 * rotateAmt);
    if (b) {
        b->AddRelativeTorque(engine::kUp * u1 * shellRotateSide, engine::ForceMode::Force);
        b->AddRelativeTorque(engine::kRight * u2 * shellRotateUp, engine::ForceMode::Force);
    }
    // A reused shell may still have its earlier removal loop running; without this two loops would
    // check the same shell.
    engine::StopAllRoutines(this);
    engine::StartRoutine(this, ShellRemoval::Run(this));
}

void ShellEjection::Update() {
    if (!firstRun) {
        firstRun = true;
        Initialise();
        // The removal check may have handed the shell back already.
        if (!isActiveAndEnabled()) return;
    }
    engine::Rigidbody* b = body();
    if (!b) return;
    // At 64 frames a second and below the step would overshoot the body, so
    // the twin then simply sits on it.
    const float f = std::min(Time::deltaTime() * 64, 1.0f);
    const engine::Transform& bt = b->transform();
    // Closes the fraction f of the remaining gap: at 128 frames a second f is 0.5, so a gap of 1
    // shrinks to 0.5, then 0.25.
    tempPos = tempPos + (bt.position() - tempPos) * f;
    if (engine::Transform* twin = lerpShell.Get()) {
        twin->SetPosition(tempPos);
        twin->SetRotation(engine::math::Lerp(twin->rotation(), bt.rotation(), f));
    }
}

void ShellEjection::OnCollisionEnter(const engine::Collision& collision) {
    PlayShellCollisionSound(soundState, shellSounds, collisionPlaySoundLayer, collision.layer);
}

SHAMBLE_COMPONENT(ShellEjection) {
    SHAMBLE_FIELD(RigidbodyComponent);
    SHAMBLE_FIELD(gunObj);
    SHAMBLE_FIELD(lerpShell);
    SHAMBLE_FIELD(shellSounds);
    SHAMBLE_FIELD(collisionPlaySoundLayer);
    SHAMBLE_FIELD(shellRotateUp);
    SHAMBLE_FIELD(shellRotateSide);
    SHAMBLE_FIELD(shellDuration);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatShellEjectionTypes(engine::TypeRegistry& types) {
    types.Register<ShellEjection>();
}
// registered types (convert_registration.py): end
