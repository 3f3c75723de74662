#pragma once
// Static companion of the bus: the nesting-limit error text and one reset
// action per channel that has ever had a subscriber.
#include <vector>

namespace Quorvel {

class MessageSystemAdmin {
public:
    using ResetAction = void (*)();

    static constexpr const char* LIMIT_REACH_ERROR_MSG =
        "MAX_INFINITE_BREAK reached! You are chain calling SendMessage(T) in a Handle(T) function handling the "
        "same type T. This results in a possible infinite loop. Handle it with a conditional check or delay the "
        "SendMessage to a different frame if you want to do something like this.";

    // In order of each channel's first subscription; room for 100 from the
    // start so that the first subscriptions do not reallocate.
    static std::vector<ResetAction> resetActions_;

    // Resets every channel that has had a subscriber. The game never calls it.
    static void Reset();
    static void LogLimitReach();
};

}  // namespace Quorvel
