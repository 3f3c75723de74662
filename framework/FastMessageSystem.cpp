/*
 * Sends append codes to one function-local static vector, built with room for 1000 on first use;
 * clearing it keeps that capacity.
 */
#include "framework/FastMessageSystem.h"

std::vector<FastMessageSystem::FMID>& FastMessageSystem::Queue() {
    static std::vector<FMID> queue = [] {
        std::vector<FMID> q;
        q.reserve(1000);
        return q;
    }();
    return queue;
}

void FastMessageSystem::Send(FMID messageType) { Queue().push_back(messageType); }

void FastMessageSystem::ProcessQueue() { Queue().clear(); }

std::size_t FastMessageSystem::Pending() { return Queue().size(); }
