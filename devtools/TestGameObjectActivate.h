#pragma once
// Test scene of switching many zombies on and off: the trigger sweeps them on
// (first to last) or off (last to first), one per frame; keys flip all of
// them, their zombie parts, bodies and bone roots, or their animators at once.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/data/Reflectable.h"
#include "engine/routines/Routine.h"
#include <cstdint>
#include <vector>

namespace engine {
class Animator;
class SkinnedMeshRenderer;
}  // namespace engine
class ZombieGameObject;

class TestGameObjectActivate : public engine::Component {
    SHAMBLE_REFLECTABLE(TestGameObjectActivate);

public:
    enum class SPAWN_STATE : int { IDLE = 0, SPAWNING = 1, DESPAWNING = 2 };

    std::vector<engine::Ref<engine::SkinnedMeshRenderer>> skinned_mesh_renderers;
    std::vector<engine::Ref<engine::GameObject>> simple_root_bone_transforms;
    std::vector<engine::Ref<engine::Animator>> animators;
    std::vector<engine::Ref<engine::GameObject>> zombies;  // the animators' objects, in the same order
    std::vector<engine::Ref<ZombieGameObject>> zgos;

    SPAWN_STATE spawnState() const { return spawn_state; }

protected:
    void OnCreate() override;
    void Start() override;
    void Update() override;

private:
    engine::Routine StartUp();
    void Sweep();

    SPAWN_STATE spawn_state = SPAWN_STATE::IDLE;
    std::int32_t spawn_index = 0;
    bool direction = false;  // false: the next sweep activates
};
