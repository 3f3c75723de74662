#pragma once
// A prop that wanders: walks in a straight line to a random point of a box,
// pauses, and goes again, mirrored along x while it walks toward smaller x.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/Types.h"
#include "engine/data/Reflectable.h"
#include "engine/routines/Routine.h"

namespace engine {
class Animator;
}

class AlienMove : public engine::Component {
    SHAMBLE_REFLECTABLE(AlienMove);

public:
    engine::Vec3 m_TopLeftBound{0, 0, 0};
    engine::Vec3 m_BottomRightBound{0, 0, 0};
    float m_MinMoveTime = 2.0f;
    float m_MaxMoveTime = 5.0f;
    float m_MinWaitTime = 0.0f;
    float m_MaxWaitTime = 2.0f;
    engine::Ref<engine::Animator> m_Animator;  // gets the bool "IsWalking"

    const engine::Vec3& goal() const { return m_Position; }

protected:
    void OnCreate() override;
    void Start() override;

private:
    engine::Routine StartMoving();
    engine::Routine GoToPosition(float time, float waitTime, engine::Vec3 from, engine::Vec3 to);
    void SetWalking(bool walking);

    engine::Ref<engine::Transform> m_Transform;
    engine::Vec3 m_Position{0, 0, 0};
};
