/*
 * Chooses which detail level of an object to show from the share of the screen height it covers.
 * SetLODs accepts only strictly falling thresholds, which lets ActiveLevel take the first one that
 * RelativeHeight exceeds. A forced level bypasses the measurement and the camera altogether.
 */
#include "engine/render/LODGroup.h"
#include "engine/data/Registration.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include <algorithm>
#include <cmath>

namespace engine {

bool LODGroup::SetLODs(std::vector<LOD> lods) {
    // Equal heights are refused too, as the later level could never be picked. All levels are
    // checked before the move, so a refusal leaves the old ones in place.
    for (std::size_t i = 1; i < lods.size(); ++i)
        if (lods[i].screenRelativeTransitionHeight >= lods[i - 1].screenRelativeTransitionHeight) {
            Log::Error("LODGroup \"{}\": level {} has a transition height {} not below level {}'s {}; levels not set",
                       name(), i, lods[i].screenRelativeTransitionHeight, i - 1,
                       lods[i - 1].screenRelativeTransitionHeight);
            return false;
        }
    lods_ = std::move(lods);
    // A forced index past the new levels would outlive its level; with 2 forced and two levels
    // set, selection becomes automatic again.
    if (forced_ >= lodCount()) forced_ = -1;
    return true;
}

const std::vector<Ref<Renderer>>& LODGroup::RenderersOfLevel(int level) const {
    // Static, so the returned reference stays valid for a missing level.
    static const std::vector<Ref<Renderer>> none;
    return level >= 0 && level < lodCount() ? lods_[static_cast<std::size_t>(level)].renderers : none;
}

void LODGroup::ForceLOD(int index) {
    if (index < -1 || index >= lodCount()) {
        Log::Error("LODGroup \"{}\": cannot force level {} of {}; selection unchanged", name(), index, lodCount());
        return;
    }
    forced_ = index;
}

float LODGroup::RelativeHeight(const Camera& camera) const {
    const Transform& t = transform();
    // Mirrored objects have negative scale, so only magnitudes are compared.
    const Vec3 scale = glm::abs(t.lossyScale());
    const float worldSize = size * std::max({scale.x, scale.y, scale.z});
    const Vec3 center = t.TransformPoint(localReferencePoint);
    const float distance = math::Distance(center, camera.transform().position());
    const float tanHalf = std::tan(camera.fieldOfView * 0.5f * math::kDeg2Rad);
    // A camera at the reference point would divide by zero; infinity exceeds any finite threshold
    // and so selects level 0.
    if (distance <= 1e-6f || tanHalf <= 0) return math::kInfinity;
    // Size 2 at distance 10 with a 60 degree view gives 2 / (2 * 10 * 0.577), about 0.17 of the
    // screen height.
    return worldSize / (2 * distance * tanHalf);
}

int LODGroup::ActiveLevel(const Camera* camera) const {
    if (forced_ >= 0) return forced_;
    if (lods_.empty()) return -1;
    if (!camera) camera = Camera::main();
    if (!camera) return 0;
    const float h = RelativeHeight(*camera);
    // With thresholds 0.6 and 0.3, a height of 0.4 picks level 1 and 0.2 picks none. A height
    // equal to a threshold falls through to the next level.
    for (int i = 0; i < lodCount(); ++i)
        if (h > lods_[static_cast<std::size_t>(i)].screenRelativeTransitionHeight) return i;
    return -1;
}

}  // namespace engine

SHAMBLE_RECORD_AS(engine::LOD, "LOD") {
    SHAMBLE_FIELD(screenRelativeTransitionHeight);
    SHAMBLE_FIELD(renderers);
}
SHAMBLE_COMPONENT_AS(engine::LODGroup, "LODGroup") {
    SHAMBLE_FIELD_AS("lods", lods_);
    SHAMBLE_FIELD(size);
    SHAMBLE_FIELD(localReferencePoint);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineRenderLODGroupTypes(engine::TypeRegistry& types) {
    types.Register<engine::LOD>();
    types.Register<engine::LODGroup>();
}
// registered types (convert_registration.py): end
