// The bus's delivery rules, as tables of small scenarios.
#include "BusProbe.h"
#include "EngineFixture.h"
#include "framework/MessageSystemAdmin.h"
#include <memory>
#include <stdexcept>

using namespace bus_test;
using engine::LogLevel;

namespace {

class BusTest : public shamble_test::EngineTest {
protected:
    BusTest() {
        MsgBus::Reset();
        OtherBus::Reset();
    }
    ~BusTest() override {
        MsgBus::Reset();
        OtherBus::Reset();
    }
    // n probes "H1".."Hn", each on its own object, not subscribed.
    std::vector<Probe*> MakeProbes(int n) {
        std::vector<Probe*> out;
        for (int i = 1; i <= n; ++i) out.push_back(MakeProbe("H" + std::to_string(i)));
        return out;
    }
    Probe* MakeProbe(const std::string& label, engine::GameObject* on = nullptr) {
        if (!on) on = Make(label);
        auto* p = on->AddComponent<Probe>();
        p->label = label;
        p->journal = &journal;
        return p;
    }
    std::vector<std::string> journal;
};

struct DispatchCase {
    const char* name;
    int probes;  // H1..Hn, subscribed in this order
    // Gives the probes their behaviour (and may change the subscriptions).
    std::function<void(std::vector<Probe*>&)> arrange;
    std::vector<int> sends;  // top-level sends of Msg with these ids
    const char* expected;    // the journal
};

// Sends one record of the same type from inside a handler, once.
void ResendOnce(Probe& p, int when, int send) {
    p.onMsg = [when, send](Probe&, Msg& m) {
        if (m.id == when) MsgBus::SendMessage(Msg{send});
    };
}

TEST_F(BusTest, DeliveryRules) {
    const std::vector<DispatchCase> cases = {
        {"no subscribers: nothing happens", 0, [](auto&) {}, {1}, ""},
        {"subscription order", 3, [](auto&) {}, {1, 2}, "H1:1 H2:1 H3:1 H1:2 H2:2 H3:2"},
        {"subscribed twice, called once", 2, [](auto& p) { MsgBus::AddListener(p[0]); }, {1}, "H1:1 H2:1"},
        {"one removal after a double subscription ends the calls", 2,
         [](auto& p) {
             MsgBus::AddListener(p[0]);
             MsgBus::RemoveListener(p[0]);
         },
         {1}, "H2:1"},
        {"removing a handler that is not subscribed changes nothing", 2,
         [](auto& p) {
             MsgBus::RemoveListener(p[0]);
             MsgBus::RemoveListener(p[0]);
         },
         {1}, "H2:1"},
        // H2 and H3 never get A: the nested send drains the shared queue.
        {"nested send of the same type (the H1 sends B example)", 3, [](auto& p) { ResendOnce(*p[0], 1, 2); }, {1},
         "H1:1 H2:2 H3:2 H1:2 H2:2 H3:2"},
        {"nested send from the last handler", 2, [](auto& p) { ResendOnce(*p[1], 1, 2); }, {1}, "H1:1 H2:1 H1:2 H2:2"},
        {"subscribed during a dispatch: not for the record in flight, yes for a nested send", 2,
         [](auto& p) {
             Probe* late = p[1];
             MsgBus::RemoveListener(late);
             p[0]->onMsg = [late](Probe&, Msg& m) {
                 if (m.id == 1) MsgBus::AddListener(late);
                 if (m.id == 1) MsgBus::SendMessage(Msg{2});
             };
         },
         {1, 3}, "H1:1 H1:2 H2:2 H1:3 H2:3"},
        {"subscribed during a dispatch: reached by the next send", 2,
         [](auto& p) {
             Probe* late = p[1];
             MsgBus::RemoveListener(late);
             p[0]->onMsg = [late](Probe&, Msg&) { MsgBus::AddListener(late); };
         },
         {1, 2}, "H1:1 H1:2 H2:2"},
        {"removed by an earlier handler while queued: skipped", 3,
         [](auto& p) {
             Probe* victim = p[1];
             p[0]->onMsg = [victim](Probe&, Msg& m) {
                 if (m.id == 1) MsgBus::RemoveListener(victim);
             };
         },
         {1, 2}, "H1:1 H3:1 H1:2 H3:2"},
        {"removed and subscribed again during a dispatch: skipped until the outermost dispatch ends", 3,
         [](auto& p) {
             Probe* victim = p[1];
             p[0]->onMsg = [victim](Probe&, Msg& m) {
                 if (m.id != 1) return;
                 MsgBus::RemoveListener(victim);
                 MsgBus::AddListener(victim);  // now last in the list
                 MsgBus::SendMessage(Msg{2});  // nested: H2 is queued again but still skipped
             };
         },
         {1, 3}, "H1:1 H3:2 H1:2 H3:2 H1:3 H3:3 H2:3"},
        // Three self-test style handlers: each removes itself and resends.
        {"self-removing resenders are called once each per chain", 3,
         [](auto& p) {
             for (Probe* x : p)
                 x->onMsg = [](Probe& self, Msg& m) {
                     MsgBus::RemoveListener(&self);
                     MsgBus::SendMessage(Msg{m.id + 10});
                 };
         },
         {1}, "H1:1 H2:11 H3:21"},
        {"a handler changes only its own copy", 2,
         [](auto& p) { p[0]->onMsg = [](Probe&, Msg& m) { m.id = 99; }; }, {7}, "H1:7 H2:7"},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MsgBus::Reset();
        journal.clear();
        auto probes = MakeProbes(c.probes);
        for (Probe* p : probes) MsgBus::AddListener(p);
        c.arrange(probes);
        for (int id : c.sends) MsgBus::SendMessage(Msg{id});
        EXPECT_EQ(Join(journal), c.expected);
        EXPECT_EQ(MsgBus::DispatchDepth(), 0);
        EXPECT_TRUE(log.entries().empty()) << log.Messages().front();
        for (Probe* p : probes) engine::Engine::DestroyImmediate(&p->gameObject());
    }
}

TEST_F(BusTest, OtherTypesUseTheirOwnChannel) {
    // H1 handles Msg 1 by sending Other; H3 handles Other by sending Msg 2,
    // which nests inside the Msg dispatch (rule 4) while Other's dispatch
    // goes on undisturbed.
    auto p = MakeProbes(3);
    for (Probe* x : p) MsgBus::AddListener(x);
    OtherBus::AddListener(p[2]);
    OtherBus::AddListener(p[1]);
    p[0]->onMsg = [](Probe&, Msg& m) {
        if (m.id == 1) OtherBus::SendMessage(Other{5});
    };
    p[2]->onOther = [](Probe&, const Other&) { MsgBus::SendMessage(Msg{2}); };

    MsgBus::SendMessage(Msg{1});
    EXPECT_EQ(Join(journal), "H1:1 H3:U5 H2:2 H3:2 H1:2 H2:2 H3:2 H2:U5");
    EXPECT_EQ(MsgBus::DispatchDepth(), 0);
    EXPECT_EQ(OtherBus::DispatchDepth(), 0);
}

TEST_F(BusTest, ThrowingHandlerIsIsolated) {
    struct Row {
        const char* name;
        int thrower;  // index of the probe that throws
        bool stdException;
        const char* expected;
    };
    const Row rows[] = {
        {"first handler throws a std::exception", 0, true, "H1:1 H2:1 H3:1"},
        {"middle handler throws something else", 1, false, "H1:1 H2:1 H3:1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MsgBus::Reset();
        journal.clear();
        log.Clear();
        auto p = MakeProbes(3);
        for (Probe* x : p) MsgBus::AddListener(x);
        const bool stdEx = r.stdException;
        p[r.thrower]->onMsg = [stdEx](Probe&, Msg&) {
            if (stdEx) throw std::runtime_error("handler broke");
            throw 42;
        };
        EXPECT_NO_THROW(MsgBus::SendMessage(Msg{1}));
        EXPECT_EQ(Join(journal), r.expected);
        EXPECT_EQ(log.Count(LogLevel::Exception), 1);
        if (stdEx) {
            EXPECT_TRUE(log.Contains(LogLevel::Exception, "handler broke"));
        }
        EXPECT_EQ(MsgBus::DispatchDepth(), 0);
        // The channel is idle again and delivers normally.
        journal.clear();
        p[r.thrower]->onMsg = nullptr;
        MsgBus::SendMessage(Msg{2});
        EXPECT_EQ(Join(journal), "H1:2 H2:2 H3:2");
        for (Probe* x : p) engine::Engine::DestroyImmediate(&x->gameObject());
    }
}

TEST_F(BusTest, NestingLimitCutsTheChain) {
    const std::string limitText = Quorvel::MessageSystemAdmin::LIMIT_REACH_ERROR_MSG;
    EXPECT_NE(limitText.find("SendMessage(T) in a Handle(T)"), std::string::npos);

    struct Row {
        const char* name;
        int probes;
        bool resendOnWayOut;  // H1 at depth 99 sends a marker record after its nested send returns
        int expectedH1;       // deliveries of record 1
        int expectedH2;
        const char* markerJournal;  // who got the marker (id 2)
    };
    const Row rows[] = {
        {"one handler that always resends", 1, false, 100, 0, ""},
        {"a resender followed by a quiet handler", 2, false, 100, 99, ""},
        // While hardBreak is set a further send is queued, but its dispatch
        // stops after the first entry it takes.
        {"a send on the way out reaches only the first queued handler", 2, true, 100, 99, "H1:2"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MsgBus::Reset();
        journal.clear();
        log.Clear();
        auto p = MakeProbes(r.probes);
        for (Probe* x : p) MsgBus::AddListener(x);
        int h1 = 0, h2 = 0, depth = 0;
        std::vector<std::string> marker;
        const bool resendOnWayOut = r.resendOnWayOut;
        p[0]->journal = nullptr;
        p[0]->onMsg = [&](Probe& self, Msg& m) {
            if (m.id == 2) {
                marker.push_back(self.label + ":2");
                return;
            }
            ++h1;
            const int myDepth = ++depth;
            MsgBus::SendMessage(Msg{1});
            if (resendOnWayOut && myDepth == 99) MsgBus::SendMessage(Msg{2});
            --depth;
        };
        if (r.probes > 1) {
            p[1]->journal = nullptr;
            p[1]->onMsg = [&](Probe& self, Msg& m) {
                if (m.id == 2) marker.push_back(self.label + ":2");
                else ++h2;
            };
        }

        MsgBus::SendMessage(Msg{1});
        EXPECT_EQ(h1, r.expectedH1);
        EXPECT_EQ(h2, r.expectedH2);
        EXPECT_EQ(Join(marker), r.markerJournal);
        EXPECT_EQ(log.Count(LogLevel::Error), 1);
        EXPECT_EQ(log.Count(LogLevel::Error, limitText), 1);
        EXPECT_EQ(MsgBus::DispatchDepth(), 0);

        // Subscriptions stay, and the next top-level send is delivered.
        h1 = h2 = 0;
        p[0]->onMsg = [&](Probe&, Msg&) { ++h1; };
        MsgBus::SendMessage(Msg{3});
        EXPECT_EQ(h1, 1);
        EXPECT_EQ(h2, r.probes > 1 ? 1 : 0);
        EXPECT_EQ(log.Count(LogLevel::Error), 1);
        for (Probe* x : p) engine::Engine::DestroyImmediate(&x->gameObject());
    }
}

TEST_F(BusTest, TargetedSends) {
    // X carries two handlers, Y one, Z none; "free" is a handler that is not
    // a component and has no object of its own.
    engine::GameObject* x = Make("X");
    engine::GameObject* y = Make("Y");
    engine::GameObject* z = Make("Z");
    Probe* x1 = MakeProbe("X1", x);
    Probe* y1 = MakeProbe("Y1", y);
    Probe* x2 = MakeProbe("X2", x);
    struct Free : Quorvel::IMessageSystemHandler<Msg> {
        int calls = 0;
        engine::GameObject* GetGameObject() override { return nullptr; }
        void Handle(Msg) override { ++calls; }
    } free;
    MsgBus::AddListener(x1);
    MsgBus::AddListener(&free);
    MsgBus::AddListener(y1);
    MsgBus::AddListener(x2);

    struct Row {
        const char* name;
        engine::GameObject* target;
        bool defaultRecord;
        const char* expected;
    };
    const Row rows[] = {
        {"the target's handlers, in subscription order", x, false, "X1:4 X2:4"},
        {"another target", y, false, "Y1:4"},
        {"the default record", y, true, "Y1:0"},
        {"a target with no handler", z, false, ""},
        {"no target at all", nullptr, false, ""},
        {"no target, default record", nullptr, true, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        journal.clear();
        if (r.defaultRecord)
            MsgBus::SendMessage(r.target);
        else
            MsgBus::SendMessage(r.target, Msg{4});
        EXPECT_EQ(Join(journal), r.expected);
    }
    EXPECT_EQ(free.calls, 0);
    journal.clear();
    MsgBus::SendMessage(Msg{5});
    EXPECT_EQ(Join(journal), "X1:5 Y1:5 X2:5");
    EXPECT_EQ(free.calls, 1);
    EXPECT_TRUE(log.entries().empty());
    MsgBus::RemoveListener(&free);
}

TEST_F(BusTest, DestroyedHandlerLeftSubscribedIsNeverCalled) {
    auto p = MakeProbes(2);
    MsgBus::AddListener(p[0]);
    MsgBus::AddListener(p[1]);
    engine::Engine::DestroyImmediate(&p[0]->gameObject());
    Tick();  // the destroyed component's memory is freed at the end of the frame
    MsgBus::SendMessage(Msg{1});
    MsgBus::SendMessage(p[1]->GetGameObject(), Msg{2});
    EXPECT_EQ(Join(journal), "H2:1 H2:2");
    EXPECT_FALSE(MsgBus::IsSubscribed(p[0]));

    // A new handler, possibly at the freed address, subscribes normally.
    Probe* again = MakeProbe("H3");
    MsgBus::AddListener(again);
    journal.clear();
    MsgBus::SendMessage(Msg{3});
    EXPECT_EQ(Join(journal), "H2:3 H3:3");
}

TEST_F(BusTest, HandlerDeletedWhileQueuedIsSkipped) {
    // A plain (non-component) handler freed by an earlier handler of the
    // same dispatch: its destructor leaves the channel, and the dispatch
    // skips its queued entry instead of calling freed memory.
    struct Plain : Quorvel::IMessageSystemHandler<Msg> {
        std::vector<std::string>* journal = nullptr;
        engine::GameObject* GetGameObject() override { return nullptr; }
        void Handle(Msg m) override { journal->push_back("P:" + std::to_string(m.id)); }
    };
    auto victim = std::make_unique<Plain>();
    victim->journal = &journal;
    auto p = MakeProbes(2);
    MsgBus::AddListener(p[0]);
    MsgBus::AddListener(victim.get());
    MsgBus::AddListener(p[1]);
    p[0]->onMsg = [&victim](Probe&, Msg& m) {
        if (m.id == 1) victim.reset();
    };
    MsgBus::SendMessage(Msg{1});
    MsgBus::SendMessage(Msg{2});
    EXPECT_EQ(Join(journal), "H1:1 H2:1 H1:2 H2:2");
    EXPECT_EQ(MsgBus::SubscriberCount(), 2u);
}

TEST_F(BusTest, ManySubscribedDuringADispatchDoNotDisturbIt) {
    // Subscribing grows the channel's storage while entries are still
    // queued; the running dispatch goes on with the right handlers. A
    // channel of its own, so that no earlier test has grown it already.
    struct Grow {
        int id = 0;
    };
    using GrowBus = Quorvel::MessageSystem<Grow>;
    struct Listener : Quorvel::IMessageSystemHandler<Grow> {
        std::string label;
        std::vector<std::string>* journal = nullptr;
        std::vector<Listener>* toAdd = nullptr;
        engine::GameObject* GetGameObject() override { return nullptr; }
        void Handle(Grow g) override {
            journal->push_back(label + ":" + std::to_string(g.id));
            if (toAdd && g.id == 1)
                for (Listener& l : *toAdd) GrowBus::AddListener(&l);
        }
    };
    std::vector<Listener> late(64);
    for (Listener& l : late) {
        l.label = "L";
        l.journal = &journal;
    }
    Listener first, second, third;
    for (auto [l, name] : {std::pair{&first, "H1"}, std::pair{&second, "H2"}, std::pair{&third, "H3"}}) {
        l->label = name;
        l->journal = &journal;
        GrowBus::AddListener(l);
    }
    first.toAdd = &late;
    GrowBus::SendMessage(Grow{1});
    EXPECT_EQ(Join(journal), "H1:1 H2:1 H3:1");
    journal.clear();
    GrowBus::SendMessage(Grow{2});
    EXPECT_EQ(journal.size(), 67u);
    GrowBus::Reset();
}

TEST_F(BusTest, ResetForgetsHandlersAndAdminResetsEverySubscribedChannel) {
    using Quorvel::MessageSystemAdmin;
    struct OnlySent {
        int v = 0;
    };
    const auto before = MessageSystemAdmin::resetActions_.size();
    Quorvel::MessageSystem<OnlySent>::SendMessage();  // sent to only: never listed
    EXPECT_EQ(MessageSystemAdmin::resetActions_.size(), before);

    struct Fresh {
        int v = 0;
    };
    struct FreshProbe : Quorvel::IMessageSystemHandler<Fresh> {
        int calls = 0;
        engine::GameObject* GetGameObject() override { return nullptr; }
        void Handle(Fresh) override { ++calls; }
    } a, b;
    Quorvel::MessageSystem<Fresh>::AddListener(&a);
    Quorvel::MessageSystem<Fresh>::AddListener(&b);  // listed once, at the first subscription
    EXPECT_EQ(MessageSystemAdmin::resetActions_.size(), before + 1);

    auto p = MakeProbes(1);
    MsgBus::AddListener(p[0]);
    MessageSystemAdmin::Reset();
    MsgBus::SendMessage(Msg{1});
    Quorvel::MessageSystem<Fresh>::SendMessage();
    EXPECT_EQ(Join(journal), "");
    EXPECT_EQ(a.calls + b.calls, 0);

    // Subscribing after a reset works as on a new channel.
    MsgBus::AddListener(p[0]);
    MsgBus::SendMessage(Msg{2});
    EXPECT_EQ(Join(journal), "H1:2");
}

TEST_F(BusTest, DebugCounterLogsTheDepth) {
    auto p = MakeProbes(1);
    MsgBus::AddListener(p[0]);
    p[0]->onMsg = [](Probe&, Msg&) { MsgBus::DebugCounter(); };
    MsgBus::DebugCounter();
    MsgBus::SendMessage(Msg{1});
    EXPECT_EQ(log.Messages(LogLevel::Info), (std::vector<std::string>{"Send Message Counter: 0", "Send Message Counter: 1"}));
}

}  // namespace
