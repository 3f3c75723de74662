#pragma once
// Level of detail: renderers grouped by level, level 0 the most detailed.
// The level is picked from the object's height on screen, or forced.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Types.h"
#include <vector>

namespace engine {

class Camera;
class Renderer;
template <class T>
struct Reflector;  // engine/data: registration of private fields

struct LOD {
    // Shown while the object covers more than this share of the screen height.
    float screenRelativeTransitionHeight = 0;
    std::vector<Ref<Renderer>> renderers;
};

class LODGroup : public Component {
public:
    // Levels must come with falling transition heights; out-of-order input is
    // refused with an error.
    bool SetLODs(std::vector<LOD> lods);
    const std::vector<LOD>& GetLODs() const { return lods_; }
    int lodCount() const { return static_cast<int>(lods_.size()); }
    // The renderers of one level (empty for a missing level).
    const std::vector<Ref<Renderer>>& RenderersOfLevel(int level) const;

    // A level index forces that level; -1 returns to automatic selection.
    // An index past the levels is refused with an error.
    void ForceLOD(int index);
    int forcedLevel() const { return forced_; }
    bool isForced() const { return forced_ >= 0; }

    // The level shown for this camera (the main camera when null): the forced
    // one, else by screen height; -1 when the object is too small to show.
    // With no camera at all, level 0.
    int ActiveLevel(const Camera* camera = nullptr) const;
    // Share of the screen height that the group covers for this camera.
    float RelativeHeight(const Camera& camera) const;

    // World-space size of the group's largest side, scaled by the object.
    float size = 1;
    Vec3 localReferencePoint{0};

private:
    friend struct Reflector<LODGroup>;
    std::vector<LOD> lods_;
    int forced_ = -1;
};

}  // namespace engine
