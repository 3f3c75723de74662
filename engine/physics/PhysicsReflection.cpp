// Registration of the physics components for scene files and templates.
#include "engine/data/Reflection.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

SHAMBLE_REFLECT_ENUM(engine::ForceMode, {{"Force", 0}, {"Impulse", 1}, {"VelocityChange", 2}, {"Acceleration", 5}});
SHAMBLE_REFLECT_ENUM(engine::CollisionDetectionMode,
                     {{"Discrete", 0}, {"Continuous", 1}, {"ContinuousDynamic", 2}, {"ContinuousSpeculative", 3}});

SHAMBLE_REFLECT_COMPONENT_AS(engine::Collider, "Collider") {
    t.Field("isTrigger", &engine::Collider::isTrigger_);
    t.Field("walkable", &engine::Collider::walkable_);
}

SHAMBLE_REFLECT_COMPONENT_AS(engine::BoxCollider, "BoxCollider") {
    t.Base<engine::Collider>();
    t.Field("center", &engine::BoxCollider::center_);
    t.Field("size", &engine::BoxCollider::size_);
}

SHAMBLE_REFLECT_COMPONENT_AS(engine::SphereCollider, "SphereCollider") {
    t.Base<engine::Collider>();
    t.Field("center", &engine::SphereCollider::center_);
    t.Field("radius", &engine::SphereCollider::radius_);
}

SHAMBLE_REFLECT_COMPONENT_AS(engine::CapsuleCollider, "CapsuleCollider") {
    t.Base<engine::Collider>();
    t.Field("center", &engine::CapsuleCollider::center_);
    t.Field("radius", &engine::CapsuleCollider::radius_);
    t.Field("height", &engine::CapsuleCollider::height_);
    t.Field("direction", &engine::CapsuleCollider::direction_);  // 0 X, 1 Y, 2 Z
}

SHAMBLE_REFLECT_COMPONENT_AS(engine::MeshCollider, "MeshCollider") {
    t.Base<engine::Collider>();
    t.Field("vertices", &engine::MeshCollider::vertices_);
    t.Field("triangles", &engine::MeshCollider::triangles_);
    t.Field("uvs", &engine::MeshCollider::uvs_);
}

SHAMBLE_REFLECT_COMPONENT_AS(engine::Rigidbody, "Rigidbody") {
    t.Field("mass", &engine::Rigidbody::mass_);
    t.Field("drag", &engine::Rigidbody::drag_);
    t.Field("angularDrag", &engine::Rigidbody::angularDrag_);
    t.Field("useGravity", &engine::Rigidbody::useGravity_);
    t.Field("isKinematic", &engine::Rigidbody::isKinematic_);
    t.Field("detectCollisions", &engine::Rigidbody::detectCollisions_);
    t.Field("collisionDetectionMode", &engine::Rigidbody::collisionMode_);
    t.Field("maxAngularVelocity", &engine::Rigidbody::maxAngularVelocity_);  // below 0: the project default
    t.Method("Sleep", &engine::Rigidbody::Sleep);
    t.Method("WakeUp", &engine::Rigidbody::WakeUp);
}
