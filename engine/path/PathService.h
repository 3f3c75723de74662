#pragma once
// Steps every active PathMover of the engine once per frame in the Animate
// phase, in the order they became active.
#include "engine/core/Engine.h"
#include <vector>

namespace engine {

class PathMover;

class PathService : public EngineService {
public:

    explicit PathService(Engine& engine);
    ~PathService() override;

    void Add(PathMover* m);
    void Remove(PathMover* m);

private:
    void Update();

    Engine& engine_;
    int hook_ = 0;
    std::vector<Ref<PathMover>> movers_;
    bool updating_ = false;
    bool dirty_ = false;
};

}  // namespace engine
