// Scene files that wire calls into components: the creation-time and the
// first-LateUpdate call lists, loaded through the scene manager.
#include "EngineFixture.h"
#include "engine/data/Assets.h"
#include "engine/data/Reflection.h"
#include "engine/scene/SceneManager.h"
#include "framework/CallFunctionOnAwake.h"
#include "framework/CallFunctionsOnLateUpdateOnce.h"
#include "TypeSetup.h"

namespace {
class WiringCounter : public engine::Component {
public:
    int total = 0;
    int bumps = 0;
    void Add(int n) { total += n; }
    void Bump() {
        ++bumps;
    }
};
}  // namespace

SHAMBLE_COMPONENT(WiringCounter) {
    SHAMBLE_METHOD(Add);
    SHAMBLE_METHOD(Bump);
}

namespace {
class SceneWiringTest : public shamble_test::EngineTest {
protected:
    SceneWiringTest() { engine::Assets::SetRoot(SHAMBLE_TEST_DIR "/integration/assets"); }
};

TEST_F(SceneWiringTest, CallsOnCreationAndOnceInTheFirstLateUpdate) {
    ASSERT_NE(engine::SceneManager::LoadScene("Wiring"), nullptr);
    // (Other modules may complain about settings this test folder lacks.)
    EXPECT_FALSE(log.Contains(engine::LogLevel::Error, "Wiring.json"));
    EXPECT_FALSE(log.Contains(engine::LogLevel::Error, "Event call"));
    auto* counter = engine().FindFirst<WiringCounter>();
    ASSERT_NE(counter, nullptr);
    // On creation, before any frame; the inactive object's list waits.
    EXPECT_EQ(counter->total, 3);
    EXPECT_FALSE(engine().Find("Lamp"));
    EXPECT_EQ(counter->bumps, 0);

    Tick();
    EXPECT_EQ(counter->bumps, 1);
    auto* late = engine().Find("Late")->GetComponent<CallFunctionsOnLateUpdateOnce>();
    auto* empty = engine().Find("LateEmpty")->GetComponent<CallFunctionsOnLateUpdateOnce>();
    EXPECT_FALSE(late->enabled());
    EXPECT_FALSE(empty->enabled());  // nothing to call, still switches off
    Tick(3);
    EXPECT_EQ(counter->bumps, 1);

    // Switched on again: once more, in the next LateUpdate.
    late->SetEnabled(true);
    Tick();
    Tick(2);
    EXPECT_EQ(counter->bumps, 2);
    EXPECT_FALSE(late->enabled());

    // The sleeping object's list runs when it is first switched on.
    engine::GameObject* sleeping = nullptr;
    engine().ForEachObject([&](engine::GameObject* g) { if (g->name() == "Sleeping") sleeping = g; }, true);
    ASSERT_NE(sleeping, nullptr);
    sleeping->SetActive(true);
    EXPECT_EQ(counter->total, 103);
}

}  // namespace

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterTestsIntegrationSceneWiringTestTypes(engine::TypeRegistry& types) {
    types.Register<WiringCounter>();
}
SHAMBLE_TEST_TYPES(RegisterTestsIntegrationSceneWiringTestTypes);
// registered types (convert_registration.py): end
