#pragma once
// A list of calls set up in a scene file: each names a target object, a
// component type on it and a registered method, with an optional fixed
// argument. Run-time listeners can be added from code as well. Invoke() runs
// the calls in order, then the listeners in the order they were added.
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace engine {

// The fixed argument of a call; none, a value, or an object of the same file.
using EventArg = std::variant<std::monostate, bool, int, float, std::string, Ref<Object>>;

struct EventCall {
    Ref<GameObject> target;
    std::string component;  // registered type name, or "GameObject" for the object itself
    std::string method;
    EventArg argument;
};

class EventList {
public:
    std::vector<EventCall> calls;

    // Event lists may call methods that invoke event lists; nested deeper
    // than this (a cycle, say) the innermost list is skipped, with one error
    // for the whole chain.
    static constexpr int kMaxNesting = 32;

    void Invoke() const;
    // Returns an id for RemoveListener.
    int AddListener(std::function<void()> fn);
    void RemoveListener(int id);
    void RemoveAllListeners() { listeners_.clear(); }
    int listenerCount() const { return static_cast<int>(listeners_.size()); }
    // No calls and no listeners.
    bool empty() const { return calls.empty() && listeners_.empty(); }

private:
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int nextId_ = 1;
};

}  // namespace engine
