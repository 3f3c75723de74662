#include "combat/Destructable.h"

#include "combat/DirectDamageHandler.h"
#include "combat/Explosive.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/data/Registration.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Renderer.h"
#include "framework/MessageSystem.h"
#include "framework/messages/CombatMessages.h"
#include <algorithm>
#include <climits>
#include <cmath>

using namespace engine;

void Destructable::OnCreate() {
    mainRenderer = GetComponent<Renderer>();
    mainCollider = GetComponent<Collider>();
    audioSource = GetComponent<AudioSource>();
    if (AudioSource* a = audioSource.Get()) a->pitch = Random::Range(1.0f, 1.3f);
    navMeshObstacle = GetComponent<NavMeshObstacle>();
    mainRb = GetComponent<Rigidbody>();

    const std::size_t n = Chunks.size();
    chunkRbs.assign(n, {});
    chunkTransforms.assign(n, {});
    chunkOriginalPositions.assign(n, Vec3(0));
    chunkOriginalRotations.assign(n, Quat(1, 0, 0, 0));
    for (std::size_t i = 0; i < n; ++i) {
        GameObject* chunk = Chunks[i].Get();
        if (!chunk) continue;  // an empty slot in the level data: that piece is left out
        chunkRbs[i] = chunk->GetComponent<Rigidbody>();
        chunkTransforms[i] = &chunk->transform();
        chunkOriginalPositions[i] = chunk->transform().position();
        chunkOriginalRotations[i] = chunk->transform().rotation();
    }
    rootOriginalPosition = transform().localPosition();
    rootOriginalRotation = transform().localRotation();
}

void Destructable::OnActivate() {
    alreadyTriggered_ = false;
    fuseTimer_ = 0;
    sleepRBTimer_ = 0;
    health = initialHealth;
    transform().SetLocalPositionAndRotation(rootOriginalPosition, rootOriginalRotation);
    for (std::size_t i = 0; i < chunkTransforms.size(); ++i) {
        Transform* t = chunkTransforms[i].Get();
        if (!t) continue;
        t->SetPositionAndRotation(chunkOriginalPositions[i], chunkOriginalRotations[i]);
        if (t->gameObject().activeSelf()) t->gameObject().SetActive(false);
    }
    if (Collider* c = mainCollider.Get()) c->SetEnabled(true);
    if (Renderer* r = mainRenderer.Get()) r->SetEnabled(true);
    if (NavMeshObstacle* o = navMeshObstacle.Get()) o->SetEnabled(true);
    if (Rigidbody* rb = mainRb.Get()) {
        rb->SetKinematic(false);
        rb->SetDetectCollisions(true);
    }
}

void Destructable::TakeDamage(float damage) {
    // Cut toward zero like all damage into integer health; stop at the int
    // range so that hits on a broken prop can never wrap it back to full.
    const long long next = static_cast<long long>(health) - TruncateDamage(damage);
    health = static_cast<int>(std::clamp<long long>(next, INT_MIN, INT_MAX));
    if (health <= 0) LightFuse();
}

void Destructable::LightFuse() {
    if (alreadyTriggered_) return;
    alreadyTriggered_ = true;
    // A negative (or unset) fuse would never count down and leave the prop
    // lit but whole for good; it breaks at once instead.
    const float fuse = std::isfinite(fuseTime) ? std::max(fuseTime, 0.0f) : 0.0f;
    fuseTimer_ = fuse + kFuseMargin;
}

void Destructable::Update() {
    const float dt = Time::deltaTime();
    if (fuseTimer_ > 0) {
        fuseTimer_ -= dt;
        if (fuseTimer_ <= 0) {
            fuseTimer_ = 0;
            Break();
            // Queued only now, with the prop's collider already off: a prop
            // is never hurt by its own charge.
            if (Explosive* e = useExplosive.Get()) e->NotifyExplosion();
        }
    }
    if (sleepRBTimer_ > 0) {
        sleepRBTimer_ -= dt;
        if (sleepRBTimer_ <= 0) {
            sleepRBTimer_ = 0;
            for (auto& chunk : Chunks)
                if (GameObject* g = chunk.Get()) g->SetActive(false);
        }
    }
}

void Destructable::Break() {
    if (Rigidbody* rb = mainRb.Get()) rb->SetDetectCollisions(false);
    if (Renderer* r = mainRenderer.Get()) r->SetEnabled(false);
    if (Collider* c = mainCollider.Get()) c->SetEnabled(false);
    if (NavMeshObstacle* o = navMeshObstacle.Get()) o->SetEnabled(false);
    if (Rigidbody* rb = mainRb.Get()) rb->SetKinematic(true);

    for (std::size_t i = 0; i < Chunks.size(); ++i) {
        GameObject* chunk = Chunks[i].Get();
        if (!chunk) continue;
        chunk->SetActive(true);
        Rigidbody* rb = i < chunkRbs.size() ? chunkRbs[i].Get() : nullptr;
        if (!rb) continue;
        rb->SetKinematic(false);
        // A body keeps its speed while switched off: a prop broken a second
        // time must not hand its chunks the last flight's motion.
        rb->SetVelocity(Vec3(0));
        rb->SetAngularVelocity(Vec3(0));
        rb->AddRelativeForce(Vec3(0, 0, -ExplosionForce));
        const float r1 = Random::Range(-5.0f, 5.0f);
        const float r2 = Random::Range(-5.0f, 5.0f);
        rb->AddRelativeTorque(Vec3(0, 0, -ChunksRotation * r1));
        rb->AddRelativeTorque(Vec3(-ChunksRotation * r2, 0, 0));
    }
    sleepRBTimer_ = kChunkLifetime;
    static PropBrokenData broken;
    broken.prop = &gameObject();
    Quorvel::MessageSystem<PropBrokenData>::SendMessage(broken);
}

SHAMBLE_COMPONENT(Destructable) {
    SHAMBLE_FIELD(Chunks);
    SHAMBLE_FIELD(fuseTime);
    SHAMBLE_FIELD(initialHealth);
    SHAMBLE_FIELD(health);
    SHAMBLE_FIELD(ExplosionForce);
    SHAMBLE_FIELD(ChunksRotation);
    SHAMBLE_FIELD(BreakByClick);
    SHAMBLE_FIELD(useExplosive);
    SHAMBLE_METHOD(Trigger);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterCombatDestructableTypes(engine::TypeRegistry& types) {
    types.Register<Destructable>();
}
// registered types (convert_registration.py): end
