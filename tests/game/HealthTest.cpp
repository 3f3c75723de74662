/*
 * Damage handed to the handler reaches Health as a whole number, and Health counts the changes of
 * a frame, shows the count for one frame and then disables itself until the next change. The tests
 * write value_ directly to set a start value and use SetValue or the handler for changes that must
 * be counted.
 */
#include "EngineFixture.h"

#include "combat/DirectDamageHandler.h"
#include "framework/messages/CombatMessages.h"
#include "framework/Health.h"

using namespace engine;

namespace {

class HealthTest : public shamble_test::EngineTest {};

TEST_F(HealthTest, ChangesInOneFrameArePublishedTogetherForOneFrame) {
    auto* h = Make("p")->AddComponent<Health>();
    h->value_ = 100;
    Tick();
    EXPECT_FALSE(h->enabled());  // steady health sleeps
    h->SetValue(90);
    h->SetValue(80);
    EXPECT_TRUE(h->enabled());
    Tick();
    EXPECT_EQ(h->OnValueChangedEventCounter(), 2);
    Tick();
    EXPECT_EQ(h->OnValueChangedEventCounter(), 0);
    EXPECT_FALSE(h->enabled());
    h->SetValue(80);  // same value: nothing
    EXPECT_FALSE(h->enabled());
}

TEST_F(HealthTest, DirectDamageIsCutTowardZero) {
    struct Case {
        int start;
        float damage;
        int expected;
        bool counted;
    };
    // The damage is cut, not the result: 100 hit by 10.6 loses 10 and ends at 90. Health may go
    // below zero, negative damage heals (-3.7 gives 3 back), and 0.99 or NaN becomes 0, which
    // counts as no change.
    const Case cases[] = {
        {100, 10.6f, 90, true}, {100, 0.99f, 100, false}, {3, 5.0f, -2, true},
        {10, -3.7f, 13, true},  {10, 9.9f, 1, true},     {10, std::nanf(""), 10, false},
    };
    for (auto& c : cases) {
        GameObject* g = Make("target");
        auto* handler = g->AddComponent<DirectDamageHandler>();
        auto* h = g->GetComponent<Health>();
        ASSERT_NE(h, nullptr) << "the handler brings its Health";
        h->value_ = c.start;
        Tick();
        DirectDamageData d{};
        d.damage = c.damage;
        DirectDamageHandlerExtension::Handle(*handler, d);
        EXPECT_EQ(h->value(), c.expected) << c.damage;
        Tick();
        EXPECT_EQ(h->OnValueChangedEventCounter(), c.counted ? 1 : 0) << c.damage;
        Engine::DestroyImmediate(g);
    }
}

TEST_F(HealthTest, HandlerOnObjectWithHealthAddsNoSecond) {
    GameObject* g = Make("p");
    g->AddComponent<Health>();
    g->AddComponent<DirectDamageHandler>();
    EXPECT_EQ(g->GetComponents<Health>().size(), 1u);
}

}  // namespace
