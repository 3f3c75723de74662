#pragma once
// A minimal code queue with no users; the message bus (MessageSystem<T>) is
// what the game uses.
#include <cstddef>
#include <vector>

class FastMessageSystem {
public:
    enum class FMID : int { ZOMBIE_HAS_REACHED_DESTINATION = 1 };

    static void Send(FMID messageType);
    // Empties the queue; the codes are not acted upon.
    static void ProcessQueue();
    static std::size_t Pending();

private:
    static std::vector<FMID>& Queue();
};
