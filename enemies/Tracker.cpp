/*
 * Records what a zombie aims at and uses the component's enabled flag to decide whether Update has
 * to run. The DoTarget overloads and ClearTarget set type and flag together, and Update falls back
 * to no target once the tracked transform is gone. Targets of the other kinds are left in place,
 * so readers must check TrackingType before using one.
 */
#include "enemies/Tracker.h"

#include "engine/core/Engine.h"
#include "engine/core/StartupHooks.h"
#include "engine/data/Registration.h"

using namespace engine;

void Tracker::OnCreate() {
    // Keep the invariant for objects loaded with a stored target type.
    SetEnabled(trackingType_ == TYPE::TRANSFORM);
}

void Tracker::DoTarget(const Vec3& target) {
    positionTarget_ = target;
    trackingType_ = TYPE::POSITIONAL;
    SetEnabled(false);
}

void Tracker::DoTarget(Transform* target) {
    // A null target is accepted: the type reads TRANSFORM until the next Update resets it, so
    // callers must test the pointer too.
    transformTarget_ = target;
    trackingType_ = TYPE::TRANSFORM;
    SetEnabled(true);
}

void Tracker::ClearTarget() {
    trackingType_ = TYPE::NO_TARGET;
    SetEnabled(false);
}

void Tracker::Update() {
    if (!transformTarget_) {
        trackingType_ = TYPE::NO_TARGET;
        SetEnabled(false);
    }
}

void Tracker::Preload() {
    GameObject* go = GameObject::Create("[TrackerExtension Preload]");
    auto* t = go->AddComponent<Tracker>();
    t->DoTarget(Vec3(0));
    t->DoTarget(&go->transform());
    t->ClearTarget();
    Engine::Destroy(go);
}

static StartupHook trackerPreload(StartupGroup::AfterSceneLoad, "Tracker.Preload", &Tracker::Preload);

SHAMBLE_ENUM(Tracker::TYPE, {{"NO_TARGET", 0}, {"POSITIONAL", 1}, {"TRANSFORM", 2}});

SHAMBLE_COMPONENT(Tracker) {
    // The stored names carry no trailing underscore, so renaming a member need not touch saved
    // data.
    SHAMBLE_FIELD_AS("positionTarget", positionTarget_);
    SHAMBLE_FIELD_AS("transformTarget", transformTarget_);
    SHAMBLE_FIELD_AS("trackingType", trackingType_);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnemiesTrackerTypes(engine::TypeRegistry& types) {
    types.Register<Tracker::TYPE>();
    types.Register<Tracker>();
}
// registered types (convert_registration.py): end
