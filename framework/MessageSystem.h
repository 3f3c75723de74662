#pragma once
// The typed message bus: one channel per record type T, synchronous delivery
// in subscription order.
//
// A send fills the channel's one queue (shared by every nesting level) from
// the subscriber list and drains it. A handler removed while a dispatch of T
// runs is skipped until the outermost dispatch ends. A send that finds 100
// dispatches of T already running is dropped, the limit error is logged and
// every running dispatch of T stops after its current handler.
//
// Handlers are kept by identity (their address). A handler leaves every
// channel it is on when it is destroyed, so the bus never calls through a
// dangling pointer even when a component forgot to unsubscribe.
//
// Steady-state sends allocate nothing: the queue and the skip list keep their
// capacity, and subscribing reserves room for a full non-nested send.
//
// The channel state is per T; it is one instance per program because the
// libraries are built with default symbol visibility.
#include "engine/core/Log.h"
#include "framework/MessageSystemAdmin.h"
#include <algorithm>
#include <cstddef>
#include <exception>
#include <string_view>
#include <vector>

namespace engine {
class GameObject;
}

namespace Quorvel {

template <class T>
class IMessageSystemHandler;

template <class T>
class MessageSystem {
public:
    using Handler = IMessageSystemHandler<T>;

    static constexpr int MAX_INFINITE_LIMIT_BREAK = 100;

    static void AddListener(Handler* handler) {
        if (!handler) return;
        auto& actions = MessageSystemAdmin::resetActions_;
        if (std::find(actions.begin(), actions.end(), &ResetAction) == actions.end()) actions.push_back(&ResetAction);

        State& s = state_;
        if (std::find(s.handlers.begin(), s.handlers.end(), handler) != s.handlers.end()) return;
        s.handlers.push_back(handler);
        handler->channels_ |= 1;  // it now has a channel to leave when destroyed
        if (s.queueCap < s.handlers.size()) GrowQueue(s.handlers.capacity());
        if (s.skipHandler.capacity() < s.handlers.size()) s.skipHandler.reserve(s.handlers.capacity());
    }

    static void RemoveListener(Handler* handler) {
        if (!handler) return;
        State& s = state_;
        if (s.gone) return;  // program exit: the channel is already torn down
        auto it = std::find(s.handlers.begin(), s.handlers.end(), handler);
        if (it != s.handlers.end()) s.handlers.erase(it);
        if (s.sendMessageCounter >= 1 && !IsSkipped(handler)) {
            s.skipHandler.push_back(handler);
            ++s.changes;
        }
    }

    // To every handler of T. The dispatch works on its own copy of the record.
    static void SendMessage(T data) {
        if (IsReachInfiniteLimit()) return;
        State& s = state_;
        PrepareQueue();
        // The queue filled from the list is the send's snapshot of it.
        const std::size_t n = s.handlers.size();
        if (s.queueSize + n > s.queueCap) GrowQueue(s.queueSize + n);
        Handler** dst = s.queue + s.queueSize;
        Handler* const* src = s.handlers.data();
        for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
        s.queueSize += n;
        ProcessHandlers(data);
    }

    // Only to the handlers whose GetGameObject() is `target`. Handlers that
    // answer with no object are never addressed, so a null target reaches nobody.
    static void SendMessage(engine::GameObject* target, T data) {
        if (IsReachInfiniteLimit()) return;
        State& s = state_;
        PrepareQueue();
        const std::size_t n = s.handlers.size();
        // The size check guards against a GetGameObject that unsubscribes.
        for (std::size_t i = 0; i < n && i < s.handlers.size(); ++i) {
            Handler* h = s.handlers[i];
            engine::GameObject* own = h->GetGameObject();
            if (own && own == target) QueueMessage(h);
        }
        ProcessHandlers(data);
    }

    // With the default record of T (every field zero, false or none).
    static void SendMessage() { SendMessage(T{}); }
    static void SendMessage(engine::GameObject* target) { SendMessage(target, T{}); }

    // Forgets all handlers and any dispatch state of T.
    static void Reset() {
        State& s = state_;
        s.handlers.clear();
        ClearQueue();
        s.skipHandler.clear();
        s.sendMessageCounter = 0;
        s.hardBreak = false;
    }

    static void DebugCounter() { engine::Log::Info("Send Message Counter: {}", state_.sendMessageCounter); }

    // Read-only views for tools and tests.
    static std::size_t SubscriberCount() { return state_.handlers.size(); }
    static bool IsSubscribed(const Handler* handler) {
        const auto& h = state_.handlers;
        return std::find(h.begin(), h.end(), handler) != h.end();
    }
    static int DispatchDepth() { return state_.sendMessageCounter; }

private:
    static void ResetAction() { Reset(); }

    static bool IsSkipped(const Handler* handler) {
        for (const Handler* h : state_.skipHandler)
            if (h == handler) return true;
        return false;
    }

    static bool IsReachInfiniteLimit() {
        State& s = state_;
        if (s.sendMessageCounter < MAX_INFINITE_LIMIT_BREAK) return false;
        ClearQueue();
        MessageSystemAdmin::LogLimitReach();
        s.hardBreak = true;
        return true;
    }

    static void ClearQueue() {
        State& s = state_;
        s.queueSize = 0;
        s.queueHead = 0;
        ++s.changes;
    }

    // Keeps the pending entries; only nested sends past the reserved room get here.
    static void GrowQueue(std::size_t need) {
        State& s = state_;
        std::size_t cap = s.queueCap ? s.queueCap : 8;
        while (cap < need) cap *= 2;
        Handler** bigger = new Handler*[cap];
        std::copy(s.queue, s.queue + s.queueSize, bigger);
        delete[] s.queue;
        s.queue = bigger;
        s.queueCap = cap;
        ++s.changes;  // a running dispatch must not keep reading the old buffer
    }

    // Called before a send fills the queue. An empty queue starts over at the
    // front, so the storage a chain of nested sends needs stays bounded by
    // what is pending at once. A running dispatch sees the change.
    static void PrepareQueue() {
        State& s = state_;
        if (s.queueHead == s.queueSize) ClearQueue();
        ++s.changes;
    }

    // Appends one handler to the queue (the targeted send's step).
    static void QueueMessage(Handler* handler) {
        State& s = state_;
        if (s.queueSize == s.queueCap) GrowQueue(s.queueSize + 1);
        s.queue[s.queueSize++] = handler;
    }

    static void ProcessHandlers(const T& data) {
        State& s = state_;
        ++s.sendMessageCounter;
        // The loop keeps its place in registers and re-reads the shared state
        // only when something else changed it meanwhile (a nested send, a
        // removal, a limit cut, a reset): `changes` says so.
        unsigned seen = s.changes;
        // A dispatch that starts while a limit cut is under way takes one
        // entry only: make the first check look at hardBreak.
        if (s.hardBreak) --seen;
        std::size_t head = s.queueHead;
        std::size_t end = s.queueSize;
        Handler* const* queue = s.queue;
        bool anySkipped = !s.skipHandler.empty();
        while (head < end) {
            Handler* h = queue[head++];
            s.queueHead = head;
            if (!anySkipped || !IsSkipped(h)) {
                try {
                    h->Handle(data);
                } catch (const std::exception& ex) {
                    engine::Log::Exception(ex);
                } catch (...) {
                    engine::Log::Exception(std::string_view("unknown exception thrown by a message handler"));
                }
            }
            if (s.changes != seen) {
                if (s.hardBreak) break;
                seen = s.changes;
                head = s.queueHead;
                end = s.queueSize;
                queue = s.queue;
                anySkipped = !s.skipHandler.empty();
            }
        }
        if (--s.sendMessageCounter > 0) return;
        // The outermost dispatch of T ends.
        s.sendMessageCounter = 0;
        s.hardBreak = false;
        s.skipHandler.clear();
        ClearQueue();
    }

    struct State {
        // Subscribers in subscription order, each at most once.
        std::vector<Handler*> handlers;
        // Handlers removed while a dispatch of T runs; all of them are skipped
        // (the only value ever stored is "true", so a flat list serves as the map).
        std::vector<const Handler*> skipHandler;
        // messageQueue: handlers still to be called by the running dispatches
        // of T, the entries [queueHead, queueSize) of a plain buffer.
        Handler** queue = nullptr;
        std::size_t queueSize = 0;
        std::size_t queueCap = 0;
        std::size_t queueHead = 0;
        // Bumped whenever the queue is filled or cleared, a handler is
        // skipped, or the limit cuts a chain.
        unsigned changes = 0;
        int sendMessageCounter = 0;
        bool hardBreak = false;
        bool gone = false;
        constexpr State() = default;
        ~State() {
            delete[] queue;
            queue = nullptr;
            gone = true;
        }
    };
    // Constant-initialised, so it outlives every handler made at run time.
    inline static constinit State state_;
};

template <class T>
class IMessageSystemHandler {
public:
    IMessageSystemHandler() = default;
    // A copy is a different handler: it starts on no channel.
    IMessageSystemHandler(const IMessageSystemHandler&) {}
    IMessageSystemHandler& operator=(const IMessageSystemHandler&) { return *this; }
    virtual ~IMessageSystemHandler() {
        if (channels_) MessageSystem<T>::RemoveListener(this);
    }

    // The handler's own scene object; targeted sends compare it with the target.
    virtual engine::GameObject* GetGameObject() = 0;
    // Receives its own copy of the record: changes reach neither the sender
    // nor the other handlers.
    virtual void Handle(T data) = 0;

private:
    friend class MessageSystem<T>;
    unsigned char channels_ = 0;  // set once it has subscribed
};

}  // namespace Quorvel
