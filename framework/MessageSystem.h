#pragma once
// The typed message bus: one channel per record type T, synchronous delivery
// in subscription order.
//
// A send fills the channel's one queue (shared by every nesting level) and
// drains it. A handler removed while a dispatch of T runs is skipped until the
// outermost dispatch ends. A send that finds 100 dispatches of T already
// running is dropped, the limit error is logged and every running dispatch of
// T stops after its current handler.
//
// Handlers are kept by identity (their address). A handler leaves every
// channel it is on when it is destroyed, so the bus never calls through a
// dangling pointer even when a component forgot to unsubscribe.
//
// How the queue stays cheap with thousands of subscribers:
// - a send to everyone queues one entry, the run of list positions it covers.
//   While any dispatch runs, removals leave a tombstone in the list instead of
//   erasing, so positions stay put and the run is the send's snapshot of the
//   list (later subscribers sit past its end); the list is compacted when the
//   outermost dispatch ends.
// - handlers are indexed by the object GetGameObject() gave when they
//   subscribed, so a targeted send queues the target's handlers only.
// - a handler subscribed with AddOwnObjectListener only acts on records about
//   its own object (MessageSubject<T>). The dispatch takes such entries as
//   a call would that does nothing: it jumps over runs of them to the next
//   other handler or the next one whose object the record is about. Which
//   record a queued entry receives is decided when it is taken, by the
//   dispatch running then, so nested sends keep their rules.
//
// Steady-state sends allocate nothing: the queue and the skip list keep their
// capacity, and subscribing reserves room for them.
//
// The channel state is per T; it is one instance per program because the
// libraries are built with default symbol visibility.
#include "engine/core/Log.h"
#include "framework/MessageSubject.h"
#include "framework/MessageSystemAdmin.h"
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

    static void AddListener(Handler* handler) { Subscribe(handler, false); }

    // For a handler whose Handle(T) does nothing unless the record is about
    // its own object (MessageSubject<T>::Of(record) == GetGameObject()):
    // delivery is as for AddListener, minus the calls that would do nothing.
    static void AddOwnObjectListener(Handler* handler)
        requires HasMessageSubject<T>
    {
        Subscribe(handler, true);
    }

    static void RemoveListener(Handler* handler) {
        if (!handler) return;
        State& s = state_;
        if (s.gone) return;  // program exit: the channel is already torn down
        if (handler->busSeq_) {
            if (handler->busObj_) Unlink(handler);
            const std::size_t pos = PositionOf(handler->busSeq_);
            if (s.sendMessageCounter >= 1) {
                s.slots[pos].removed = true;  // runs in the queue keep their positions
                ++s.tombstones;
            } else {
                if (s.slots[pos].ownOnly) --s.ownOnlySlots;
                s.slots.erase(s.slots.begin() + static_cast<std::ptrdiff_t>(pos));
                RecomputeNextPlain();
            }
            handler->busSeq_ = 0;
            handler->busObj_ = nullptr;
            handler->busNext_ = nullptr;
        }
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
        if (!s.slots.empty()) s.queue.push_back(Entry{nullptr, 0, static_cast<std::uint32_t>(s.slots.size())});
        ProcessHandlers(data);
    }

    // Only to the handlers whose GetGameObject() was `target` when they
    // subscribed, in subscription order. Handlers that answered with no
    // object are never addressed, so a null target reaches nobody.
    static void SendMessage(engine::GameObject* target, T data) {
        if (IsReachInfiniteLimit()) return;
        State& s = state_;
        PrepareQueue();
        if (target)
            if (const Bucket* b = Find(target))
                for (Handler* h = b->head; h; h = h->busNext_) s.queue.push_back(Entry{h, 0, 0});
        ProcessHandlers(data);
    }

    // With the default record of T (every field zero, false or none).
    static void SendMessage() { SendMessage(T{}); }
    static void SendMessage(engine::GameObject* target) { SendMessage(target, T{}); }

    // Forgets all handlers and any dispatch state of T.
    static void Reset() {
        State& s = state_;
        for (const Slot& slot : s.slots) {
            if (slot.removed) continue;  // may be gone already; it was unlinked when removed
            slot.h->busSeq_ = 0;
            slot.h->busObj_ = nullptr;
            slot.h->busNext_ = nullptr;
        }
        s.slots.clear();
        s.tombstones = 0;
        s.ownOnlySlots = 0;
        if (s.table) std::fill(s.table, s.table + s.tableCap, Bucket{});
        s.tableCount = 0;
        ClearQueue();
        s.skipHandler.clear();
        s.sendMessageCounter = 0;
        s.hardBreak = false;
    }

    static void DebugCounter() { engine::Log::Info("Send Message Counter: {}", state_.sendMessageCounter); }

    // Read-only views for tools and tests (by address only: the handler may
    // be gone).
    static std::size_t SubscriberCount() { return state_.slots.size() - state_.tombstones; }
    static bool IsSubscribed(const Handler* handler) {
        for (const Slot& slot : state_.slots)
            if (slot.h == handler && !slot.removed) return true;
        return false;
    }
    static int DispatchDepth() { return state_.sendMessageCounter; }

private:
    friend class IMessageSystemHandler<T>;

    static constexpr std::uint32_t kEnd = 0xffffffffu;

    struct Slot {
        Handler* h = nullptr;
        engine::GameObject* obj = nullptr;  // what GetGameObject() gave when it subscribed
        std::uint64_t seq = 0;              // subscription number, rising along the list
        // For own-object slots: the position of the next slot that is not
        // one (kEnd: none after it).
        std::uint32_t nextPlain = kEnd;
        bool ownOnly = false;
        bool removed = false;  // removed while a dispatch ran; erased when the outermost one ends
    };
    // A queued handler (one != null: a targeted send's), or the run
    // [pos, end) of list positions (a send to everyone).
    struct Entry {
        Handler* one;
        std::uint32_t pos, end;
    };
    struct Bucket {
        engine::GameObject* key = nullptr;
        Handler* head = nullptr;  // the object's handlers in subscription order, through busNext_
    };

    static void ResetAction() { Reset(); }

    static void Subscribe(Handler* handler, bool ownOnly) {
        if (!handler) return;
        State& s = state_;
        if (!s.listed) {
            MessageSystemAdmin::resetActions_.push_back(&ResetAction);
            s.listed = true;
        }
        if (handler->busSeq_) return;  // subscribing a subscribed handler changes nothing
        engine::GameObject* obj = handler->GetGameObject();
        const auto pos = static_cast<std::uint32_t>(s.slots.size());
        if (!ownOnly)
            for (std::uint32_t j = pos; j > 0 && s.slots[j - 1].ownOnly && s.slots[j - 1].nextPlain == kEnd; --j)
                s.slots[j - 1].nextPlain = pos;
        Slot slot;
        slot.h = handler;
        slot.obj = obj;
        slot.seq = ++s.nextSeq;
        slot.ownOnly = ownOnly;
        s.slots.push_back(slot);
        if (ownOnly) ++s.ownOnlySlots;
        handler->busSeq_ = slot.seq;
        handler->busObj_ = obj;
        handler->busNext_ = nullptr;
        handler->busOwnOnly_ = ownOnly;
        handler->channels_ |= 1;  // it now has a channel to leave when destroyed
        if (obj) Link(handler);
        if (s.skipHandler.capacity() < s.slots.size()) s.skipHandler.reserve(s.slots.capacity());
        if (s.queue.capacity() < 16) s.queue.reserve(16);
    }

    static std::size_t PositionOf(std::uint64_t seq) {
        const auto& v = state_.slots;
        auto it = std::lower_bound(v.begin(), v.end(), seq, [](const Slot& a, std::uint64_t q) { return a.seq < q; });
        return static_cast<std::size_t>(it - v.begin());
    }

    static void RecomputeNextPlain() {
        State& s = state_;
        if (!s.ownOnlySlots) return;
        std::uint32_t next = kEnd;
        for (std::size_t i = s.slots.size(); i-- > 0;) {
            if (s.slots[i].ownOnly)
                s.slots[i].nextPlain = next;
            else
                next = static_cast<std::uint32_t>(i);
        }
    }

    // Drops the tombstones once no dispatch can hold a position any more.
    static void Compact() {
        State& s = state_;
        if (!s.tombstones) return;
        std::size_t out = 0;
        for (std::size_t i = 0; i < s.slots.size(); ++i) {
            if (s.slots[i].removed) {
                if (s.slots[i].ownOnly) --s.ownOnlySlots;
                continue;
            }
            s.slots[out++] = s.slots[i];
        }
        s.slots.resize(out);
        s.tombstones = 0;
        RecomputeNextPlain();
    }

    // ---- the index by object: open addressing, linear probing.
    static std::size_t Home(const engine::GameObject* key) {
        const auto x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
        return static_cast<std::size_t>(((x >> 4) * 0x9E3779B97F4A7C15ull) >> 32) & (state_.tableCap - 1);
    }
    static Bucket* Find(const engine::GameObject* key) {
        State& s = state_;
        if (!s.tableCount) return nullptr;
        for (std::size_t i = Home(key);; i = (i + 1) & (s.tableCap - 1)) {
            if (s.table[i].key == key) return &s.table[i];
            if (!s.table[i].key) return nullptr;
        }
    }
    static Bucket& Insert(engine::GameObject* key) {
        State& s = state_;
        if ((s.tableCount + 1) * 2 > s.tableCap) Rehash(s.tableCap ? s.tableCap * 2 : 64);
        std::size_t i = Home(key);
        while (s.table[i].key && s.table[i].key != key) i = (i + 1) & (s.tableCap - 1);
        if (!s.table[i].key) {
            s.table[i].key = key;
            ++s.tableCount;
        }
        return s.table[i];
    }
    static void Rehash(std::size_t cap) {
        State& s = state_;
        Bucket* old = s.table;
        const std::size_t oldCap = s.tableCap;
        s.table = new Bucket[cap]();
        s.tableCap = cap;
        for (std::size_t k = 0; k < oldCap; ++k) {
            if (!old[k].key) continue;
            std::size_t i = Home(old[k].key);
            while (s.table[i].key) i = (i + 1) & (cap - 1);
            s.table[i] = old[k];
        }
        delete[] old;
    }
    // Backward-shift deletion keeps every probe chain unbroken.
    static void EraseBucket(Bucket* b) {
        State& s = state_;
        const std::size_t mask = s.tableCap - 1;
        std::size_t i = static_cast<std::size_t>(b - s.table);
        for (std::size_t j = (i + 1) & mask; s.table[j].key; j = (j + 1) & mask) {
            const std::size_t k = Home(s.table[j].key);
            const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (stays) continue;
            s.table[i] = s.table[j];
            i = j;
        }
        s.table[i] = Bucket{};
        --s.tableCount;
    }
    static void Link(Handler* handler) {
        Bucket& b = Insert(handler->busObj_);
        Handler** at = &b.head;
        while (*at) at = &(*at)->busNext_;
        *at = handler;
    }
    static void Unlink(Handler* handler) {
        Bucket* b = Find(handler->busObj_);
        if (!b) return;
        for (Handler** at = &b->head; *at; at = &(*at)->busNext_)
            if (*at == handler) {
                *at = handler->busNext_;
                break;
            }
        if (!b->head) EraseBucket(b);
    }

    // The first position in [from, limit) of an own-object handler of `key`.
    // Positions rise with the subscription numbers, so the handlers are
    // compared by number and only the winner's position is searched for.
    static std::uint32_t NextOwnSlot(engine::GameObject* key, std::uint32_t from, std::uint32_t limit) {
        if (!key || from >= limit) return limit;
        const Bucket* b = Find(key);
        if (!b) return limit;
        const std::uint64_t fromSeq = state_.slots[from].seq;
        std::uint64_t best = 0;
        for (const Handler* h = b->head; h; h = h->busNext_)
            if (h->busOwnOnly_ && h->busSeq_ >= fromSeq && (!best || h->busSeq_ < best)) best = h->busSeq_;
        if (!best) return limit;
        return std::min(limit, static_cast<std::uint32_t>(PositionOf(best)));
    }

    static engine::GameObject* SubjectOf(const T& data) {
        if constexpr (HasMessageSubject<T>)
            return MessageSubject<T>::Of(data);
        else
            return nullptr;
    }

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
        s.queue.clear();
        s.queueHead = 0;
        ++s.changes;
    }

    // Called before a send fills the queue. An empty queue starts over at the
    // front, so the storage a chain of nested sends needs stays bounded by
    // what is pending at once. A running dispatch sees the change.
    static void PrepareQueue() {
        State& s = state_;
        if (s.queueHead == s.queue.size()) ClearQueue();
        ++s.changes;
    }

    static void ProcessHandlers(const T& data) {
        State& s = state_;
        ++s.sendMessageCounter;
        // `changes` says when something else changed the shared state meanwhile
        // (a nested send, a removal, a limit cut, a reset).
        unsigned seen = s.changes;
        // A dispatch that starts while a limit cut is under way takes one
        // entry only: make the first check look at hardBreak.
        if (s.hardBreak) --seen;
        engine::GameObject* const subject = SubjectOf(data);
        bool anySkipped = !s.skipHandler.empty();
        while (s.queueHead < s.queue.size()) {
            Entry& e = s.queue[s.queueHead];
            Handler* h;
            bool call;
            if (e.one) {
                h = e.one;
                ++s.queueHead;
                call = !(anySkipped && IsSkipped(h)) && (!h->busOwnOnly_ || (subject && h->busObj_ == subject));
            } else {
                const Slot& slot = s.slots[e.pos];
                const bool ignores = slot.ownOnly && (!subject || slot.obj != subject);
                if (ignores && seen == s.changes) {
                    // Taking these entries calls nothing and changes nothing:
                    // jump to the next one that acts.
                    std::uint32_t next = std::min(e.end, slot.nextPlain);
                    next = NextOwnSlot(subject, e.pos + 1, next);
                    e.pos = next;
                    if (e.pos >= e.end) ++s.queueHead;
                    continue;
                }
                h = slot.h;
                call = !ignores && !slot.removed && !(anySkipped && IsSkipped(h));
                if (++e.pos == e.end) ++s.queueHead;
            }
            if (call) {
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
                anySkipped = !s.skipHandler.empty();
            }
        }
        if (--s.sendMessageCounter > 0) return;
        // The outermost dispatch of T ends.
        s.sendMessageCounter = 0;
        s.hardBreak = false;
        s.skipHandler.clear();
        ClearQueue();
        Compact();
    }

    struct State {
        // Subscribers in subscription order, each at most once (plus
        // tombstones while a dispatch runs).
        std::vector<Slot> slots;
        std::size_t tombstones = 0;
        std::size_t ownOnlySlots = 0;  // own-object slots in `slots`, tombstones included
        std::uint64_t nextSeq = 0;
        // Handlers removed while a dispatch of T runs; all of them are skipped
        // (the only value ever stored is "true", so a flat list serves as the map).
        std::vector<const Handler*> skipHandler;
        // messageQueue: what the running dispatches of T still have to take,
        // the entries [queueHead, end).
        std::vector<Entry> queue;
        std::size_t queueHead = 0;
        // The handlers by object.
        Bucket* table = nullptr;
        std::size_t tableCap = 0;  // a power of two
        std::size_t tableCount = 0;
        // Bumped whenever the queue is filled or cleared, a handler is
        // skipped, or the limit cuts a chain.
        unsigned changes = 0;
        int sendMessageCounter = 0;
        bool hardBreak = false;
        bool listed = false;  // its reset action is in MessageSystemAdmin's list
        bool gone = false;
        constexpr State() = default;
        ~State() {
            delete[] table;
            table = nullptr;
            tableCount = 0;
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
    // The channel's bookkeeping, kept on the handler so that subscribing and
    // leaving find it without a search.
    std::uint64_t busSeq_ = 0;  // 0: not subscribed
    engine::GameObject* busObj_ = nullptr;
    IMessageSystemHandler* busNext_ = nullptr;  // the next handler of the same object
    bool busOwnOnly_ = false;
    unsigned char channels_ = 0;  // set once it has subscribed
};

}  // namespace Quorvel
