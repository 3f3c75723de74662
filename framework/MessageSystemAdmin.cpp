#include "framework/MessageSystemAdmin.h"

#include "engine/core/Log.h"

namespace Quorvel {

namespace {
std::vector<MessageSystemAdmin::ResetAction> MakeResetList() {
    std::vector<MessageSystemAdmin::ResetAction> v;
    v.reserve(100);
    return v;
}
}  // namespace

std::vector<MessageSystemAdmin::ResetAction> MessageSystemAdmin::resetActions_ = MakeResetList();

void MessageSystemAdmin::Reset() {
    // A reset action may not add channels, but read the length once anyway.
    const std::size_t n = resetActions_.size();
    for (std::size_t i = 0; i < n; ++i) resetActions_[i]();
}

void MessageSystemAdmin::LogLimitReach() { engine::Log::Error(std::string_view(LIMIT_REACH_ERROR_MSG)); }

}  // namespace Quorvel
