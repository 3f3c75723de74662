#include "enemies/Tracker.h"

#include "engine/core/Engine.h"
#include "engine/core/StartupHooks.h"
#include "engine/data/Reflection.h"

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

SHAMBLE_REFLECT_ENUM(Tracker::TYPE, {{"NO_TARGET", 0}, {"POSITIONAL", 1}, {"TRANSFORM", 2}});

SHAMBLE_REFLECT_COMPONENT(Tracker) {
    t.Field("positionTarget", &Tracker::positionTarget_);
    t.Field("transformTarget", &Tracker::transformTarget_);
    t.Field("trackingType", &Tracker::trackingType_);
}
