/*
 * Gives test scenes direct input into the weapon and explosion code. The gun tool moves transforms
 * through Nudge and shows their local positions in a label. The other components poll input in
 * Update: one flips the shared firing flag, one sends an impact message on the bus, and two cast a
 * ray from the pointer and pass the hit to BoomAt. They keep no state of their own between frames.
 */
#include "devtools/WeaponTestTools.h"

#include "combat/ExplosionBarrel.h"
#include "combat/WeaponFiringSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Text.h"
#include "engine/xr/Input.h"
#include "framework/FastTag.h"
#include "framework/MessageSystem.h"
#include "framework/messages/CombatMessages.h"
#include <fmt/format.h>
#include <algorithm>
#include <string_view>
#include "engine/data/Registration.h"

namespace {

// The axis indexes the vector: 0 is x, 1 is y, 2 is z. The step is added to the local position, so
// it follows the parent's axes, and repeated calls add up: two nudges of 0.01 move it by 0.02. A
// missing transform is ignored.
void Nudge(engine::Transform* t, int axis, float amt) {
    if (!t) return;
    engine::Vec3 p = t->localPosition();
    p[axis] += amt;
    t->SetLocalPosition(p);
}

// Arms the barrel on the collider's own object, when there is one.
void BoomAt(const engine::RaycastHit& hit) {
    if (engine::Collider* c = hit.collider())
        if (auto* barrel = c->gameObject().GetComponent<ExplosionBarrel>()) barrel->Boom();
}

}  // namespace

void DebugGunPositioning::AdjustX(float amt) { Nudge(target.Get(), 0, amt); }
void DebugGunPositioning::AdjustY(float amt) { Nudge(target.Get(), 1, amt); }
void DebugGunPositioning::AdjustZ(float amt) { Nudge(target.Get(), 2, amt); }
void DebugGunPositioning::AdjustElbowZ(float amt) { Nudge(elbow.Get(), 2, amt); }

void DebugGunPositioning::Update() {
    engine::Text* label = text.Get();
    engine::Transform* t = target.Get();
    engine::Transform* e = elbow.Get();
    // The line shows both transforms, so it needs all three references; while one is missing the
    // label keeps its last text.
    if (!label || !t || !e) return;
    // Written into a fixed buffer and copied only when it changed, so an
    // unchanged read-out costs no allocation.
    char buf[160];
    const engine::Vec3 p = t->localPosition();
    const auto r = fmt::format_to_n(buf, sizeof buf, "{}, {}, {} | elbow z: {}", p.x, p.y, p.z, e->localPosition().z);
    // format_to_n stops writing at the buffer's end but reports the full length, so a text of 200
    // characters gives r.size 200 and has to be cut to 160. The buffer gets no terminating zero,
    // hence the view with an explicit length.
    const std::string_view now(buf, std::min(r.size, sizeof buf));
    if (label->text != now) label->text.assign(now);
}

void TestFiring::Update() {
    // The flag is static, so this flips it for the whole program, not for one weapon.
    if (engine::Input::GetKeyDown(engine::KeyCode::F)) WeaponFiringSystem::firing = !WeaponFiringSystem::firing;
}

void PointToShoot::Update() {
    if (!engine::Input::GetMouseButtonDown(0)) return;
    engine::Ray ray;
    if (!engine::Input::MouseRay(ray)) return;
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(ray, hit)) return;
    BulletImpactData data;
    data.point = hit.point;
    data.normal = hit.normal;
    // Fixed instead of being read from the collider that was hit, so the surface does not change
    // the effect.
    data.tag = FastTag::TAGS::CONCRETE;
    data.fxScale = {1, 1, 1};
    Quorvel::MessageSystem<BulletImpactData>::SendMessage(data);
}

void DemoExplosive::Update() {
    if (!engine::Input::GetButtonDown("Fire1")) return;
    engine::Ray ray;
    if (!engine::Input::MouseRay(ray)) return;
    engine::RaycastHit hit;
    // The length is passed only to reach the two arguments after it; the largest float leaves the
    // ray practically unlimited.
    if (engine::Physics::Raycast(ray, hit, kRayLength, layerMask, engine::QueryTriggerInteraction::Ignore)) BoomAt(hit);
}

void DemExplosive::Update() {
    if (!engine::Input::GetButtonDown("Fire1")) return;
    engine::Ray ray;
    if (!engine::Input::MouseRay(ray)) return;
    engine::RaycastHit hit;
    if (engine::Physics::Raycast(ray, hit)) BoomAt(hit);
}

SHAMBLE_COMPONENT(DebugGunPositioning) {
    SHAMBLE_FIELD(elbow);
    SHAMBLE_FIELD(target);
    SHAMBLE_FIELD(text);
    // Registered along with the fields so that the editor's buttons can name these functions; a
    // rename here has to be matched in the scenes that use them.
    SHAMBLE_METHOD(AdjustX);
    SHAMBLE_METHOD(AdjustY);
    SHAMBLE_METHOD(AdjustZ);
    SHAMBLE_METHOD(AdjustElbowZ);
}
SHAMBLE_COMPONENT(TestFiring) {}
SHAMBLE_COMPONENT(PointToShoot) {
    SHAMBLE_FIELD(fx);
    SHAMBLE_FIELD(bulletHoleFx);
}
SHAMBLE_COMPONENT(DemoExplosive) { SHAMBLE_FIELD(layerMask); }
SHAMBLE_COMPONENT(DemExplosive) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterDevtoolsWeaponTestToolsTypes(engine::TypeRegistry& types) {
    types.Register<DebugGunPositioning>();
    types.Register<TestFiring>();
    types.Register<PointToShoot>();
    types.Register<DemoExplosive>();
    types.Register<DemExplosive>();
}
// registered types (convert_registration.py): end
