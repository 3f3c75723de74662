#pragma once
#include "engine/physics/Collider.h"

namespace engine {

// A capsule along one of the object's axes; `height` includes both caps.
class CapsuleCollider : public Collider {
public:
    enum Direction { X = 0, Y = 1, Z = 2 };

    const Vec3& center() const { return center_; }
    void SetCenter(const Vec3& c);
    float radius() const { return radius_; }
    void SetRadius(float r);
    float height() const { return height_; }
    void SetHeight(float h);
    int direction() const { return direction_; }
    void SetDirection(int axis);

    bool ContainsPoint(const Vec3& worldPoint) const override;
    void AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const override;

protected:
    PhysicsPtr<btCollisionShape> BuildShape(const Vec3& scale) const override;
    bool CheckShape() const override;
    bool ShapeInputs(Vec4& inputs) const override;
    Vec3 ShapeOffset() const override { return center_; }

private:
    friend struct Reflector<CapsuleCollider>;
    // Scaled radius and half the scaled length of the core segment.
    void ScaledDims(const Vec3& scale, float& radius, float& halfSegment) const;
    Vec3 center_{0, 0, 0};
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = Y;
};

}  // namespace engine
