#include "game/ZombieGroup.h"

#include "engine/core/Engine.h"
#include "engine/core/StartupHooks.h"
#include "engine/data/Reflection.h"
#include "game/GameManager.h"

using namespace engine;

void ZombieGroup::Handle(ZombieDeadData data) {
    if (data.groupTransform.Get() != &transform()) return;
    --counter;
    ++GameManager::Instance()->killed;
}

void ZombieGroup::Preload() {
    GameObject* go = GameObject::Create("[ZombieGroup Preload]");
    auto* group = go->AddComponent<ZombieGroup>();
    ZombieDeadData data{};
    data.groupTransform = &go->transform();
    group->Handle(data);
    Engine::Destroy(go);
    --GameManager::Instance()->killed;
}

static StartupHook zombieGroupPreload(StartupGroup::AfterSceneLoad, "ZombieGroup.Preload", &ZombieGroup::Preload);

SHAMBLE_REFLECT_COMPONENT(ZombieGroup) { t.Field("counter", &ZombieGroup::counter); }
