#include "engine/ui/RectTransform.h"

#include "engine/data/Registration.h"
#include <cmath>

namespace engine {

bool RectTransform::ContainsLocal(const Vec3& p) const {
    const Vec2 lo = localMin(), hi = localMax();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y;
}

bool RectTransform::Raycast(const Vec3& origin, const Vec3& direction, float& distance, Vec3& point) const {
    const Transform& t = transform();
    const Vec3 normal = t.forward();
    const float denom = glm::dot(normal, direction);
    if (std::fabs(denom) < 1e-6f) return false;
    const float d = glm::dot(t.position() - origin, normal) / denom;
    if (!(d >= 0)) return false;
    const Vec3 hit = origin + direction * d;
    // Local space undoes scale too, so the size is in unscaled units.
    if (!ContainsLocal(t.InverseTransformPoint(hit))) return false;
    distance = d;
    point = hit;
    return true;
}

}  // namespace engine

SHAMBLE_COMPONENT_AS(engine::RectTransform, "RectTransform") {
    SHAMBLE_FIELD(size);
    SHAMBLE_FIELD(pivot);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineUiRectTransformTypes(engine::TypeRegistry& types) {
    types.Register<engine::RectTransform>();
}
// registered types (convert_registration.py): end
