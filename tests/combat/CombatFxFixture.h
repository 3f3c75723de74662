#pragma once
// A throw-away assets folder per test, for the settings assets of the impact
// and explosion services and the ring pool; small scenes are built in code.
#include "EngineFixture.h"
#include "TempAssets.h"
#include <iostream>
#include <string>

class CombatFxTest : public shamble_test::EngineTest {
protected:
    ~CombatFxTest() override {
        // A failing test shows what was logged, to tell the cause at once.
        if (HasFailure())
            for (auto& m : log.Messages(engine::LogLevel::Error)) std::cerr << "logged: " << m << "\n";
        Shutdown();
    }
    void Write(const std::string& relative, const std::string& text) { assets_.Write(relative, text); }
    void Remove(const std::string& relative) { assets_.Remove(relative); }
    // A plain template and a ring of `count` of it in the ring pool.
    void RingOf(const std::string& name, int count) {
        Write("templates/" + name + ".json", R"({"name": ")" + name + R"(", "components": []})");
        Write("resources/FastPoolManagerSetting.json",
              R"({"type": "FastPoolManagerSetting", "fields": {"prefabList": [{"prefab": "templates/)" + name +
                  R"(.json", "max": )" + std::to_string(count) + "}]}}");
    }

private:
    // The project's layers and physics defaults, as the game has them.
    shamble_test::TempAssets assets_{"combatfx", shamble_test::TempAssets::Seed::ProjectPhysics};
};
