#pragma once
// Sends its object back a fixed time after each activation: by switching it
// off (the way back into the ring pool), into a named pool, or by destroying it.
#include "engine/core/Component.h"
#include "engine/data/Reflectable.h"
#include <string>

class AutoDespawn : public engine::Component {
public:
    float time = 0;
    std::string poolName;
    bool useFastPoolManager = false;

protected:
    void OnActivate() override;
    void Update() override;

private:
    SHAMBLE_REFLECTABLE(AutoDespawn);
    float timer = 0;
    bool reported_ = false;
};
