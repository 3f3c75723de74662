#include "enemies/ZombieParts.h"

#include "engine/data/Registration.h"

using namespace engine;

void ZombieExplosiveMessageForwarder::OnCreate() {
    sbt_ = gameObject().GetComponent<IBoneRigidbodySource>();
    // A root set in the editor is linked at once; the kind controller may
    // link it again after loading the model.
    if (GameObject* r = root.Get()) Init(r);
}

void ZombieExplosiveMessageForwarder::Init(GameObject* rootObject) {
    root = rootObject;
    rootExplosionHandler_.Reset();
    if (!rootObject) return;
    // Never itself: a forwarder on the root object would hand the blast round for ever.
    for (auto& c : rootObject->components()) {
        auto* h = dynamic_cast<Quorvel::IMessageSystemHandler<ExplosionData>*>(c.get());
        if (h && h != this && c->IsAlive()) {
            rootExplosionHandler_ = h;
            return;
        }
    }
}

void ZombieExplosiveMessageForwarder::Handle(ExplosionData data) {
    if (auto* h = rootExplosionHandler_.Get()) h->Handle(data);
}

SHAMBLE_COMPONENT(ZombieHead) {}
SHAMBLE_COMPONENT(ZombieBody) {}
SHAMBLE_COMPONENT(ZombieExplosiveMessageForwarder) { SHAMBLE_FIELD(root); }
SHAMBLE_COMPONENT(ZombieColliderMessageForwarder) {
    SHAMBLE_FIELD(root);
    SHAMBLE_FIELD(sbt);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesZombiePartsTypes(engine::TypeRegistry& types) {
    types.Register<ZombieHead>();
    types.Register<ZombieBody>();
    types.Register<ZombieExplosiveMessageForwarder>();
    types.Register<ZombieColliderMessageForwarder>();
}
// registered types (convert_registration.py): end
