/*
 * Declares a box collider that supplies its size to the base class's shape building and its centre
 * to the pose calculation.
 */
#pragma once
#include "engine/physics/Collider.h"

namespace engine {

class BoxCollider : public Collider {
public:
    const Vec3& center() const { return center_; }
    void SetCenter(const Vec3& c);
    const Vec3& size() const { return size_; }
    void SetSize(const Vec3& s);

    bool ContainsPoint(const Vec3& worldPoint) const override;
    void AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const override;

protected:
    PhysicsPtr<btCollisionShape> BuildShape(const Vec3& scale) const override;
    bool CheckShape() const override;
    bool ShapeInputs(Vec4& inputs) const override;
    // Given unscaled: the base multiplies it by the world scale and then rotates it, so the centre
    // follows the object.
    Vec3 ShapeOffset() const override { return center_; }

private:
    friend struct Reflector<BoxCollider>;
    Vec3 center_{0, 0, 0};
    Vec3 size_{1, 1, 1};
};

}  // namespace engine
