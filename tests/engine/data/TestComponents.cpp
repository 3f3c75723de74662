#include "TestComponents.h"

#include "engine/core/Engine.h"
#include "engine/data/Reflection.h"

void dt::TestSeeker::OnCreate() { foundOnCreate = static_cast<int>(engine::Engine::Get().FindAll<dt::TestCounter>().size()); }

SHAMBLE_REFLECT_ENUM(dt::DoorKind, {{"Swing", 0}, {"Sliding", 1}});
SHAMBLE_REFLECT_RECORD_AS(dt::Stop, "TestStop") {
    t.Field("wait", &dt::Stop::wait);
    t.Field("label", &dt::Stop::label);
}
SHAMBLE_REFLECT_RECORD_AS(dt::TestSetting, "TestSetting") {
    t.Field("poolSize", &dt::TestSetting::poolSize);
    t.Field("names", &dt::TestSetting::names);
    t.Field("color", &dt::TestSetting::color);
}
SHAMBLE_REFLECT_COMPONENT_AS(dt::TestCounter, "TestCounter") {
    t.Field("total", &dt::TestCounter::total);
    t.Method("Add", &dt::TestCounter::Add);
    t.Method("Bump", &dt::TestCounter::Bump);
}
SHAMBLE_REFLECT_COMPONENT_AS(dt::TestDoor, "TestDoor") {
    t.Field("speed", &dt::TestDoor::speed);
    t.Field("kind", &dt::TestDoor::kind);
    t.Field("partner", &dt::TestDoor::partner);
    t.Field("hinge", &dt::TestDoor::hinge);
    t.Field("self", &dt::TestDoor::self);
    t.Field("spawn", &dt::TestDoor::spawn);
    t.Field("stops", &dt::TestDoor::stops);
    t.Field("onOpen", &dt::TestDoor::onOpen);
    t.Method("Open", &dt::TestDoor::Open);
}
SHAMBLE_REFLECT_COMPONENT_AS(dt::TestWatcher, "TestWatcher") { t.Field("target", &dt::TestWatcher::target); }
SHAMBLE_REFLECT_COMPONENT_AS(dt::TestSeeker, "TestSeeker") {}
