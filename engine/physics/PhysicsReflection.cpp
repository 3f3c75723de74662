// Registration of the physics components for scene files and templates.
#include "engine/data/Registration.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

// The numbers are given by hand and skip 3 and 4: Acceleration is 5 although it stands fourth, so
// a mode's place in this list does not set its value.
SHAMBLE_ENUM(engine::ForceMode, {{"Force", 0}, {"Impulse", 1}, {"VelocityChange", 2}, {"Acceleration", 5}});
SHAMBLE_ENUM(engine::CollisionDetectionMode,
                     {{"Discrete", 0}, {"Continuous", 1}, {"ContinuousDynamic", 2}, {"ContinuousSpeculative", 3}});

// The four shapes below take these two fields in through t.Base, so a field added here reaches all
// of them.
SHAMBLE_COMPONENT_AS(engine::Collider, "Collider") {
    SHAMBLE_FIELD_AS("isTrigger", isTrigger_);
    SHAMBLE_FIELD_AS("walkable", walkable_);
}

SHAMBLE_COMPONENT_AS(engine::BoxCollider, "BoxCollider") {
    t.Base<engine::Collider>();
    SHAMBLE_FIELD_AS("center", center_);
    SHAMBLE_FIELD_AS("size", size_);
}

SHAMBLE_COMPONENT_AS(engine::SphereCollider, "SphereCollider") {
    t.Base<engine::Collider>();
    SHAMBLE_FIELD_AS("center", center_);
    SHAMBLE_FIELD_AS("radius", radius_);
}

SHAMBLE_COMPONENT_AS(engine::CapsuleCollider, "CapsuleCollider") {
    t.Base<engine::Collider>();
    SHAMBLE_FIELD_AS("center", center_);
    SHAMBLE_FIELD_AS("radius", radius_);
    SHAMBLE_FIELD_AS("height", height_);
    SHAMBLE_FIELD_AS("direction", direction_);  // 0 X, 1 Y, 2 Z
}

SHAMBLE_COMPONENT_AS(engine::MeshCollider, "MeshCollider") {
    t.Base<engine::Collider>();
    SHAMBLE_FIELD_AS("vertices", vertices_);
    SHAMBLE_FIELD_AS("triangles", triangles_);
    SHAMBLE_FIELD_AS("uvs", uvs_);
}

// The fields bind straight to the members and bypass the setters, so a loaded value can be out of
// range. PhysicsWorld::Add replaces a bad mass or drag when the body joins: a mass of 0 becomes 1,
// a negative angularDrag becomes 0.05.
SHAMBLE_COMPONENT_AS(engine::Rigidbody, "Rigidbody") {
    SHAMBLE_FIELD_AS("mass", mass_);
    SHAMBLE_FIELD_AS("drag", drag_);
    SHAMBLE_FIELD_AS("angularDrag", angularDrag_);
    SHAMBLE_FIELD_AS("useGravity", useGravity_);
    SHAMBLE_FIELD_AS("isKinematic", isKinematic_);
    SHAMBLE_FIELD_AS("detectCollisions", detectCollisions_);
    SHAMBLE_FIELD_AS("collisionDetectionMode", collisionMode_);
    SHAMBLE_FIELD_AS("maxAngularVelocity", maxAngularVelocity_);  // below 0: the project default
    SHAMBLE_METHOD(Sleep);
    SHAMBLE_METHOD(WakeUp);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEnginePhysicsPhysicsReflectionTypes(engine::TypeRegistry& types) {
    // The enums come first and Collider comes before the four types that name it as their base, so
    // a type is registered before another one here refers to it.
    types.Register<engine::ForceMode>();
    types.Register<engine::CollisionDetectionMode>();
    types.Register<engine::Collider>();
    types.Register<engine::BoxCollider>();
    types.Register<engine::SphereCollider>();
    types.Register<engine::CapsuleCollider>();
    types.Register<engine::MeshCollider>();
    types.Register<engine::Rigidbody>();
}
// registered types (convert_registration.py): end
