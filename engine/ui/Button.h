#pragma once
// A UI button. A click runs the calls wired in the scene file (`onClick`),
// then the run-time listeners in the order they were added. Listeners may be
// added or removed from inside a click: one added waits for the next click,
// one removed is not called if its turn has not come yet.
#include "engine/core/CallbackList.h"
#include "engine/core/Component.h"
#include "engine/data/EventList.h"
#include <functional>

namespace engine {

class Button : public Component {
public:
    bool interactable = true;
    EventList onClick;

    int AddListener(std::function<void()> fn) { return listeners_.Add(std::move(fn)); }
    void RemoveListener(int id) { listeners_.Remove(id); }
    void RemoveAllListeners() { listeners_.Clear(); }
    int listenerCount() const { return listeners_.size(); }

    // A click by the user (or a test): only an interactable button that is
    // enabled on an active object takes it. True when it was taken.
    bool Click();

private:
    CallbackList<> listeners_;
};

}  // namespace engine
