#pragma once
// Lines (a laser, a trail) drawn by the window app.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Types.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialLibrary.h"
#include <span>
#include <vector>

namespace engine {

template <class T>
struct Reflector;  // engine/data: registration of private fields

class LineRenderer : public Component {
public:
    // World space: positions are world points. Otherwise they are in the
    // object's own space and move with it.
    bool useWorldSpace = true;
    float startWidth = 0.01f;
    float endWidth = 0.01f;
    Color startColor = Color::White();
    Color endColor = Color::White();
    Ref<Material> material;
    // A material asset named in a scene file; it becomes `material` when the
    // line is created.
    MaterialRef materialAsset;

    int positionCount() const { return static_cast<int>(positions_.size()); }
    // Grows or shrinks the list; new points are at the origin.
    void SetPositionCount(int n);
    // Out-of-range indices are refused with an error.
    void SetPosition(int index, const Vec3& p);
    Vec3 GetPosition(int index) const;
    void SetPositions(std::span<const Vec3> points);
    const std::vector<Vec3>& positions() const { return positions_; }
    // A point in world space, whatever the line's space.
    Vec3 GetWorldPosition(int index) const;

protected:
    void OnCreate() override;

private:
    friend struct Reflector<LineRenderer>;
    std::vector<Vec3> positions_{Vec3{0, 0, 0}, Vec3{0, 0, 1}};
};

}  // namespace engine
