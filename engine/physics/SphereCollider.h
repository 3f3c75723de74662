#pragma once
#include "engine/physics/Collider.h"

namespace engine {

class SphereCollider : public Collider {
public:
    // Centre offset in the object's own space and the radius as set (both unscaled).
    const Vec3& center() const { return center_; }
    void SetCenter(const Vec3& c);
    float radius() const { return radius_; }
    void SetRadius(float r);

    bool ContainsPoint(const Vec3& worldPoint) const override;
    void AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const override;

protected:
    PhysicsPtr<btCollisionShape> BuildShape(const Vec3& scale) const override;
    bool CheckShape() const override;
    bool ShapeInputs(Vec4& inputs) const override;
    Vec3 ShapeOffset() const override { return center_; }

private:
    friend struct Reflector<SphereCollider>;
    Vec3 center_{0, 0, 0};
    float radius_ = 0.5f;
};

}  // namespace engine
