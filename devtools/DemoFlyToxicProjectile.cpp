/*
 * On a left click, casts a ray from the mouse and accepts the hit only if the collider's layer is
 * in shootableLayer. The struck object's shot handler is called first, then the impact effect is
 * sent over the bus. Each failed step ends the frame's work with nothing sent.
 */
#include "devtools/DemoFlyToxicProjectile.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/data/Registration.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/xr/Input.h"
#include "framework/FastTag.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/MessageSystem.h"
#include "framework/messages/CombatMessages.h"

void DemoFlyToxicProjectile::Update() {
    if (!engine::Input::GetMouseButtonDown(0)) return;
    engine::Ray ray;
    if (!engine::Input::MouseRay(ray)) return;
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(ray, hit)) return;
    engine::Collider* col = hit.collider();
    if (!col) return;
    // Tests the collider's own layer, before the target may change to the rigidbody's object,
    // whose layer is not looked at.
    if ((shootableLayer & (1 << col->gameObject().layer())) == 0) return;

    engine::GameObject* target = &col->gameObject();
    // A collider on a child, such as a limb, hands the hit to the object that carries the
    // rigidbody.
    if (engine::Rigidbody* rb = hit.rigidbody()) target = &rb->gameObject();
    // Calls the handler directly, so its bus subscription plays no part. A target without one
    // still gets the effect below.
    if (auto* h = target->GetComponent<Quorvel::IMessageSystemHandler<ProjectileShotData>>()) {
        ProjectileShotData shot;
        if (engine::Camera* cam = engine::Camera::main()) shot.origin = cam->transform().position();
        shot.damage = 0;
        shot.impactForce = kImpactForce;
        shot.hitInfo = hit;
        h->Handle(shot);
    }
    BulletImpactData fx;
    fx.point = hit.point;
    fx.normal = hit.normal;
    // The tag is fixed, whatever surface was hit.
    fx.tag = FastTag::TAGS::TOXIC;
    fx.fxScale = {1, 1, 1};
    Quorvel::MessageSystem<BulletImpactData>::SendMessage(fx);
}

SHAMBLE_COMPONENT(DemoFlyToxicProjectile) { SHAMBLE_FIELD(shootableLayer); }

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterDevtoolsDemoFlyToxicProjectileTypes(engine::TypeRegistry& types) {
    types.Register<DemoFlyToxicProjectile>();
}
// registered types (convert_registration.py): end
