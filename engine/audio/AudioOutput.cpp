/*
 * Formats plays as text and keeps the latest ones in a ring. OnPlay writes the slot at next_, and
 * Records starts from that same index to return them oldest first.
 */
#include "engine/audio/AudioOutput.h"

#include <fmt/format.h>

namespace engine {

std::string FormatPlay(const PlayEvent& e) {
    return fmt::format("t={:.3f} group={} clip={} volume={:.3f} pitch={:.3f} bus={}", e.time,
                       e.group.empty() ? "-" : e.group, e.clip.empty() ? "-" : e.clip, e.volume, e.pitch,
                       e.bus.empty() ? "-" : e.bus);
}

// At least one slot, since OnPlay takes next_ modulo keep_.
NullAudioOutput::NullAudioOutput(std::size_t keep) : keep_(keep ? keep : 1) {}

void NullAudioOutput::OnPlay(const PlayEvent& e) {
    if (ring_.size() < keep_) ring_.emplace_back();
    PlayRecord& r = ring_[next_];
    next_ = (next_ + 1) % keep_;
    ++total_;
    // assign() reuses each slot's buffer once the ring has gone round.
    r.group.assign(e.group);
    r.clip.assign(e.clip);
    r.bus.assign(e.bus);
    r.volume = e.volume;
    r.pitch = e.pitch;
    r.time = e.time;
    if (sink_) sink_(FormatPlay(e));
}

std::vector<PlayRecord> NullAudioOutput::Records() const {
    std::vector<PlayRecord> out;
    out.reserve(ring_.size());
    if (ring_.size() < keep_) return ring_;
    // In a full ring next_ is the oldest slot: with keep_ 3 after four plays it is 1, so slots 1,
    // 2, 0 are read.
    for (std::size_t i = 0; i < keep_; ++i) out.push_back(ring_[(next_ + i) % keep_]);
    return out;
}

void NullAudioOutput::Clear() {
    ring_.clear();
    next_ = 0;
    total_ = 0;
}

}  // namespace engine
