#pragma once
// A prop that bullets and blasts break: after a short fuse its own body
// hides and its pre-placed, hidden chunks fly off under physics and vanish
// 3 s later. An explosive on it goes off at the break. Re-activating the
// prop's object restores it whole.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Types.h"
#include "engine/physics/Collision.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/CombatMessages.h"
#include <vector>

namespace engine {
class AudioSource;
class Collider;
class NavMeshObstacle;
class Renderer;
class Rigidbody;
class Transform;
}  // namespace engine
class Explosive;

class Destructable : public engine::Component,
                     public Quorvel::IMessageSystemHandler<ExplosionData>,
                     public engine::IClickHandler {
public:
    static constexpr float kChunkLifetime = 3.0f;
    // Added to the fuse so that a fuse of 0 still waits for one update.
    static constexpr float kFuseMargin = 0.01f;

    std::vector<engine::Ref<engine::GameObject>> Chunks;
    float fuseTime = 3;
    int initialHealth = 100;
    int health = 0;
    float ExplosionForce = 200;
    float ChunksRotation = 20;
    bool BreakByClick = true;
    engine::Ref<Explosive> useExplosive;

    // Bullet hit from the shot; only the damage is read.
    void Handle(ProjectileShotData data) { TakeDamage(data.damage); }
    // Blast from the explosion service; only the damage is read.
    void Handle(ExplosionData data) override { TakeDamage(data.damage); }
    engine::GameObject* GetGameObject() override { return &gameObject(); }
    // Lights the fuse without damage (scene events).
    void Trigger() { LightFuse(); }
    void OnMouseDown() override {
        if (BreakByClick) LightFuse();
    }

    bool alreadyTriggered() const { return alreadyTriggered_; }
    float fuseTimer() const { return fuseTimer_; }
    float sleepRBTimer() const { return sleepRBTimer_; }

protected:
    void OnCreate() override;
    void OnActivate() override;
    void Update() override;

private:
    void TakeDamage(float damage);
    void LightFuse();
    void Break();

    engine::Ref<engine::Rigidbody> mainRb;
    engine::Ref<engine::Renderer> mainRenderer;
    engine::Ref<engine::Collider> mainCollider;
    engine::Ref<engine::NavMeshObstacle> navMeshObstacle;
    engine::Ref<engine::AudioSource> audioSource;
    // Filled when the prop wakes, in Chunks order, so the break and the
    // restore allocate nothing.
    std::vector<engine::Ref<engine::Rigidbody>> chunkRbs;
    std::vector<engine::Ref<engine::Transform>> chunkTransforms;
    std::vector<engine::Vec3> chunkOriginalPositions;
    std::vector<engine::Quat> chunkOriginalRotations;
    engine::Vec3 rootOriginalPosition{0};
    engine::Quat rootOriginalRotation{1, 0, 0, 0};
    float fuseTimer_ = 0;
    float sleepRBTimer_ = 0;
    bool alreadyTriggered_ = false;
};
