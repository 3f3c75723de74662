/*
 * Supplies pool tests with two templates of one component each, a writer for further assets, and a
 * log of the callbacks the probes get. RingProbe objects all append to one static list, so it
 * shows the order of callbacks across objects but not which object got them. PoolAssetsTest clears
 * that list and writes the templates before a test body runs; the test then spawns through spark
 * or smoke and reads the log with TakeEvents.
 */
#pragma once
// A throw-away assets folder per test: templates and the ring pool's settings
// asset are written as small JSON files, and a registered probe component
// records the callbacks its objects get.
#include "EngineFixture.h"
#include "TempAssets.h"
#include "engine/data/Reflection.h"
#include "engine/data/SceneFile.h"
#include "engine/pool/Poolable.h"
#include <string>
#include <vector>

class RingProbe : public engine::Component, public engine::IPoolable {
public:
    static std::vector<std::string>& Events() {
        static std::vector<std::string> e;
        return e;
    }
    void OnSpawned(engine::Pool&) override { Add("spawned"); }
    void OnDespawned(engine::Pool&) override { Add("despawned"); }

protected:
    void OnCreate() override { Add("create"); }
    void OnActivate() override { Add("activate"); }
    void OnDeactivate() override { Add("deactivate"); }
    void OnDestroy() override { Add("destroy"); }

private:
    void Add(const char* what) { Events().push_back(std::string(what)); }
};

class PoolAssetsTest : public shamble_test::EngineTest {
protected:
    PoolAssetsTest() {
        RingProbe::Events().clear();
        Write("templates/Spark.json", R"({"name": "Spark", "components": [{"type": "RingProbe"}]})");
        Write("templates/Smoke.json", R"({"name": "Smoke", "components": [{"type": "RingProbe"}]})");
    }
    // Shutdown is called here because assets_ is destroyed straight after this body, before the
    // base class part; any later and the engine would outlive its assets object.
    ~PoolAssetsTest() override { Shutdown(); }
    void Write(const std::string& relative, const std::string& text) { assets_.Write(relative, text); }
    // rows: {"templates/Spark.json", 3}, ...
    void Setting(const std::vector<std::pair<std::string, int>>& rows) {
        std::string list;
        // A comma goes before each row but the first, and no rows give an empty prefabList. The
        // row {"templates/Spark.json", 3} becomes {"prefab": "templates/Spark.json", "max": 3}.
        // Paths are pasted in unescaped, so they must hold no quote or backslash.
        for (auto& [path, max] : rows)
            list += (list.empty() ? "" : ", ") + std::string(R"({"prefab": ")") + path + R"(", "max": )" + std::to_string(max) + "}";
        Write("resources/FastPoolManagerSetting.json",
              R"({"type": "FastPoolManagerSetting", "fields": {"prefabList": [)" + list + "]}}");
    }
    std::vector<std::string> TakeEvents() {
        // Copies before clearing, so each call returns just the events since the previous one.
        auto e = RingProbe::Events();
        RingProbe::Events().clear();
        return e;
    }

    const engine::TemplateRef spark{"templates/Spark.json"};
    const engine::TemplateRef smoke{"templates/Smoke.json"};

private:
    shamble_test::TempAssets assets_{"assets"};
};
