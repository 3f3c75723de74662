// Invoke-by-name timers: delay on scaled time, repeats, cancel, inactive
// objects, destroyed targets, bad names.
#include "EngineFixture.h"
#include "engine/core/Time.h"
#include "engine/data/Invoke.h"
#include "engine/data/Reflection.h"
#include "TypeSetup.h"

namespace it {
class Ticker : public engine::Component {
public:
    std::vector<float> at;  // scaled time of each call
    void Ping() { at.push_back(engine::Time::time()); }
    void Stop() { engine::CancelInvoke(this, "Ping"); }
    void Take(int) {}
};
}  // namespace it

SHAMBLE_COMPONENT_AS(it::Ticker, "InvokeTicker") {
    SHAMBLE_METHOD(Ping);
    SHAMBLE_METHOD(Stop);
    SHAMBLE_METHOD(Take);
}

namespace {
using engine::LogLevel;
class InvokeTest : public shamble_test::EngineTest {
protected:
    static constexpr float kDt = 0.1f;
};

TEST_F(InvokeTest, DelayedAndRepeatingCallsRunOnScaledTime) {
    auto* t = Make("a")->AddComponent<it::Ticker>();
    engine::Invoke(t, "Ping", 0.25f);
    EXPECT_TRUE(engine::IsInvoking(t, "Ping"));
    Tick(2, kDt);
    EXPECT_TRUE(t->at.empty());
    Tick(1, kDt);
    ASSERT_EQ(t->at.size(), 1u);
    EXPECT_NEAR(t->at[0], 0.3f, 1e-4f);
    EXPECT_FALSE(engine::IsInvoking(t));

    t->at.clear();
    engine::InvokeRepeating(t, "Ping", 0.1f, 0.2f);
    Tick(5, kDt);  // due at 0.4, 0.6, 0.8 (the engine clock starts at 0.3)
    EXPECT_EQ(t->at.size(), 3u);
    engine::Time::SetTimeScale(0);
    Tick(5, kDt);
    EXPECT_EQ(t->at.size(), 3u);  // time scale 0 holds the timer
    engine::Time::SetTimeScale(1);
    engine::CancelInvoke(t, "Ping");
    EXPECT_FALSE(engine::IsInvoking(t));
    Tick(5, kDt);
    EXPECT_EQ(t->at.size(), 3u);
}

TEST_F(InvokeTest, RepeatsGoOnWhileInactiveAndStopWhenDestroyed) {
    auto* go = Make("a");
    auto* t = go->AddComponent<it::Ticker>();
    engine::InvokeRepeating(t, "Ping", 0, 0.1f);
    go->SetActive(false);
    Tick(3, kDt);
    EXPECT_EQ(t->at.size(), 3u);
    engine::Engine::Destroy(go);
    Tick(1, kDt);
    Tick(3, kDt);  // no call through the destroyed component
    EXPECT_FALSE(engine::IsInvoking(t));
}

TEST_F(InvokeTest, ACallCanCancelItselfAndBadNamesAreRefused) {
    auto* t = Make("a")->AddComponent<it::Ticker>();
    engine::InvokeRepeating(t, "Ping", 0, 0.1f);
    engine::Invoke(t, "Stop", 0.25f);
    Tick(6, kDt);
    EXPECT_EQ(t->at.size(), 3u);  // 0.1, 0.2, 0.3; the stop at 0.3 runs after this frame's ping

    engine::Invoke(t, "Fly", 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Invoke: no method \"Fly\" is registered for InvokeTicker"));
    engine::Invoke(t, "Take", 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "takes a parameter"));
    engine::InvokeRepeating(t, "Ping", 0, 0);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "repeat rate must be above 0"));
    EXPECT_FALSE(engine::IsInvoking(t));
}

}  // namespace

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterTestsEngineDataInvokeTestTypes(engine::TypeRegistry& types) {
    types.Register<it::Ticker>();
}
SHAMBLE_TEST_TYPES(RegisterTestsEngineDataInvokeTestTypes);
// registered types (convert_registration.py): end
