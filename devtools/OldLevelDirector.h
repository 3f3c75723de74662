#pragma once
// The earlier level flow for test scenes: walks the player rig over the
// navigation mesh to the EndMarker, and on a touchpad press to wherever the
// aim laser points. It needs a Player with a NavMeshAgent, an EndMarker and
// (for the press) a TargetController; what is missing is reported once and
// that part stays idle.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/data/Reflectable.h"

class Player;
namespace engine {
class NavMeshAgent;
}

class OldLevelDirector : public engine::Component {
    SHAMBLE_REFLECTABLE(OldLevelDirector);

public:
    Player* player() const { return player_.Get(); }
    engine::NavMeshAgent* agent() const { return agent_.Get(); }
    engine::Transform* body() const { return body_.Get(); }
    engine::Transform* head() const { return head_.Get(); }

protected:
    void OnCreate() override;
    void Start() override;
    void Update() override;

private:
    engine::Ref<Player> player_;
    engine::Ref<engine::NavMeshAgent> agent_;
    engine::Ref<engine::Transform> body_;
    engine::Ref<engine::Transform> head_;
    bool reportedNoTarget_ = false;
};
