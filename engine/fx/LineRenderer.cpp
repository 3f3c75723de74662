/*
 * Holds a line's points in one vector and returns them as stored or converted to world space.
 * Callers either size the list and then fill it by index, or replace it whole with SetPositions.
 */
#include "engine/fx/LineRenderer.h"
#include "engine/data/Registration.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include <algorithm>

namespace engine {

void LineRenderer::OnCreate() {
    // With an empty asset, `material` keeps whatever it already holds.
    if (!materialAsset.empty()) material = materialAsset.Get();
}

void LineRenderer::SetPositionCount(int n) {
    if (n < 0) {
        Log::Error("LineRenderer \"{}\": position count {} is negative; kept {}", name(), n, positionCount());
        return;
    }
    // Resizing keeps the leading points: going from 2 to 4 adds zero points at indices 2 and 3,
    // and going back drops them.
    positions_.resize(static_cast<std::size_t>(n), Vec3{0});
}

void LineRenderer::SetPosition(int index, const Vec3& p) {
    if (index < 0 || index >= positionCount()) {
        Log::Error("LineRenderer \"{}\": position index {} is outside 0..{}", name(), index, positionCount() - 1);
        return;
    }
    positions_[static_cast<std::size_t>(index)] = p;
}

Vec3 LineRenderer::GetPosition(int index) const {
    // A bad index is not logged here, and its zero result looks like a real point at zero.
    if (index < 0 || index >= positionCount()) return Vec3{0};
    return positions_[static_cast<std::size_t>(index)];
}

void LineRenderer::SetPositions(std::span<const Vec3> points) { positions_.assign(points.begin(), points.end()); }

Vec3 LineRenderer::GetWorldPosition(int index) const {
    const Vec3 p = GetPosition(index);
    // In local mode a bad index therefore yields the transformed zero point, not world zero.
    return useWorldSpace ? p : transform().TransformPoint(p);
}

}  // namespace engine

SHAMBLE_COMPONENT_AS(engine::LineRenderer, "LineRenderer") {
    SHAMBLE_FIELD(useWorldSpace);
    SHAMBLE_FIELD(startWidth);
    SHAMBLE_FIELD(endWidth);
    SHAMBLE_FIELD(startColor);
    SHAMBLE_FIELD(endColor);
    SHAMBLE_FIELD_AS("positions", positions_);
    // The key "material" carries the asset reference, from which OnCreate fills `material`.
    SHAMBLE_FIELD_AS("material", materialAsset);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineFxLineRendererTypes(engine::TypeRegistry& types) {
    types.Register<engine::LineRenderer>();
}
// registered types (convert_registration.py): end
