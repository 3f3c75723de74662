/*
 * Gives the small test types their registered names, fields and methods, so that scene and
 * template files can create them, fill them and wire calls to them by text. The registration
 * function lists the same types for the macro on the last line.
 */
#include "TestComponents.h"

#include "engine/core/Engine.h"
#include "engine/data/Reflection.h"
#include "TypeSetup.h"

void dt::TestSeeker::OnCreate() { foundOnCreate = static_cast<int>(engine::Engine::Get().FindAll<dt::TestCounter>().size()); }

void dt::TestLatch::OnAttach() {
    // Looks first, so a counter already on the object is kept and no second one appears.
    if (!gameObject().GetComponent<TestCounter>()) gameObject().AddComponent<TestCounter>();
}

// The numbers must match the order in DoorKind: Swing is 0, Sliding is 1.
SHAMBLE_ENUM(dt::DoorKind, {{"Swing", 0}, {"Sliding", 1}});
SHAMBLE_RECORD_AS(dt::Stop, "TestStop") {
    SHAMBLE_FIELD(wait);
    SHAMBLE_FIELD(label);
}
SHAMBLE_RECORD_AS(dt::TestSetting, "TestSetting") {
    SHAMBLE_FIELD(poolSize);
    SHAMBLE_FIELD(names);
    SHAMBLE_FIELD(color);
}
// `bumps` is not registered, so tests read it straight from the object.
SHAMBLE_COMPONENT_AS(dt::TestCounter, "TestCounter") {
    SHAMBLE_FIELD(total);
    SHAMBLE_METHOD(Add);
    SHAMBLE_METHOD(Bump);
}
SHAMBLE_COMPONENT_AS(dt::TestDoor, "TestDoor") {
    SHAMBLE_FIELD(speed);
    SHAMBLE_FIELD(kind);
    SHAMBLE_FIELD(partner);
    SHAMBLE_FIELD(hinge);
    SHAMBLE_FIELD(self);
    SHAMBLE_FIELD(spawn);
    SHAMBLE_FIELD(stops);
    SHAMBLE_FIELD(onOpen);
    SHAMBLE_METHOD(Open);
}
SHAMBLE_COMPONENT_AS(dt::TestWatcher, "TestWatcher") { SHAMBLE_FIELD(target); }
SHAMBLE_COMPONENT_AS(dt::TestSeeker, "TestSeeker") {}
SHAMBLE_COMPONENT_AS(dt::TestWeighted, "TestWeighted") { SHAMBLE_FIELD(weight); }
SHAMBLE_COMPONENT_AS(dt::TestLatch, "TestLatch") {
    // Brings in `weight`, which the latch does not list itself.
    t.Base<dt::TestWeighted>();
    SHAMBLE_FIELD(stop);
    SHAMBLE_FIELD(counters);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterTestsEngineDataTestComponentsTypes(engine::TypeRegistry& types) {
    types.Register<dt::DoorKind>();
    types.Register<dt::Stop>();
    types.Register<dt::TestSetting>();
    types.Register<dt::TestCounter>();
    types.Register<dt::TestDoor>();
    types.Register<dt::TestWatcher>();
    types.Register<dt::TestSeeker>();
    types.Register<dt::TestWeighted>();
    types.Register<dt::TestLatch>();
}
SHAMBLE_TEST_TYPES(RegisterTestsEngineDataTestComponentsTypes);
// registered types (convert_registration.py): end
