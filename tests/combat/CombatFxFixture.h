#pragma once
// A throw-away assets folder per test, for the settings assets of the impact
// and explosion services and the ring pool; small scenes are built in code.
#include "EngineFixture.h"
#include "engine/data/Assets.h"
#include "engine/data/Resources.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

class CombatFxTest : public shamble_test::EngineTest {
protected:
    CombatFxTest() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "shamble-combatfx-XXXXXX").string();
        dir_ = mkdtemp(tmpl.data());
        oldRoot_ = engine::Assets::Root();
        // The project's layers and physics defaults, as the game has them.
        std::filesystem::create_directories(dir_ / "resources");
        std::filesystem::copy_file(std::filesystem::path(oldRoot_) / "resources/ProjectPhysicsSetting.json",
                                   dir_ / "resources/ProjectPhysicsSetting.json");
        engine::Assets::SetRoot(dir_.string());
        engine::Resources::ClearCache();
    }
    ~CombatFxTest() override {
        // A failing test shows what was logged, to tell the cause at once.
        if (HasFailure())
            for (auto& m : log.Messages(engine::LogLevel::Error)) std::cerr << "logged: " << m << "\n";
        Shutdown();
        engine::Resources::ClearCache();
        engine::Assets::SetRoot(oldRoot_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void Write(const std::string& relative, const std::string& text) {
        std::filesystem::path p = dir_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
        engine::Resources::ClearCache();
    }
    void Remove(const std::string& relative) {
        std::filesystem::remove(dir_ / relative);
        engine::Resources::ClearCache();
    }
    // A plain template and a ring of `count` of it in the ring pool.
    void RingOf(const std::string& name, int count) {
        Write("templates/" + name + ".json", R"({"name": ")" + name + R"(", "components": []})");
        Write("resources/FastPoolManagerSetting.json",
              R"({"type": "FastPoolManagerSetting", "fields": {"prefabList": [{"prefab": "templates/)" + name +
                  R"(.json", "max": )" + std::to_string(count) + "}]}}");
    }

private:
    std::filesystem::path dir_;
    std::string oldRoot_;
};
