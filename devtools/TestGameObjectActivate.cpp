/*
 * Collects the scene's zombies and their parts when created, switches every collected zombie on at
 * the start, and then flips them on input. Key presses act on a whole list at once, while the
 * trigger only sets up a sweep: spawn_state, spawn_index and direction hold its progress, and
 * Sweep moves it on by one object per Update. The lists are taken once, so objects made later are
 * not included, and references that no longer resolve are skipped.
 */
#include "devtools/TestGameObjectActivate.h"

#include "devtools/ZombieGameObject.h"
#include "enemies/SyncBoneTransform.h"
#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"
#include "engine/xr/Input.h"
#include "engine/xr/XRInput.h"
#include "engine/data/Registration.h"

using engine::Input;
using engine::KeyCode;

void TestGameObjectActivate::OnCreate() {
    engine::Engine& e = engine::Engine::Get();
    skinned_mesh_renderers.clear();
    simple_root_bone_transforms.clear();
    animators.clear();
    zombies.clear();
    zgos.clear();
    for (auto* r : e.FindAll<engine::SkinnedMeshRenderer>()) skinned_mesh_renderers.emplace_back(r);
    for (auto* s : e.FindAll<SimpleRootBoneTransform>()) simple_root_bone_transforms.emplace_back(&s->gameObject());
    // Both lists grow in the same pass, which keeps animators[i] on the object zombies[i].
    for (auto* a : e.FindAll<engine::Animator>()) {
        animators.emplace_back(a);
        zombies.emplace_back(&a->gameObject());
    }
    for (auto* z : e.FindAll<ZombieGameObject>()) zgos.emplace_back(z);
}

void TestGameObjectActivate::Start() { engine::StartRoutine(this, StartUp()); }

// The wait is what makes this function a coroutine; without a co_await it would be a plain
// function that returns no Routine.
engine::Routine TestGameObjectActivate::StartUp() {
    for (auto& z : zombies)
        if (engine::GameObject* g = z.Get()) g->SetActive(true);
    co_await engine::NextFrame();
}

void TestGameObjectActivate::Update() {
    if (engine::XRInput::GetDown(engine::XRButton::IndexTrigger)) {
        // The flag flips on each press, even in the middle of a sweep. A second press therefore
        // abandons the running sweep and starts the opposite one from its own end: with 5 zombies,
        // switching off starts at index 4.
        if (direction) {
            spawn_state = SPAWN_STATE::DESPAWNING;
            spawn_index = static_cast<std::int32_t>(zombies.size()) - 1;
        } else {
            spawn_state = SPAWN_STATE::SPAWNING;
            spawn_index = 0;
        }
        direction = !direction;
    }
    // Each object flips its own state, so a half-finished sweep is inverted rather than evened
    // out.
    if (engine::XRInput::GetDown(engine::XRButton::Touchpad) || Input::GetKeyDown(KeyCode::O))
        for (auto& z : zombies)
            if (engine::GameObject* g = z.Get()) g->SetActive(!g->activeSelf());
    if (Input::GetKeyDown(KeyCode::C))
        for (auto& ref : zgos)
            if (ZombieGameObject* z = ref.Get()) z->IsActive() ? z->DeActive() : z->SetActive();
    if (Input::GetKeyDown(KeyCode::W)) {
        for (auto& ref : skinned_mesh_renderers)
            if (auto* r = ref.Get()) r->SetEnabled(!r->enabled());
        for (auto& ref : simple_root_bone_transforms)
            if (engine::GameObject* g = ref.Get()) g->SetActive(!g->activeSelf());
    }
    if (Input::GetKeyDown(KeyCode::A))
        for (auto& ref : animators)
            if (auto* a = ref.Get()) a->SetEnabled(!a->enabled());
    // Runs after the input, so the first object of a sweep switches in the same frame as the
    // press.
    Sweep();
}

// One object per frame. With no zombies a sweep ends at once.
void TestGameObjectActivate::Sweep() {
    // Signed on purpose: an empty list gives -1, which the range check below turns into IDLE.
    const auto last = static_cast<std::int32_t>(zombies.size()) - 1;
    if (spawn_state == SPAWN_STATE::IDLE) return;
    if (last < 0 || spawn_index < 0 || spawn_index > last) {
        spawn_state = SPAWN_STATE::IDLE;
        return;
    }
    // A zombie that is gone still uses up its frame, so the sweep keeps its length.
    engine::GameObject* g = zombies[static_cast<std::size_t>(spawn_index)].Get();
    if (spawn_state == SPAWN_STATE::SPAWNING) {
        if (g) g->SetActive(true);
        // The state ends on the frame that handles the last object: 3 zombies take three calls,
        // for indices 0, 1 and 2.
        if (spawn_index == last)
            spawn_state = SPAWN_STATE::IDLE;
        else
            ++spawn_index;
    } else {
        if (g) g->SetActive(false);
        if (spawn_index <= 0)
            spawn_state = SPAWN_STATE::IDLE;
        else
            --spawn_index;
    }
}

// The numbers repeat those of the enum in the header, so a new state has to be added in both
// places.
SHAMBLE_ENUM(TestGameObjectActivate::SPAWN_STATE, {{"IDLE", 0}, {"SPAWNING", 1}, {"DESPAWNING", 2}});
SHAMBLE_COMPONENT(TestGameObjectActivate) {
    SHAMBLE_FIELD(skinned_mesh_renderers);
    SHAMBLE_FIELD(simple_root_bone_transforms);
    SHAMBLE_FIELD(animators);
    SHAMBLE_FIELD(zombies);
    SHAMBLE_FIELD(zgos);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterDevtoolsTestGameObjectActivateTypes(engine::TypeRegistry& types) {
    types.Register<TestGameObjectActivate::SPAWN_STATE>();
    types.Register<TestGameObjectActivate>();
}
// registered types (convert_registration.py): end
