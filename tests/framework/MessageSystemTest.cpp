// The bus's delivery rules, as tables of small scenarios.
#include "BusProbe.h"
#include "EngineFixture.h"
#include "framework/MessageSystemAdmin.h"
#include <cctype>
#include <map>
#include <memory>
#include <set>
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

// ---- handlers that only take records about their own object

namespace subject_test {
struct About {
    engine::GameObject* about = nullptr;
    int id = 0;
};
}  // namespace subject_test

template <>
struct Quorvel::MessageSubject<subject_test::About> {
    static engine::GameObject* Of(const subject_test::About& a) { return a.about; }
};

namespace {

using subject_test::About;
using AboutBus = Quorvel::MessageSystem<About>;

// Writes "label:id" for every record it acts on; `own` probes act only on
// records about their own object, whichever way they subscribed.
class AboutProbe : public engine::Component, public Quorvel::IMessageSystemHandler<About> {
public:
    std::string label;
    bool own = false;
    std::vector<std::string>* journal = nullptr;
    std::function<void(AboutProbe&, const About&)> onAct;
    int calls = 0;  // every Handle, acting or not

    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(About a) override {
        ++calls;
        if (own && a.about != &gameObject()) return;
        if (journal) journal->push_back(label + ":" + std::to_string(a.id));
        if (onAct) onAct(*this, a);
    }
};

class OwnObjectBusTest : public shamble_test::EngineTest {
public:
    OwnObjectBusTest() { AboutBus::Reset(); }
    ~OwnObjectBusTest() override { AboutBus::Reset(); }

    // Probes from a spec like "P1 A1 P2 a2 B1": an upper-case letter other
    // than P is an own-object probe on object A, B, ...; "a2" is a second
    // one on A; P is a plain probe on an object of its own.
    std::vector<AboutProbe*> Build(const std::vector<std::string>& spec) {
        std::vector<AboutProbe*> out;
        for (const std::string& label : spec) {
            const char c = label[0];
            engine::GameObject* on = nullptr;
            if (c == 'P') {
                on = Make(label);
            } else {
                const std::string name(1, static_cast<char>(std::toupper(c)));
                if (!objects.count(name)) objects[name] = Make(name);
                on = objects[name];
            }
            auto* p = on->AddComponent<AboutProbe>();
            p->label = label;
            p->own = c != 'P';
            p->journal = &journal;
            out.push_back(p);
        }
        return out;
    }
    static void Subscribe(AboutProbe* p, bool fast) {
        if (p->own && fast)
            AboutBus::AddOwnObjectListener(p);
        else
            AboutBus::AddListener(p);
    }
    engine::GameObject* Obj(const std::string& name) { return name.empty() ? nullptr : objects.at(name); }

    std::map<std::string, engine::GameObject*> objects;
    std::vector<std::string> journal;
};

struct OwnCase {
    const char* name;
    std::vector<std::string> probes;  // subscribed in this order
    std::function<void(OwnObjectBusTest&, std::vector<AboutProbe*>&, bool fast)> arrange;
    std::function<void(OwnObjectBusTest&)> send;
    const char* expected;
};

// Each case runs twice: with the own-object probes subscribed as such, and
// with everyone subscribed plainly (the probes then ignore the records that
// are not about them). Both must give the same journal.
TEST_F(OwnObjectBusTest, PassingByIgnoringHandlersChangesNoDelivery) {
    auto none = [](OwnObjectBusTest&, std::vector<AboutProbe*>&, bool) {};
    const std::vector<OwnCase> cases = {
        {"subscription order across plain and own-object handlers", {"P1", "A1", "a2", "P2", "B1", "P3"}, none,
         [](OwnObjectBusTest& t) {
             AboutBus::SendMessage(About{t.Obj("A"), 1});
             AboutBus::SendMessage(About{t.Obj("B"), 2});
             AboutBus::SendMessage(About{nullptr, 3});
         },
         "P1:1 A1:1 a2:1 P2:1 P3:1 P1:2 P2:2 B1:2 P3:2 P1:3 P2:3 P3:3"},
        {"the record's own-object handler right after one that ignores it", {"B1", "A1", "a2", "P1"}, none,
         [](OwnObjectBusTest& t) { AboutBus::SendMessage(About{t.Obj("A"), 1}); }, "A1:1 a2:1 P1:1"},
        // The entries still waiting for record 1 receive record 2: B1 acts on
        // it twice, A1 not at all.
        {"a nested send about another object", {"P1", "A1", "P2", "B1"},
         [](OwnObjectBusTest& t, std::vector<AboutProbe*>& p, bool) {
             engine::GameObject* b = t.Obj("B");
             p[0]->onAct = [b](AboutProbe&, const About& a) {
                 if (a.id == 1) AboutBus::SendMessage(About{b, 2});
             };
         },
         [](OwnObjectBusTest& t) { AboutBus::SendMessage(About{t.Obj("A"), 1}); },
         "P1:1 P2:2 B1:2 P1:2 P2:2 B1:2"},
        {"subscribed during a dispatch: not for the record in flight, yes for a nested send", {"P1", "A1", "a2"},
         [](OwnObjectBusTest& t, std::vector<AboutProbe*>& p, bool fast) {
             AboutProbe* late = p[1];
             AboutBus::RemoveListener(late);
             engine::GameObject* a = t.Obj("A");
             p[0]->onAct = [late, a, fast](AboutProbe&, const About& m) {
                 if (m.id != 1) return;
                 Subscribe(late, fast);  // now after a2
                 AboutBus::SendMessage(About{a, 2});
             };
         },
         [](OwnObjectBusTest& t) { AboutBus::SendMessage(About{t.Obj("A"), 1}); }, "P1:1 a2:2 P1:2 a2:2 A1:2"},
        {"removed by an earlier handler while queued: skipped, also when re-subscribed", {"P1", "A1", "P2", "a2"},
         [](OwnObjectBusTest&, std::vector<AboutProbe*>& p, bool fast) {
             AboutProbe* victim = p[1];
             p[0]->onAct = [victim, fast](AboutProbe&, const About& m) {
                 if (m.id != 1) return;
                 AboutBus::RemoveListener(victim);
                 Subscribe(victim, fast);
             };
         },
         [](OwnObjectBusTest& t) {
             AboutBus::SendMessage(About{t.Obj("A"), 1});
             AboutBus::SendMessage(About{t.Obj("A"), 2});
         },
         "P1:1 P2:1 a2:1 P1:2 P2:2 a2:2 A1:2"},
        {"a targeted send: only the target's handlers, each as it would act", {"A1", "P1", "a2", "B1"}, none,
         [](OwnObjectBusTest& t) {
             AboutBus::SendMessage(t.Obj("A"), About{t.Obj("A"), 1});
             AboutBus::SendMessage(t.Obj("A"), About{t.Obj("B"), 2});  // about B: A's handlers ignore it
             AboutBus::SendMessage(t.Obj("B"), About{t.Obj("B"), 3});
         },
         "A1:1 a2:1 B1:3"},
        // At the limit the queue is emptied; a send on the way out takes one
        // entry only, and the first entry is A1, which ignores a record about B.
        {"a send on the way out of a limit cut takes an ignoring handler as its one entry", {"A1", "P1", "B1"},
         [](OwnObjectBusTest& t, std::vector<AboutProbe*>& p, bool) {
             engine::GameObject* b = t.Obj("B");
             p[1]->journal = nullptr;
             auto depth = std::make_shared<int>(0);
             auto* journal = &t.journal;
             p[1]->onAct = [b, depth, journal](AboutProbe&, const About& m) {
                 if (m.id == 2) {
                     journal->push_back("P1:2");
                     return;
                 }
                 const int mine = ++*depth;
                 AboutBus::SendMessage(About{b, 1});
                 if (mine == 99) {
                     journal->push_back("marker");
                     AboutBus::SendMessage(About{b, 2});
                 }
                 --*depth;
             };
             p[2]->journal = nullptr;
             p[2]->onAct = [journal](AboutProbe&, const About& m) {
                 if (m.id == 2) journal->push_back("B1:2");
             };
         },
         [](OwnObjectBusTest& t) { AboutBus::SendMessage(About{t.Obj("B"), 1}); }, "marker"},
    };
    for (const OwnCase& c : cases) {
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fast ? " (own-object subscriptions)" : " (plain subscriptions)"));
            AboutBus::Reset();
            journal.clear();
            log.Clear();
            objects.clear();
            auto probes = Build(c.probes);
            for (AboutProbe* p : probes) Subscribe(p, fast);
            c.arrange(*this, probes, fast);
            c.send(*this);
            EXPECT_EQ(Join(journal), c.expected);
            EXPECT_EQ(AboutBus::DispatchDepth(), 0);
            EXPECT_EQ(log.Count(LogLevel::Error), std::string(c.name).find("limit") != std::string::npos ? 1 : 0);
            for (AboutProbe* p : probes) engine::Engine::DestroyImmediate(&p->gameObject());
            std::set<engine::GameObject*> gone;
            for (auto& [name, g] : objects)
                if (gone.insert(g).second) engine::Engine::DestroyImmediate(g);
        }
    }
}

TEST_F(OwnObjectBusTest, IgnoringHandlersAreNotCalledAtAll) {
    // 50 own-object handlers, each on its own object, around two plain ones.
    std::vector<AboutProbe*> own;
    AboutProbe* first = Build({"P1"})[0];
    AboutBus::AddListener(first);
    for (int i = 0; i < 50; ++i) {
        auto* p = Make("Z" + std::to_string(i))->AddComponent<AboutProbe>();
        p->label = "Z" + std::to_string(i);
        p->own = true;
        p->journal = &journal;
        AboutBus::AddOwnObjectListener(p);
        own.push_back(p);
    }
    AboutProbe* last = Build({"P2"})[0];
    AboutBus::AddListener(last);

    AboutBus::SendMessage(About{&own[17]->gameObject(), 1});
    AboutBus::SendMessage(About{&own[49]->gameObject(), 2});
    AboutBus::SendMessage(About{nullptr, 3});
    EXPECT_EQ(Join(journal), "P1:1 Z17:1 P2:1 P1:2 Z49:2 P2:2 P1:3 P2:3");
    int calls = 0;
    for (AboutProbe* p : own) calls += p->calls;
    EXPECT_EQ(calls, 2) << "only the handlers the records are about are called";

    // Leaving at rest and subscribing again keeps the order right.
    AboutBus::RemoveListener(own[17]);
    AboutBus::RemoveListener(first);
    AboutBus::AddOwnObjectListener(own[17]);  // now after P2
    journal.clear();
    AboutBus::SendMessage(About{&own[17]->gameObject(), 4});
    AboutBus::SendMessage(About{&own[18]->gameObject(), 5});
    EXPECT_EQ(Join(journal), "P2:4 Z17:4 Z18:5 P2:5");
    EXPECT_EQ(AboutBus::SubscriberCount(), 51u);
}

TEST_F(BusTest, TargetedSendsFollowSubscriptionsMadeAndLeftAtAnyTime) {
    // Many objects, so that the index by object has collisions and deletes
    // from the middle of its probe chains.
    std::vector<engine::GameObject*> objs;
    std::vector<Probe*> probes;
    for (int i = 0; i < 300; ++i) {
        objs.push_back(Make("O" + std::to_string(i)));
        probes.push_back(MakeProbe("O" + std::to_string(i), objs.back()));
        MsgBus::AddListener(probes.back());
    }
    for (int i = 0; i < 300; i += 2) MsgBus::RemoveListener(probes[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 300; ++i) {
        journal.clear();
        MsgBus::SendMessage(objs[static_cast<std::size_t>(i)], Msg{i});
        EXPECT_EQ(Join(journal), i % 2 ? "O" + std::to_string(i) + ":" + std::to_string(i) : "") << i;
    }

    // On one object: X1 X2 subscribed; while a targeted send runs, X1 leaves
    // and comes back (after X2, but skipped until the send ends) and X3 joins.
    engine::GameObject* x = Make("X");
    Probe* x1 = MakeProbe("X1", x);
    Probe* x2 = MakeProbe("X2", x);
    Probe* x3 = MakeProbe("X3", x);
    MsgBus::AddListener(x1);
    MsgBus::AddListener(x2);
    x1->onMsg = [x, x1, x3](Probe&, Msg& m) {
        if (m.id != 1) return;
        MsgBus::RemoveListener(x1);
        MsgBus::AddListener(x1);
        MsgBus::AddListener(x3);
        MsgBus::SendMessage(x, Msg{2});  // nested: X2 gets 2 instead of 1, then X2 and X3 get 2
    };
    journal.clear();
    MsgBus::SendMessage(x, Msg{1});
    EXPECT_EQ(Join(journal), "X1:1 X2:2 X2:2 X3:2");
    journal.clear();
    MsgBus::SendMessage(x, Msg{3});
    EXPECT_EQ(Join(journal), "X2:3 X1:3 X3:3");
    EXPECT_TRUE(log.entries().empty());
}

}  // namespace
