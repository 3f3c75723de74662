#pragma once
// Walkers built in code: a throw-away assets folder for the skin table, a
// factory that makes small zombie models in code and counts what it makes
// and frees, and a zombie root with Enemy, FactoryReference and the walker's
// controller.
#include "EnemyTestKit.h"
#include "TempAssets.h"
#include "enemies/AnimStateBehaviours.h"
#include "enemies/Dissolve.h"
#include "enemies/DissolveController.h"
#include "enemies/HumanoidController.h"
#include "enemies/RagdollController.h"
#include "enemies/ShadowPositionToGround.h"
#include "enemies/ZombieParts.h"
#include "enemies/ZombieSkinSetting.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/physics/BoxCollider.h"
#include "framework/GameObjectFactory.h"
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace walker_test {

using engine::GameObject;

// Makes a model per template path: an animator with the shipped walker
// controller, a root-motion relay, ragdoll, dissolve, a blob shadow object, two hit
// colliders (one inactive) each with a blast forwarder.
class CodeFactory : public GameObjectFactory {
public:
    std::shared_ptr<const engine::AnimatorController> controller;
    std::map<std::string, int> made;
    int freed = 0;
    bool makeNothing = false;
    // Body and head markers on "Hips" and its child "Head".
    bool markers = false;

    GameObject* Make(const engine::TemplateRef& prefab, const engine::Vec3&, const engine::Quat& rotation) override {
        if (makeNothing) return nullptr;
        zeroRotationSeen = rotation == engine::Quat(0, 0, 0, 0);
        ++made[prefab.path];
        GameObject* g = GameObject::Create(prefab.path);
        g->SetActive(false);
        g->transform().SetPosition(engine::Vec3(5, 5, 5));
        g->transform().SetLocalScale(engine::Vec3(2));
        g->AddComponent<engine::Animator>()->SetController(controller);
        g->AddComponent<RootMotionProxy>();
        g->AddComponent<RagdollController>();
        g->AddComponent<Dissolve>();
        g->AddComponent<DissolveController>();
        GameObject* bone = GameObject::Create("Hips");
        bone->transform().SetParent(&g->transform(), false);
        // The blob shadow on its own object, as a model template has it.
        GameObject* blob = GameObject::Create("BlobShadow");
        blob->transform().SetParent(&g->transform(), false);
        auto* shadow = blob->AddComponent<ShadowPositionToGround>();
        shadow->takeXZPositionFromTarget = &bone->transform();
        if (markers) {
            bone->AddComponent<ZombieBody>();
            GameObject* head = GameObject::Create("Head");
            head->transform().SetParent(&bone->transform(), false);
            head->AddComponent<ZombieHead>();
        }
        for (const char* part : {"Arm", "Leg"}) {
            GameObject* c = GameObject::Create(part);
            c->transform().SetParent(&bone->transform(), false);
            c->AddComponent<engine::BoxCollider>();
            c->AddComponent<ZombieExplosiveMessageForwarder>();
            if (std::string(part) == "Leg") c->SetActive(false);
        }
        g->SetActive(true);
        return g;
    }
    void Free(GameObject* instance) override {
        ++freed;
        engine::Engine::Destroy(instance);
    }
    int MadeTotal() const {
        int n = 0;
        for (auto& [k, v] : made) n += v;
        return n;
    }
    bool zeroRotationSeen = false;
};

class WalkerTest : public enemy_test::EnemyTest {
protected:
    WalkerTest() {
        std::ifstream in(std::filesystem::path(assets_.previousRoot()) / "animators/zombies/ZombieWalker.json");
        std::stringstream text;
        text << in.rdbuf();
        walkerController = engine::AnimatorController::FromJson(text.str(), "ZombieWalker");
    }
    ~WalkerTest() override {
        if (HasFailure())
            for (auto& m : log.Messages(engine::LogLevel::Error)) std::cerr << "logged: " << m << "\n";
        Shutdown();
    }

    // Writes the skin table; call before the first walker is made.
    void SkinTable(const std::string& rowsJson) {
        assets_.Write("resources/ZombieSkinSetting.json",
                      R"({"type": "ZombieSkinSetting", "fields": {"zombieTypeSkinList": )" + rowsJson + "}}");
    }

    struct Walker {
        GameObject* go = nullptr;
        Enemy* enemy = nullptr;
        HumanoidController* ctl = nullptr;
        CodeFactory* factory = nullptr;
    };

    // A zombie root whose controller has loaded `prefab` automatically.
    Walker MakeWalker(const std::string& prefab = "templates/Default.json", bool withAgent = false) {
        Walker w;
        GameObject* factoryObj = Make("factory");
        w.factory = factoryObj->AddComponent<CodeFactory>();
        w.factory->controller = walkerController;
        w.go = Make("walker");
        w.go->SetActive(false);
        w.go->AddComponent<Tracker>();
        w.go->AddComponent<ActivateSignal>();
        w.enemy = w.go->AddComponent<Enemy>();
        w.enemy->ddat = EnemyDesignData{7.9f, 100, 1.0f, 1.5f, 2.5f};
        w.go->AddComponent<FactoryReference>()->factory = w.factory;
        if (withAgent) w.go->AddComponent<engine::NavMeshAgent>();
        w.ctl = w.go->AddComponent<HumanoidController>();
        w.ctl->model.modelPrefab = prefab;
        w.ctl->model.loadAutomatically = true;
        w.ctl->model.defaultLayer.Set(9);
        w.ctl->model.ignoreRaycastLayer.Set(2);
        w.go->SetActive(true);
        return w;
    }

    std::shared_ptr<const engine::AnimatorController> walkerController;

    // The project's layers and physics defaults, as the game has them.
    shamble_test::TempAssets assets_{"walker", shamble_test::TempAssets::Seed::ProjectPhysics};
    // The test folder and the bundled assets, for tests that write files.
    const std::filesystem::path& dir_ = assets_.dir();
    const std::string& oldRoot_ = assets_.previousRoot();
};

}  // namespace walker_test
