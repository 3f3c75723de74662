/*
 * Turns a vertex list and a triangle list into a Bullet triangle-mesh shape, and reads the same
 * lists again for hit coordinates and for world-space triangles. SetMesh swaps the lists outside
 * the world; BuildShape checks them, packs the vertices into floats and lays the shape over that
 * memory. The lists, the packed floats and the mesh data object must therefore stay unchanged
 * while a shape uses them. Both readers place vertices by ShapeWorldPose and the absolute scale,
 * as BuildShape scales the shape.
 */
#include "engine/physics/MeshCollider.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/PhysicsWorld.h"
#include <cmath>

namespace engine {

using namespace phys;

MeshCollider::MeshCollider() = default;
MeshCollider::MeshCollider(std::vector<Vec3> vertices, std::vector<int> triangles, std::vector<Vec2> uvs)
    : vertices_(std::move(vertices)), triangles_(std::move(triangles)), uvs_(std::move(uvs)) {}
MeshCollider::~MeshCollider() = default;

void MeshCollider::SetMesh(std::vector<Vec3> vertices, std::vector<int> triangles, std::vector<Vec2> uvs) {
    // The physics library reads the arrays in place: leave the world before they change.
    LeaveWorld();
    vertices_ = std::move(vertices);
    triangles_ = std::move(triangles);
    uvs_ = std::move(uvs);
    ShapeChanged();
}

bool MeshCollider::Validate() const {
    const std::string& name = gameObject().name();
    if (triangles_.size() < 3) {
        Log::Error("MeshCollider on '{}': the mesh has no triangles; the collider takes part in nothing", name);
        return false;
    }
    // A remainder means a broken list: 7 indices would make two triangles and leave one index
    // over.
    if (triangles_.size() % 3 != 0) {
        Log::Error("MeshCollider on '{}': the triangle list has {} indices, not a multiple of 3; the collider takes part in nothing",
                   name, triangles_.size());
        return false;
    }
    // Bullet follows these indices straight into the packed array, so one bad index would read
    // outside it.
    for (std::size_t i = 0; i < triangles_.size(); ++i)
        if (triangles_[i] < 0 || static_cast<std::size_t>(triangles_[i]) >= vertices_.size()) {
            Log::Error("MeshCollider on '{}': index {} of the triangle list is {}, outside the {} vertices; the collider takes part in nothing",
                       name, i, triangles_[i], vertices_.size());
            return false;
        }
    for (std::size_t i = 0; i < vertices_.size(); ++i)
        if (!Finite(vertices_[i])) {
            Log::Error("MeshCollider on '{}': vertex {} is not finite; the collider takes part in nothing", name, i);
            return false;
        }
    // A mismatch costs the hits their texture coordinates but does not refuse the mesh;
    // HitCoordinates compares the same sizes again.
    if (!uvs_.empty() && uvs_.size() != vertices_.size())
        Log::Warning("MeshCollider on '{}': {} texture coordinates for {} vertices; hits report none", name, uvs_.size(),
                     vertices_.size());
    return true;
}

PhysicsPtr<btCollisionShape> MeshCollider::BuildShape(const Vec3& scale) const {
    if (!Validate()) return nullptr;
    auto& packed = const_cast<std::vector<float>&>(packed_);
    packed.resize(vertices_.size() * 3);
    for (std::size_t i = 0; i < vertices_.size(); ++i) {
        packed[i * 3 + 0] = vertices_[i].x;
        packed[i * 3 + 1] = vertices_[i].y;
        packed[i * 3 + 2] = vertices_[i].z;
    }
    // Both strides are in bytes: three ints per triangle, three floats per vertex. The object
    // keeps pointers into triangles_ and packed_, not copies.
    meshData_ = MakePhysics<btTriangleIndexVertexArray>(
        static_cast<int>(triangles_.size() / 3), const_cast<int*>(triangles_.data()), static_cast<int>(3 * sizeof(int)),
        static_cast<int>(vertices_.size()), packed.data(), static_cast<int>(3 * sizeof(float)));
    // The shape holds a bare pointer to the mesh data, which is why that is a member and made
    // first.
    auto shape = MakePhysics<btBvhTriangleMeshShape>(meshData_.get(), true, true);
    const Vec3 s = glm::abs(scale);
    if (s != Vec3(1)) shape->setLocalScaling(ToBt(s));
    return shape;
}

void MeshCollider::HitCoordinates(int tri, const Vec3& worldPoint, Vec3& barycentric, Vec2& uv) const {
    // Zeroed first, so each early return leaves zero weights and coordinates.
    barycentric = Vec3(0);
    uv = Vec2(0);
    if (tri < 0 || static_cast<std::size_t>(tri) * 3 + 2 >= triangles_.size()) return;
    Vec3 p;
    Quat r;
    ShapeWorldPose(p, r);
    const Vec3 s = glm::abs(transform().lossyScale());
    const int i0 = triangles_[tri * 3], i1 = triangles_[tri * 3 + 1], i2 = triangles_[tri * 3 + 2];
    const Vec3 a = p + r * (vertices_[i0] * s), b = p + r * (vertices_[i1] * s), c = p + r * (vertices_[i2] * s);
    const Vec3 v0 = b - a, v1 = c - a, v2 = worldPoint - a;
    // Solves for the point as a + v * v0 + w * v1 by dot products, which drop any offset along the
    // normal. With a = (0,0,0), b = (2,0,0), c = (0,2,0) and the point (0.5,1,0), den is 16, v is
    // 4/16 = 0.25 and w is 8/16 = 0.5, giving weights (0.25, 0.25, 0.5). Nothing is clamped: a
    // point outside the triangle gets a negative weight.
    const float d00 = glm::dot(v0, v0), d01 = glm::dot(v0, v1), d11 = glm::dot(v1, v1);
    const float d20 = glm::dot(v2, v0), d21 = glm::dot(v2, v1);
    const float den = d00 * d11 - d01 * d01;
    // den is the squared length of v0 x v1, near zero when the corners are in line or coincide,
    // where no weights exist.
    if (std::abs(den) < 1e-20f) return;
    const float v = (d11 * d20 - d01 * d21) / den;
    const float w = (d00 * d21 - d01 * d20) / den;
    barycentric = Vec3(1 - v - w, v, w);
    if (uvs_.size() == vertices_.size()) uv = uvs_[i0] * barycentric.x + uvs_[i1] * barycentric.y + uvs_[i2] * barycentric.z;
}

void MeshCollider::AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const {
    if (triangles_.size() < 3 || triangles_.size() % 3 != 0) return;
    Vec3 p;
    Quat r;
    ShapeWorldPose(p, r);
    const Vec3 s = glm::abs(transform().lossyScale());
    for (int i : triangles_)
        if (i < 0 || static_cast<std::size_t>(i) >= vertices_.size()) return;  // a bad mesh adds nothing
    // Taken before appending: with 10 vertices already there, our index 2 becomes 12.
    const int base = static_cast<int>(vertices.size());
    for (const Vec3& v : vertices_) vertices.push_back(p + r * (v * s));
    for (int i : triangles_) indices.push_back(base + i);
}

}  // namespace engine
