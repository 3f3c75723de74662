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
// Handlers are kept by identity. When a handler is an engine object (a
// component), the bus also keeps its generation-checked handle, so a handler
// destroyed without unsubscribing is skipped instead of being called through
// a dangling pointer.
//
// Steady-state sends allocate nothing: the queue and the skip list keep their
// capacity, and subscribing reserves room for a full non-nested send.
//
// The channel state is per T; it is one instance per program because the
// libraries are built with default symbol visibility.
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "framework/IMessageSystemHandler.h"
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
class MessageSystem {
public:
    using Handler = IMessageSystemHandler<T>;

    static constexpr int MAX_INFINITE_LIMIT_BREAK = 100;

    static void AddListener(Handler* handler) {
        if (!handler) return;
        auto& actions = MessageSystemAdmin::resetActions_;
        if (std::find(actions.begin(), actions.end(), &ResetAction) == actions.end()) actions.push_back(&ResetAction);

        // Forget handlers that were destroyed while subscribed: their memory
        // may be reused by the very handler that subscribes now.
        std::erase_if(handlers_, [](const Entry& e) { return !e.Live(); });
        for (const Entry& e : handlers_)
            if (e.handler == handler) return;
        handlers_.push_back(MakeEntry(handler));
        if (messageQueue.capacity() < handlers_.size()) messageQueue.reserve(handlers_.capacity());
        if (skipHandler.capacity() < handlers_.size()) skipHandler.reserve(handlers_.capacity());
    }

    static void RemoveListener(Handler* handler) {
        if (!handler) return;
        auto it = std::find_if(handlers_.begin(), handlers_.end(), [&](const Entry& e) { return e.handler == handler; });
        if (it != handlers_.end()) handlers_.erase(it);
        if (sendMessageCounter >= 1 && !IsSkipped(handler)) skipHandler.push_back(handler);
    }

    // To every handler of T. The dispatch works on its own copy of the record.
    static void SendMessage(T data) {
        if (IsReachInfiniteLimit()) return;
        const std::size_t n = handlers_.size();
        for (std::size_t i = 0; i < n; ++i)
            if (handlers_[i].Live()) QueueMessage(handlers_[i]);
        ProcessHandlers(data);
    }

    // Only to the handlers whose GetGameObject() is `target`. Handlers that
    // answer with no object are never addressed, so a null target reaches nobody.
    static void SendMessage(engine::GameObject* target, T data) {
        if (IsReachInfiniteLimit()) return;
        const std::size_t n = handlers_.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Entry& e = handlers_[i];
            if (!e.Live()) continue;
            engine::GameObject* own = e.handler->GetGameObject();
            if (own && own == target) QueueMessage(e);
        }
        ProcessHandlers(data);
    }

    // With the default record of T (every field zero, false or none).
    static void SendMessage() { SendMessage(T{}); }
    static void SendMessage(engine::GameObject* target) { SendMessage(target, T{}); }

    // Forgets all handlers and any dispatch state of T.
    static void Reset() {
        handlers_.clear();
        messageQueue.clear();
        queueHead_ = 0;
        skipHandler.clear();
        sendMessageCounter = 0;
        hardBreak = false;
    }

    static void DebugCounter() { engine::Log::Info("Send Message Counter: {}", sendMessageCounter); }

    // Read-only views for tools and tests.
    static std::size_t SubscriberCount() { return handlers_.size(); }
    static bool IsSubscribed(const Handler* handler) {
        for (const Entry& e : handlers_)
            if (e.handler == handler && e.Live()) return true;
        return false;
    }
    static int DispatchDepth() { return sendMessageCounter; }

private:
    struct Entry {
        Handler* handler = nullptr;
        // Zero for handlers that are not engine objects: those are always live.
        engine::HandleTable::Handle handle{};
        bool Live() const { return handle.index == 0 || engine::HandleTable::IsLive(handle); }
    };

    static Entry MakeEntry(Handler* handler) {
        Entry e;
        e.handler = handler;
        if (auto* o = dynamic_cast<engine::Object*>(handler)) e.handle = o->handle();
        return e;
    }

    static void ResetAction() { Reset(); }

    static bool IsSkipped(const Handler* handler) {
        for (const Handler* h : skipHandler)
            if (h == handler) return true;
        return false;
    }

    static bool IsReachInfiniteLimit() {
        if (sendMessageCounter < MAX_INFINITE_LIMIT_BREAK) return false;
        messageQueue.clear();
        queueHead_ = 0;
        MessageSystemAdmin::LogLimitReach();
        hardBreak = true;
        return true;
    }

    static void QueueMessage(const Entry& e) {
        // An empty queue starts over at the front, so the storage a chain of
        // nested sends needs stays bounded by what is pending at once.
        if (queueHead_ == messageQueue.size()) {
            messageQueue.clear();
            queueHead_ = 0;
        }
        messageQueue.push_back(e);
    }

    static void ProcessHandlers(const T& data) {
        ++sendMessageCounter;
        while (queueHead_ < messageQueue.size()) {
            // Copied out: a nested send may grow the queue's storage.
            const Entry e = messageQueue[queueHead_++];
            if (!IsSkipped(e.handler) && e.Live()) {
                try {
                    e.handler->Handle(data);
                } catch (const std::exception& ex) {
                    engine::Log::Exception(ex);
                } catch (...) {
                    engine::Log::Exception(std::string_view("unknown exception thrown by a message handler"));
                }
            }
            if (hardBreak) break;
        }
        if (--sendMessageCounter > 0) return;
        // The outermost dispatch of T ends.
        sendMessageCounter = 0;
        hardBreak = false;
        skipHandler.clear();
        messageQueue.clear();
        queueHead_ = 0;
    }

    // Subscribers in subscription order, each at most once.
    inline static std::vector<Entry> handlers_;
    // Handlers removed while a dispatch of T runs; all of them are skipped
    // (the only value ever stored is "true", so a flat list serves as the map).
    inline static std::vector<const Handler*> skipHandler;
    // Handlers still to be called by the running dispatches of T: the live
    // part is [queueHead_, size).
    inline static std::vector<Entry> messageQueue;
    inline static std::size_t queueHead_ = 0;
    inline static int sendMessageCounter = 0;
    inline static bool hardBreak = false;
};

}  // namespace Quorvel
