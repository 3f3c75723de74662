#pragma once
// World-space triangles handed to the navigation-mesh build.
#include "engine/core/Types.h"
#include <vector>

namespace engine {

struct NavGeometry {
    std::vector<Vec3> vertices;
    std::vector<int> indices;  // three per triangle; (b - a) x (c - a) points out of
                               // the surface, so floors face up

    void Clear() {
        vertices.clear();
        indices.clear();
    }
    bool empty() const { return indices.empty(); }
    int triangleCount() const { return static_cast<int>(indices.size() / 3); }

    void AddTriangle(const Vec3& a, const Vec3& b, const Vec3& c);
    // A box of `size` around `center`, both in the space that `toWorld` maps
    // to the world: its top face is walkable, its sides block.
    void AddBox(const Mat4& toWorld, const Vec3& center, const Vec3& size);
    // Appends triangles given in local space (three vertices per triangle).
    void AddTriangles(const Mat4& toWorld, const std::vector<Vec3>& soup);
};

}  // namespace engine
