/*
 * Gives tests a probe that turns deliveries of two message types into journal text, so that probes
 * sharing one journal show the order in which they were called.
 */
#pragma once
// A component that listens to two test channels and writes what it receives
// into a shared journal ("H1:5" = probe H1 got record 5).
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "framework/MessageSystem.h"
#include <functional>
#include <string>
#include <vector>

namespace bus_test {

struct Msg {
    int id = 0;
};
struct Other {
    int id = 0;
};

using MsgBus = Quorvel::MessageSystem<Msg>;
using OtherBus = Quorvel::MessageSystem<Other>;

class Probe : public engine::Component,
              public Quorvel::IMessageSystemHandler<Msg>,
              public Quorvel::IMessageSystemHandler<Other> {
public:
    std::string label;
    // Not owned, so it has to outlive the probe's last delivery; null turns journalling off.
    std::vector<std::string>* journal = nullptr;
    std::function<void(Probe&, Msg&)> onMsg;
    std::function<void(Probe&, const Other&)> onOther;
    int received = 0;

    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(Msg m) override {
        ++received;
        if (journal) journal->push_back(label + ":" + std::to_string(m.id));
        // Runs after the journal entry, so a record sent from the callback is journalled behind
        // this one. The callback may change m, which is this call's own copy.
        if (onMsg) onMsg(*this, m);
    }
    void Handle(Other o) override {
        if (journal) journal->push_back(label + ":U" + std::to_string(o.id));
        if (onOther) onOther(*this, o);
    }
};

// {"H1:5", "H2:U7"} becomes "H1:5 H2:U7"; an empty vector gives an empty string.
inline std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
    return s;
}

}  // namespace bus_test
