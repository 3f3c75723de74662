/*
 * Holds triangle geometry, refuses data that does not fit together, and builds the primitive
 * shapes. Vertices come first: the setters for triangles, normals and uvs check against the
 * current vertex count. The shape functions fill a Builder, whose Make passes the arrays to a new
 * mesh in that order. MeshFilter::OnCreate runs the same path from a primitive's name.
 */
#include "engine/render/Mesh.h"
#include "engine/data/Registration.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include <cmath>

namespace engine {

// Normals and uvs of an equal count are kept even if the points moved, so a deformed mesh needs
// RecalculateNormals afterwards. Only the upper bound of the triangle indices is tested, since
// SetTriangles has already refused negative ones.
void Mesh::SetVertices(std::vector<Vec3> v) {
    vertices_ = std::move(v);
    // Attributes that no longer match the vertices would index past them.
    if (normals_.size() != vertices_.size()) normals_.clear();
    if (uv_.size() != vertices_.size()) uv_.clear();
    for (int i : triangles_)
        if (i >= static_cast<int>(vertices_.size())) {
            Log::Error("Mesh \"{}\": triangles refer past the new {} vertices; triangles cleared", name_,
                       vertices_.size());
            // Clearing invalidates the loop's iterators, so the break must follow at once. One bad
            // index drops the whole list: going from 8 vertices to 4 with an index of 5 leaves no
            // triangles.
            triangles_.clear();
            break;
        }
    RecalculateBounds();
}

// Everything is checked before the move, so a refusal keeps the old triangles. An empty list
// passes and removes them all.
bool Mesh::SetTriangles(std::vector<int> t) {
    if (t.size() % 3 != 0) {
        Log::Error("Mesh \"{}\": {} triangle indices is not a multiple of 3; triangles not set", name_, t.size());
        return false;
    }
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i] < 0 || t[i] >= static_cast<int>(vertices_.size())) {
            Log::Error("Mesh \"{}\": triangle index {} at {} is outside the {} vertices; triangles not set", name_,
                       t[i], i, vertices_.size());
            return false;
        }
    triangles_ = std::move(t);
    return true;
}

bool Mesh::SetNormals(std::vector<Vec3> n) {
    // An empty list is accepted as the way to remove the normals.
    if (!n.empty() && n.size() != vertices_.size()) {
        Log::Error("Mesh \"{}\": {} normals for {} vertices; normals not set", name_, n.size(), vertices_.size());
        return false;
    }
    normals_ = std::move(n);
    return true;
}

bool Mesh::SetUVs(std::vector<Vec2> uv) {
    if (!uv.empty() && uv.size() != vertices_.size()) {
        Log::Error("Mesh \"{}\": {} uvs for {} vertices; uvs not set", name_, uv.size(), vertices_.size());
        return false;
    }
    uv_ = std::move(uv);
    return true;
}

// The name is kept; the bounds become a zero-sized box at the origin.
void Mesh::Clear() {
    vertices_.clear();
    normals_.clear();
    uv_.clear();
    triangles_.clear();
    bounds_ = {};
}

void Mesh::RecalculateNormals() {
    // Sized from the vertices, so it works whether or not the mesh had normals before.
    std::vector<Vec3> n(vertices_.size(), Vec3{0});
    for (std::size_t i = 0; i + 2 < triangles_.size(); i += 3) {
        const int a = triangles_[i], b = triangles_[i + 1], c = triangles_[i + 2];
        // Left unnormalized on purpose: its length is twice the triangle's area, so a triangle of
        // area 2 weighs four times one of area 0.5. The order b then c makes it point out of the
        // front for this winding.
        const Vec3 face = glm::cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
        n[a] += face;
        n[b] += face;
        n[c] += face;
    }
    // A vertex that no triangle uses arrives here with a zero sum. Vertices shared between faces
    // come out smoothed, while duplicated ones keep hard edges.
    for (auto& v : n) v = math::Normalized(v);
    normals_ = std::move(n);
}

void Mesh::RecalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = {};
        return;
    }
    // Starts from a real vertex because starting from zero would pull the origin into the box. For
    // x from 2 to 6 the center is 4 and the extent 2, not 3 and 3.
    Vec3 lo = vertices_[0], hi = vertices_[0];
    for (auto& v : vertices_) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    bounds_.center = (lo + hi) * 0.5f;
    bounds_.extents = (hi - lo) * 0.5f;
}

namespace {

// Collects the arrays of one mesh. Add appends to v, n and uv together, so they stay equally long
// and its result indexes all three. Make moves them out, so a builder serves for one mesh.
struct Builder {
    std::vector<Vec3> v, n;
    std::vector<Vec2> uv;
    std::vector<int> t;
    int Add(Vec3 p, Vec3 normal, Vec2 tex) {
        v.push_back(p);
        n.push_back(normal);
        uv.push_back(tex);
        return static_cast<int>(v.size()) - 1;
    }
    // A quad a-b-c-d given clockwise seen from its front.
    void Quad(int a, int b, int c, int d) { t.insert(t.end(), {a, b, c, a, c, d}); }
    std::shared_ptr<Mesh> Make(const char* name) {
        auto m = std::make_shared<Mesh>(name);
        // Must come first: on a mesh without vertices, the setters below would refuse their data.
        m->SetVertices(std::move(v));
        m->SetNormals(std::move(n));
        m->SetUVs(std::move(uv));
        m->SetTriangles(std::move(t));
        return m;
    }
};

// Each face gets four vertices of its own, 24 in all, because a corner shared by three faces could
// carry only one normal.
void Cube(Builder& b) {
    const Vec3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& f : axes) {
        // Two in-plane axes with cross(u, w) = f; the corners then run
        // clockwise seen from outside in the order i0, i3, i2, i1.
        const Vec3 u = std::fabs(f.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        // u must not be parallel to f, or this would be zero; hence the other choice for the Y
        // faces. For f = +X, u is +Y and w is +Z.
        const Vec3 w = glm::cross(f, u);
        const Vec3 c = f * 0.5f;
        const Vec3 hu = u * 0.5f, hw = w * 0.5f;
        const int i0 = b.Add(c - hu - hw, f, {0, 0});
        const int i1 = b.Add(c - hu + hw, f, {0, 1});
        const int i2 = b.Add(c + hu + hw, f, {1, 1});
        const int i3 = b.Add(c + hu - hw, f, {1, 0});
        b.Quad(i0, i3, i2, i1);
    }
}

// Latitude-longitude rings around Y; `half` is the length of the straight
// middle (0 for a sphere), split between the two hemispheres.
void Capsule(Builder& b, float radius, float half, int rings, int segments) {
    // With 8 rings this is 17 strips between 18 rows of vertices.
    const int rows = rings * 2 + 1;  // rings per hemisphere, the equator row duplicated for the cylinder
    // Indices are offset by what the builder already holds, so the shape can be appended to
    // others.
    const int start = static_cast<int>(b.v.size());
    for (int r = 0; r <= rows; ++r) {
        // With 8 rings, rows 8 and 9 both get ring 8, a quarter turn from the pole, and row 17
        // gets ring 16, the bottom.
        const int ring = r <= rings ? r : r - 1;  // both equator rows share the angle
        const float phi = math::kPi * static_cast<float>(ring) / static_cast<float>(rings * 2);  // 0 at the top
        // The upper rows move up by `half` and the lower ones down by it, so 0.5 with radius 0.5
        // gives a wall 1 long and a total height of 2. With 0 the equator rows coincide and the
        // strip between them has no area.
        const float y = std::cos(phi) * radius + (r <= rings ? half : -half);
        const float ringR = std::sin(phi) * radius;
        // One column more than there are segments: the first and last share positions but have
        // texture coordinates 0 and 1. Sharing one column would run the whole texture backwards
        // across the last segment.
        for (int s = 0; s <= segments; ++s) {
            const float theta = 2 * math::kPi * static_cast<float>(s) / static_cast<float>(segments);
            // The normal ignores the `half` shift, so the wall's normals are horizontal and meet
            // the hemispheres without a crease.
            const Vec3 dir{std::sin(theta) * std::sin(phi), std::cos(phi), std::cos(theta) * std::sin(phi)};
            const Vec3 p{std::sin(theta) * ringR, y, std::cos(theta) * ringR};
            b.Add(p, dir, {static_cast<float>(s) / static_cast<float>(segments),
                           1.0f - static_cast<float>(r) / static_cast<float>(rows)});
        }
    }
    const int stride = segments + 1;
    for (int r = 0; r < rows; ++r)
        for (int s = 0; s < segments; ++s) {
            // a and c lie one above the other in neighbouring rows; a1 and c1 are their neighbours
            // in the next column.
            const int a = start + r * stride + s, c = a + stride;
            const int a1 = a + 1, c1 = c + 1;
            // At a pole a whole row sits on one point, so the second triangle of a quad would have
            // no area. The top strip drops a1 and the bottom one drops c1.
            if (r == 0) {
                b.t.insert(b.t.end(), {a, c, c1});  // the top pole row: one triangle per segment
            } else if (r == rows - 1) {
                b.t.insert(b.t.end(), {a, c, a1});
            } else {
                b.Quad(a, c, c1, a1);
            }
        }
}

}  // namespace

std::shared_ptr<Mesh> Mesh::CreatePrimitive(PrimitiveType type) {
    Builder b;
    switch (type) {
        case PrimitiveType::Cube:
            Cube(b);
            return b.Make("Cube");
        case PrimitiveType::Quad: {
            const Vec3 n{0, 0, -1};
            const int i0 = b.Add({-0.5f, -0.5f, 0}, n, {0, 0});
            const int i1 = b.Add({0.5f, -0.5f, 0}, n, {1, 0});
            const int i2 = b.Add({-0.5f, 0.5f, 0}, n, {0, 1});
            const int i3 = b.Add({0.5f, 0.5f, 0}, n, {1, 1});
            // The corners were added row by row, not around the edge, so the triangles are listed
            // by hand. This order faces -Z, like the normal.
            b.t = {i0, i2, i1, i2, i3, i1};
            return b.Make("Quad");
        }
        case PrimitiveType::Plane: {
            // Gives 11 x 11 vertices and 200 triangles. The 5.0f below is half this count and
            // centres the plane, so the two must change together.
            const int cells = 10;
            for (int z = 0; z <= cells; ++z)
                for (int x = 0; x <= cells; ++x)
                    b.Add({static_cast<float>(x) - 5.0f, 0, static_cast<float>(z) - 5.0f}, {0, 1, 0},
                          {static_cast<float>(x) / cells, static_cast<float>(z) / cells});
            for (int z = 0; z < cells; ++z)
                for (int x = 0; x < cells; ++x) {
                    // Rows are 11 vertices long: the cell at x 2, z 1 starts at 13 and uses 13,
                    // 24, 25 and 14.
                    const int a = z * (cells + 1) + x;
                    // Seen from above (+Y), +Z is up the page and +X to the right.
                    b.Quad(a, a + cells + 1, a + cells + 2, a + 1);
                }
            return b.Make("Plane");
        }
        case PrimitiveType::Sphere:
            Capsule(b, 0.5f, 0, 12, 24);
            return b.Make("Sphere");
        case PrimitiveType::Capsule:
            Capsule(b, 0.5f, 0.5f, 8, 24);
            return b.Make("Capsule");
    }
    // Reached only by a value outside the enum's names; callers still get a mesh, without
    // vertices.
    return std::make_shared<Mesh>("Empty");
}

// The match is exact, including case, and `out` is untouched on failure. A new primitive needs an
// entry here as well as a case in CreatePrimitive.
bool ParsePrimitiveType(std::string_view name, PrimitiveType& out) {
    static const std::pair<const char*, PrimitiveType> kNames[] = {{"Cube", PrimitiveType::Cube},
                                                                   {"Sphere", PrimitiveType::Sphere},
                                                                   {"Quad", PrimitiveType::Quad},
                                                                   {"Plane", PrimitiveType::Plane},
                                                                   {"Capsule", PrimitiveType::Capsule}};
    for (auto& [n, t] : kNames)
        if (name == n) {
            out = t;
            return true;
        }
    return false;
}

void MeshFilter::OnCreate() {
    // A mesh set in code wins, and the primitive name is then not even checked.
    if (sharedMesh || primitive.empty()) return;
    PrimitiveType type;
    if (!ParsePrimitiveType(primitive, type)) {
        Log::Error("MeshFilter on \"{}\": unknown primitive \"{}\" (Cube, Sphere, Quad, Plane or Capsule); no mesh",
                   name(), primitive);
        return;
    }
    // Each filter gets a newly built mesh, so editing one does not alter another made from the
    // same name.
    sharedMesh = Mesh::CreatePrimitive(type);
}

}  // namespace engine

SHAMBLE_COMPONENT_AS(engine::MeshFilter, "MeshFilter") { SHAMBLE_FIELD(primitive); }

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineRenderMeshTypes(engine::TypeRegistry& types) {
    types.Register<engine::MeshFilter>();
}
// registered types (convert_registration.py): end
