#pragma once
// Run-time listeners of an event (button clicks, waypoint arrivals). Safe to
// change from inside a call: a listener added while the list runs waits for
// the next run, and one removed while it runs is not called if its turn has
// not come yet. Listeners run in the order they were added.
#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <utility>

namespace engine {

template <class... Args>
class CallbackList {
public:
    using Fn = std::function<void(Args...)>;

    // Returns an id for Remove; ids are never 0. An empty function is refused (0).
    int Add(Fn fn) {
        if (!fn) return 0;
        const int id = nextId_++;
        entries_.push_back({id, std::move(fn)});
        return id;
    }
    // True when a listener with this id was present.
    bool Remove(int id) {
        if (id == 0) return false;
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->id == id) {
                if (running_ > 0) {
                    // The entry may be the one running: drop it after the run.
                    it->id = 0;
                    dirty_ = true;
                } else {
                    entries_.erase(it);
                }
                return true;
            }
        return false;
    }
    void Clear() {
        if (running_ > 0) {
            for (auto& e : entries_) e.id = 0;
            dirty_ = true;
        } else {
            entries_.clear();
        }
    }
    int size() const {
        return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.id != 0; }));
    }
    bool empty() const { return size() == 0; }

    void Invoke(Args... args) {
        // A deque keeps elements in place when listeners are added meanwhile,
        // so the function that is running is never moved under itself.
        const std::size_t count = entries_.size();
        ++running_;
        for (std::size_t i = 0; i < count; ++i)
            if (entries_[i].id != 0) entries_[i].fn(args...);
        if (--running_ == 0 && dirty_) {
            std::erase_if(entries_, [](const Entry& e) { return e.id == 0; });
            dirty_ = false;
        }
    }

private:
    struct Entry {
        int id;
        Fn fn;
    };
    std::deque<Entry> entries_;
    int nextId_ = 1;
    int running_ = 0;
    bool dirty_ = false;
};

}  // namespace engine
