/*
 * Runs the movers from one engine hook that lives as long as the service. Adding a mover twice
 * keeps one entry. Removal empties the slot at once but compacts the list only outside the update
 * loop, so Advance may add or remove movers, itself included, without disturbing the indices being
 * walked.
 */
#include "engine/path/PathService.h"

#include "engine/core/HookOrder.h"
#include "engine/core/Time.h"
#include "engine/path/PathMover.h"
#include <algorithm>

namespace engine {

PathService::PathService(Engine& engine) : engine_(engine) {
    hook_ = engine_.AddHook(Phase::Animate, HookOrder::PathMovers, [this] { Update(); });
}

PathService::~PathService() { engine_.RemoveHook(hook_); }

void PathService::Add(PathMover* m) {
    for (auto& r : movers_)
        if (r.Get() == m) return;
    movers_.emplace_back(m);
}

void PathService::Remove(PathMover* m) {
    for (auto& r : movers_)
        if (r.Get() == m) {
            // Erasing during Update would shift later movers down and make the loop skip one, so
            // the slot just turns null.
            r.Reset();
            dirty_ = true;
        }
    if (!updating_ && dirty_) {
        std::erase_if(movers_, [](const Ref<PathMover>& r) { return !r; });
        dirty_ = false;
    }
}

void PathService::Update() {
    const float dt = Time::deltaTime();
    updating_ = true;
    // Movers that become active meanwhile are appended and wait for the next frame.
    const std::size_t count = movers_.size();
    for (std::size_t i = 0; i < count; ++i) {
        PathMover* m = movers_[i].Get();
        if (!m) {
            dirty_ = true;
            continue;
        }
        m->Advance(dt);
    }
    updating_ = false;
    if (dirty_) {
        std::erase_if(movers_, [](const Ref<PathMover>& r) { return !r; });
        dirty_ = false;
    }
}

}  // namespace engine
