/*
 * Turns key presses and clicks into bus messages for a zombie made by the factory. One zombie is
 * held in zombieInstance, and the orders for attack, idle, hurt and kill go to that one. Target
 * and move orders are sent without naming a receiver. A click casts a ray and picks the message by
 * the layer of what it hit. The component also listens for DirectDamageData on its own behalf, to
 * log it.
 */
#include "devtools/Demo.h"

#include "enemies/EnemyInterfaces.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/data/Registration.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/xr/Input.h"
#include "framework/GameObjectFactory.h"
#include "framework/MessageSystem.h"
#include "framework/messages/ZombieOrderMessages.h"

using engine::Input;
using engine::KeyCode;

// Makes the first zombie at creation, so the keys have one to act on before S is ever pressed.
void Demo::OnCreate() { MakeZombie(); }

void Demo::OnActivate() { Quorvel::MessageSystem<DirectDamageData>::AddListener(this); }
void Demo::OnDeactivate() { Quorvel::MessageSystem<DirectDamageData>::RemoveListener(this); }

void Demo::Handle(DirectDamageData data) { engine::Log::Info("Took damage : {}", data.damage); }

void Demo::MakeZombie() {
    GameObjectFactory* f = factory.Get();
    if (!f) {
        engine::Log::Error("Demo on \"{}\": no factory to make the zombie with", gameObject().name());
        return;
    }
    // Overwrites the reference to the zombie made before. That one is not destroyed here; it just
    // stops getting the orders sent to a single zombie.
    zombieInstance = f->Make(zombiePrefab, transform().position(), engine::kIdentity);
}

void Demo::Update() {
    if (Input::GetKeyDown(KeyCode::S)) MakeZombie();
    if (Input::GetKeyDown(KeyCode::T)) {
        TargetCommandData data;
        // The target is this object's own transform, so the zombies are sent toward the Demo
        // object.
        data.transformTarget = &transform();
        data.type = TargetCommandData::Type::TRANSFORM;
        Quorvel::MessageSystem<TargetCommandData>::SendMessage(data);
    }
    // Read after the S key is handled, so a zombie made this frame is the one addressed. It is
    // null when none was made or the last one is gone, and the keys that need it then do nothing.
    engine::GameObject* zombie = zombieInstance.Get();
    if (Input::GetKeyDown(KeyCode::A) && zombie) {
        AttackCommandData data;
        data.type = AttackCommandData::Type::NON_TARGETTED;
        Quorvel::MessageSystem<AttackCommandData>::SendMessage(zombie, data);
    }
    // Goes through the IHurtable interface directly rather than over the bus; a zombie without
    // that component is skipped.
    if (Input::GetKeyDown(KeyCode::H) && zombie)
        if (auto* h = zombie->GetComponent<IHurtable>()) h->Hurt();
    if (Input::GetKeyDown(KeyCode::I) && zombie) Quorvel::MessageSystem<IdleCommandData>::SendMessage(zombie);
    if (Input::GetKeyDown(KeyCode::M)) Quorvel::MessageSystem<MoveCommandData>::SendMessage();
    if (Input::GetKeyDown(KeyCode::K) && zombie) {
        DirectDamageData data;
        data.source = &gameObject();
        data.damage = kKillDamage;
        Quorvel::MessageSystem<DirectDamageData>::SendMessage(zombie, data);
    }
    if (Input::GetMouseButtonDown(0)) Click();
}

void Demo::Click() {
    engine::Ray ray;
    if (!Input::MouseRay(ray)) return;
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(ray, hit)) return;
    engine::Collider* col = hit.collider();
    if (!col) return;
    // Kept in a local because the collider may no longer exist by the second layer test.
    const int layer = col->gameObject().layer();
    // The mask holds one bit per layer: layer 3 is tested as 1 << 3 = 8. The two masks are tested
    // separately, so a layer in both gives a target order and a shot.
    if (sceneStaticLayer & (1 << layer)) {
        TargetCommandData data;
        data.positionalTarget = hit.point;
        data.type = TargetCommandData::Type::POSITIONAL;
        Quorvel::MessageSystem<TargetCommandData>::SendMessage(data);
    }
    // The hit collider may have gone with the target order above.
    if ((shootableLayer & (1 << layer)) && hit.collider()) {
        ProjectileShotData shot;
        // Without a main camera the shot keeps its default origin and is still sent.
        if (engine::Camera* cam = engine::Camera::main()) shot.origin = cam->transform().position();
        // Zero damage leaves the push and the hit details as the content of the shot.
        shot.damage = 0;
        shot.impactForce = kImpactForce;
        shot.hitInfo = hit;
        Quorvel::MessageSystem<ProjectileShotData>::SendMessage(&hit.collider()->gameObject(), shot);
    }
}

SHAMBLE_COMPONENT(Demo) {
    SHAMBLE_FIELD(factory);
    SHAMBLE_FIELD(zombiePrefab);
    SHAMBLE_FIELD(zombieInstance);
    SHAMBLE_FIELD(shootableLayer);
    SHAMBLE_FIELD(sceneStaticLayer);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterDevtoolsDemoTypes(engine::TypeRegistry& types) {
    types.Register<Demo>();
}
// registered types (convert_registration.py): end
