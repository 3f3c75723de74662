#pragma once
// Ends its object's life `lifespan` seconds (plus or minus a random spread)
// after each activation: switched off, taken back into the pool that handed
// it out, or destroyed.
#include "engine/core/Component.h"
#include "engine/data/Reflectable.h"
#include "engine/pool/Poolable.h"

namespace engine {
class Pool;
}

class TimedLife : public engine::Component, public engine::IPoolable {
public:
    bool DeactivateNotKill = false;
    float lifespanvariation = 0;
    // Set in the editor; at run time the time left.
    float lifespan = 0;
    // The editor's lifespan, remembered at creation (not an editor field).
    float lifespanmax = 0;

    void OnSpawned(engine::Pool& pool) override;

protected:
    void OnCreate() override;
    void OnActivate() override;
    void Update() override;

private:
    engine::Ref<engine::Pool> sourcepool;
};
