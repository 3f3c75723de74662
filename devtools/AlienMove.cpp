/*
 * Start launches one endless routine that picks a random goal, turns the model toward it and
 * awaits a second routine for the walk and the pause. The two run strictly in turn, so only one
 * walk moves the object at a time.
 */
#include "devtools/AlienMove.h"
#include "engine/anim/Animator.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include <algorithm>
#include "engine/data/Registration.h"

namespace {
// Orders the two ends first, so bounds may be given either way round: Between(5, 1) draws from 1
// to 5.
float Between(float a, float b) { return engine::Random::Range(std::min(a, b), std::max(a, b)); }
}  // namespace

void AlienMove::OnCreate() { m_Transform = &transform(); }

void AlienMove::Start() {
    m_Position = transform().position();
    engine::StartRoutine(this, StartMoving());
}

void AlienMove::SetWalking(bool walking) {
    if (engine::Animator* a = m_Animator.Get()) a->SetBool("IsWalking", walking);
}

engine::Routine AlienMove::StartMoving() {
    for (;;) {
        const engine::Vec3 goal{Between(m_TopLeftBound.x, m_BottomRightBound.x), Between(m_TopLeftBound.y, m_BottomRightBound.y),
                                Between(m_TopLeftBound.z, m_BottomRightBound.z)};
        // Compares with the previous goal, so this must run before m_Position is overwritten. It
        // replaces the whole local scale with 1 or -1 on x.
        transform().SetLocalScale(goal.x >= m_Position.x ? engine::Vec3(1, 1, 1) : engine::Vec3(-1, 1, 1));
        m_Position = goal;
        const float walk = Between(m_MinMoveTime, m_MaxMoveTime);
        const float wait = Between(m_MinWaitTime, m_MaxWaitTime);
        co_await GoToPosition(walk, wait, transform().position(), goal);
    }
}

engine::Routine AlienMove::GoToPosition(float time, float waitTime, engine::Vec3 from, engine::Vec3 to) {
    SetWalking(true);
    float elapsed = 0;
    // With a time of zero the loop is skipped, which also avoids the division by zero. The last
    // step stops just short of the goal: 2 s in 0.5 s frames ends at 0.75 of the way. The next
    // walk starts from the real position, so nothing jumps.
    while (elapsed < time) {
        transform().SetPosition(glm::mix(from, to, elapsed / time));
        elapsed += engine::Time::deltaTime();
        co_await engine::NextFrame();
    }
    SetWalking(false);
    // A walk and a pause of zero would spin forever inside one frame.
    if (waitTime > 0)
        co_await engine::WaitForSeconds(waitTime);
    else
        co_await engine::NextFrame();
}

SHAMBLE_COMPONENT(AlienMove) {
    SHAMBLE_FIELD(m_TopLeftBound);
    SHAMBLE_FIELD(m_BottomRightBound);
    SHAMBLE_FIELD(m_MinMoveTime);
    SHAMBLE_FIELD(m_MaxMoveTime);
    SHAMBLE_FIELD(m_MinWaitTime);
    SHAMBLE_FIELD(m_MaxWaitTime);
    SHAMBLE_FIELD(m_Animator);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterDevtoolsAlienMoveTypes(engine::TypeRegistry& types) {
    types.Register<AlienMove>();
}
// registered types (convert_registration.py): end
