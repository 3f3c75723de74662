#pragma once
// Small scenes of colliders and bodies built in code.
#include "EngineFixture.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

namespace shamble_test {

class PhysicsTest : public EngineTest {
protected:
    static constexpr float kStep = 0.02f;  // the engine's default fixed step
    // Frames of exactly one fixed step each.
    void Step(int frames = 1) { Tick(frames, kStep); }

    engine::BoxCollider* Box(const std::string& name, engine::Vec3 pos, engine::Vec3 size = engine::Vec3(1), int layer = 0,
                             bool trigger = false, engine::GameObject* parent = nullptr) {
        auto* g = Make(name, parent);
        g->SetLayer(layer);
        g->transform().SetPosition(pos);
        auto* b = g->AddComponent<engine::BoxCollider>();
        b->SetSize(size);
        b->SetTrigger(trigger);
        return b;
    }
    engine::SphereCollider* Sphere(const std::string& name, engine::Vec3 pos, float radius = 0.5f, int layer = 0,
                                   engine::GameObject* parent = nullptr) {
        auto* g = Make(name, parent);
        g->SetLayer(layer);
        g->transform().SetPosition(pos);
        auto* s = g->AddComponent<engine::SphereCollider>();
        s->SetRadius(radius);
        return s;
    }
    // A free body with a unit sphere, gravity off unless asked.
    engine::Rigidbody* Ball(const std::string& name, engine::Vec3 pos, float mass = 1, bool gravity = false) {
        auto* s = Sphere(name, pos, 0.5f);
        auto* rb = s->gameObject().AddComponent<engine::Rigidbody>();
        rb->SetMass(mass);
        rb->SetUseGravity(gravity);
        return rb;
    }
};

}  // namespace shamble_test
