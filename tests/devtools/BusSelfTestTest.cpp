// The bus self-test components in set-ups built in code, beside the two
// bundled scenes that the program tests run.
#include "EngineFixture.h"
#include "devtools/BusSelfTest.h"
#include "framework/MessageSystemAdmin.h"

namespace {
using engine::LogLevel;
const char* kD = "D received TestData, you should see an infinite exception later";

class BusSelfTestTest : public shamble_test::EngineTest {
protected:
    BusSelfTestTest() { Quorvel::MessageSystemAdmin::Reset(); }
    ~BusSelfTestTest() override { Quorvel::MessageSystemAdmin::Reset(); }
    template <class T>
    void Add(const char* name) {
        Make(name)->AddComponent<T>();
    }
};

TEST_F(BusSelfTestTest, AAlone) {
    Add<TestMessageSystem::A>("A");
    Tick(3);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"A start", "A received TestData"}));
}

TEST_F(BusSelfTestTest, ABAndCEachReceiveEachRecordOnce) {
    Add<TestMessageSystem::A>("A");
    Add<TestMessageSystem::B>("B");
    Add<TestMessageSystem::C>("C");
    Tick(3);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"A start", "A received TestData", "B received TestData", "C received TestData",
                                                        "B start", "B received TestData2", "C received TestData2", "C start",
                                                        "C received TestData3"}));
}

TEST_F(BusSelfTestTest, DBesideTheOthersEndsEachChainWithOneLimitError) {
    Add<TestMessageSystem::A>("A");
    Add<TestMessageSystem::D>("D");
    Add<TestMessageSystem::B>("B");
    Tick(3);
    auto all = log.Messages();
    // Three sends of TestData reach D (the starts of A, D and B): each ends
    // in one chain and one limit error, and the next send works again.
    EXPECT_EQ(log.Count(LogLevel::Error), 3);
    for (std::size_t i = 0; i < all.size(); ++i)
        if (log.entries()[i].level == LogLevel::Error) {
            EXPECT_EQ(all[i - 1], kD) << i;
        }
    // Where D is the first subscriber of a send, its chain is the full 100 calls.
    for (const char* start : {"D start", "B start"}) {
        auto it = std::find(all.begin(), all.end(), std::string(start));
        ASSERT_NE(it, all.end()) << start;
        for (int k = 1; k <= 100; ++k) EXPECT_EQ(*(it + k), kD) << start << " " << k;
        EXPECT_EQ(log.entries()[static_cast<std::size_t>(it - all.begin()) + 101].level, LogLevel::Error) << start;
    }
    // The other record type is delivered as without D.
    EXPECT_EQ(all.back(), "B received TestData2");
    EXPECT_EQ(std::count(all.begin(), all.end(), std::string("B received TestData2")), 1);
    EXPECT_EQ(all.front(), "A start");
    EXPECT_EQ(all[1], "A received TestData");
}

}  // namespace
