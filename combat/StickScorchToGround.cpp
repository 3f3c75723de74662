/*
 * Each activation hides the mark and starts one routine, which waits for the end of the frame and
 * then casts down for ground. The mark is shown only after the ray, the layer mask and the
 * optional tag have all passed; every early exit leaves it hidden.
 */
#include "combat/StickScorchToGround.h"

#include "engine/core/GameObject.h"
#include "engine/data/Registration.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"

void StickScorchToGround::OnActivate() {
    if (targetToPositionToGround && targetToPositionToGround->gameObject().activeSelf())
        targetToPositionToGround->gameObject().SetActive(false);
    handle = engine::StartRoutine(this, PositionScorchFX());
}

// Stops a placement still waiting for the end of the frame, so the mark cannot appear after this
// object was switched off.
void StickScorchToGround::OnDeactivate() { engine::StopRoutine(handle); }

engine::Routine StickScorchToGround::PositionScorchFX() {
    co_await engine::EndOfFrame();
    if (!raycastStart || !targetToPositionToGround) co_return;
    // Starting higher lets a point lying slightly inside the ground still find the surface. The
    // lift uses up ray length: raised by 0.5 with a distance of 2, the ray reaches 1.5 below the
    // point.
    const engine::Vec3 from = raycastStart->position() + engine::Vec3(0, yOffsetAboveGroundRaycastStart, 0);
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(from, engine::Vec3(0, -1, 0), hit, raycastDistance, layerMask)) co_return;
    const engine::Collider* c = hit.collider();
    if (!tagTarget.empty() && (!c || !c->gameObject().CompareTag(tagTarget))) co_return;
    // Positioned before it is shown, so it never appears at its previous place.
    targetToPositionToGround->SetPosition(hit.point + engine::Vec3(0, yOffsetAboveGroundTarget, 0));
    targetToPositionToGround->gameObject().SetActive(true);
}

SHAMBLE_COMPONENT(StickScorchToGround) {
    SHAMBLE_FIELD(raycastStart);
    SHAMBLE_FIELD(targetToPositionToGround);
    SHAMBLE_FIELD(tagTarget);
    SHAMBLE_FIELD(layerMask);
    SHAMBLE_FIELD(raycastDistance);
    SHAMBLE_FIELD(disableTargetIfNoGroundFound);
    SHAMBLE_FIELD(yOffsetAboveGroundTarget);
    SHAMBLE_FIELD(yOffsetAboveGroundRaycastStart);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatStickScorchToGroundTypes(engine::TypeRegistry& types) {
    types.Register<StickScorchToGround>();
}
// registered types (convert_registration.py): end
