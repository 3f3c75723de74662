#pragma once
// A static triangle mesh. Its vertices are in the object's own space; each
// three indices (a, b, c) make one triangle whose front is the side that
// (b - a) x (c - a) points to, the winding of engine/render meshes
// (clockwise seen from the front). Rays hit triangles from the front only. A mesh collider never becomes part
// of a simulated body's shape: under a Rigidbody it follows its transform
// like a static collider.
#include "engine/physics/Collider.h"

class btTriangleIndexVertexArray;

namespace engine {

class MeshCollider : public Collider {
public:
    MeshCollider();
    MeshCollider(std::vector<Vec3> vertices, std::vector<int> triangles, std::vector<Vec2> uvs = {});
    ~MeshCollider() override;

    // Replaces the mesh. A mesh without a whole triangle, with an index out of
    // range or a non-finite vertex is refused with an error, and the collider
    // then takes part in nothing until it gets a good mesh.
    void SetMesh(std::vector<Vec3> vertices, std::vector<int> triangles, std::vector<Vec2> uvs = {});
    // From any mesh with vertices(), triangles() and uv() (engine::Mesh).
    template <class M>
    void SetMeshFrom(const M& mesh) {
        SetMesh(mesh.vertices(), mesh.triangles(), mesh.uv());
    }
    const std::vector<Vec3>& vertices() const { return vertices_; }
    const std::vector<int>& triangles() const { return triangles_; }
    const std::vector<Vec2>& uvs() const { return uvs_; }
    int triangleCount() const { return static_cast<int>(triangles_.size() / 3); }

    bool ContainsPoint(const Vec3&) const override { return false; }
    // Barycentric weights and texture coordinate of a world point on triangle `tri`.
    void HitCoordinates(int tri, const Vec3& worldPoint, Vec3& barycentric, Vec2& uv) const;
    void AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const override;

protected:
    PhysicsPtr<btCollisionShape> BuildShape(const Vec3& scale) const override;

private:
    friend struct Reflector<MeshCollider>;
    bool Validate() const;
    std::vector<Vec3> vertices_;
    std::vector<int> triangles_;
    std::vector<Vec2> uvs_;
    std::vector<float> packed_;  // vertices as floats for the physics library
    mutable PhysicsPtr<btTriangleIndexVertexArray> meshData_;
};

}  // namespace engine
