#pragma once
// Triangle meshes: primitives made in code and meshes built at run time.
// Triangles wind clockwise seen from their front (the side their normal
// points to), the usual rule for +Z-forward engines.
#include "engine/core/Component.h"
#include "engine/core/Types.h"
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class PrimitiveType { Cube, Sphere, Quad, Plane, Capsule };

struct Bounds {
    Vec3 center{0};
    Vec3 extents{0};
    Vec3 min() const { return center - extents; }
    Vec3 max() const { return center + extents; }
    Vec3 size() const { return extents * 2.0f; }
};

class Mesh {
public:
    Mesh() = default;
    explicit Mesh(std::string name) : name_(std::move(name)) {}

    // Cube: 1 unit a side. Sphere: diameter 1. Quad: 1x1 in XY facing -Z.
    // Plane: 10x10 in XZ facing +Y. Capsule: height 2, radius 0.5, along Y.
    static std::shared_ptr<Mesh> CreatePrimitive(PrimitiveType type);

    const std::string& name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }

    const std::vector<Vec3>& vertices() const { return vertices_; }
    const std::vector<Vec3>& normals() const { return normals_; }
    const std::vector<Vec2>& uv() const { return uv_; }
    const std::vector<int>& triangles() const { return triangles_; }
    int vertexCount() const { return static_cast<int>(vertices_.size()); }
    int triangleCount() const { return static_cast<int>(triangles_.size() / 3); }
    const Bounds& bounds() const { return bounds_; }

    // Setting vertices recomputes the bounds. Triangles are checked against
    // the vertex count, and normals and uvs must be empty or one per vertex;
    // bad input is refused with an error and leaves the mesh as it was.
    void SetVertices(std::vector<Vec3> v);
    bool SetTriangles(std::vector<int> t);
    bool SetNormals(std::vector<Vec3> n);
    bool SetUVs(std::vector<Vec2> uv);
    void Clear();
    // Area-weighted vertex normals from the triangles.
    void RecalculateNormals();
    void RecalculateBounds();

private:
    std::string name_;
    std::vector<Vec3> vertices_;
    std::vector<Vec3> normals_;
    std::vector<Vec2> uv_;
    std::vector<int> triangles_;
    Bounds bounds_;
};

// The primitive of that name ("Cube", "Sphere", "Quad", "Plane", "Capsule");
// false for any other name.
bool ParsePrimitiveType(std::string_view name, PrimitiveType& out);

// Holds the mesh that a MeshRenderer on the same object draws.
class MeshFilter : public Component {
public:
    std::shared_ptr<Mesh> sharedMesh;
    Mesh* mesh() const { return sharedMesh.get(); }
    // A primitive named in a scene file; made when the filter is created if
    // no mesh was set in code. An unknown name is reported and leaves no mesh.
    std::string primitive;

protected:
    void OnCreate() override;
};

}  // namespace engine
