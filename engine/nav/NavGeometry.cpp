#include "engine/nav/NavGeometry.h"

namespace engine {

namespace {
Vec3 Apply(const Mat4& m, const Vec3& p) { return Vec3(m * Vec4(p, 1.0f)); }
}  // namespace

void NavGeometry::AddTriangle(const Vec3& a, const Vec3& b, const Vec3& c) {
    const int base = static_cast<int>(vertices.size());
    vertices.push_back(a);
    vertices.push_back(b);
    vertices.push_back(c);
    indices.push_back(base);
    indices.push_back(base + 1);
    indices.push_back(base + 2);
}

void NavGeometry::AddBox(const Mat4& toWorld, const Vec3& center, const Vec3& size) {
    const Vec3 h = size * 0.5f;
    const int base = static_cast<int>(vertices.size());
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
        vertices.push_back(Apply(toWorld, center + corner));
    }
    // Corner index bits: 1 = +x, 2 = +y, 4 = +z. Each face is wound so that
    // (b - a) x (c - a) points outward: the slope test reads the winding, so
    // the top must face up and the bottom down.
    static const int kFaces[6][4] = {
        {2, 6, 7, 3},  // +y (top)
        {0, 1, 5, 4},  // -y
        {1, 3, 7, 5},  // +x
        {0, 4, 6, 2},  // -x
        {4, 5, 7, 6},  // +z
        {0, 2, 3, 1},  // -z
    };
    for (const auto& f : kFaces) {
        indices.insert(indices.end(), {base + f[0], base + f[1], base + f[2]});
        indices.insert(indices.end(), {base + f[0], base + f[2], base + f[3]});
    }
}

void NavGeometry::AddTriangles(const Mat4& toWorld, const std::vector<Vec3>& soup) {
    for (std::size_t i = 0; i + 2 < soup.size(); i += 3)
        AddTriangle(Apply(toWorld, soup[i]), Apply(toWorld, soup[i + 1]), Apply(toWorld, soup[i + 2]));
}

}  // namespace engine
