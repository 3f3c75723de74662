#include "engine/gfx/SceneRenderer.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/fx/Light.h"
#include "engine/fx/LineRenderer.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/gfx/GlProgram.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/LODGroup.h"
#include "engine/render/Renderer.h"
#include <algorithm>
#include <array>
#include <chrono>
#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <unordered_map>

namespace engine {
namespace {

// Must equal the array size 8 written in the fragment shader, since Draw uploads this many entries
// to each light array.
constexpr int kMaxLights = 8;

// The untransformed position goes on as vLocal so that the dissolve pattern sticks to the object
// while it moves.
const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
out vec3 vWorld;
out vec3 vNormal;
out vec3 vLocal;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMatrix * aNormal;
    vLocal = aPos;
    gl_Position = uViewProj * w;
}
)";

// Forward lighting with a few lights; the dissolve eats the surface along a
// noise of the object's own space, with a coloured edge.
const char* kMeshFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec3 vLocal;
uniform vec4 uColor;
uniform int uLit;
uniform float uDissolve;
uniform vec4 uEdgeColor;
uniform float uEdgeWidth;
uniform vec3 uAmbient;
uniform int uLightCount;
uniform vec4 uLightPos[8];
uniform vec4 uLightColor[8];
uniform vec4 uLightSpot[8];
out vec4 oColor;
float hash(vec3 p) {
    p = fract(p * 0.3183099 + 0.1);
    p *= 17.0;
    return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}
float noise(vec3 x) {
    vec3 i = floor(x);
    vec3 f = fract(x);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(mix(hash(i), hash(i + vec3(1, 0, 0)), f.x), mix(hash(i + vec3(0, 1, 0)), hash(i + vec3(1, 1, 0)), f.x), f.y),
               mix(mix(hash(i + vec3(0, 0, 1)), hash(i + vec3(1, 0, 1)), f.x), mix(hash(i + vec3(0, 1, 1)), hash(i + vec3(1, 1, 1)), f.x), f.y),
               f.z);
}
void main() {
    vec3 base = uColor.rgb;
    if (uDissolve > 0.0) {
        float n = noise(vLocal * 9.0) * 0.999;
        if (n < uDissolve) discard;
        if (n < uDissolve + uEdgeWidth) base = uEdgeColor.rgb;
    }
    vec3 c = base;
    if (uLit == 1) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        vec3 light = uAmbient;
        for (int i = 0; i < uLightCount; ++i) {
            vec3 l;
            float att = 1.0;
            if (uLightPos[i].w == 1.0) {
                l = uLightPos[i].xyz;
            } else {
                vec3 d = uLightPos[i].xyz - vWorld;
                float dist = length(d);
                l = d / max(dist, 1e-4);
                float r = max(uLightColor[i].a, 1e-4);
                att = clamp(1.0 - dist / r, 0.0, 1.0);
                att *= att;
                if (uLightPos[i].w == 0.0) att *= smoothstep(uLightSpot[i].w, mix(uLightSpot[i].w, 1.0, 0.2), dot(-l, uLightSpot[i].xyz));
            }
            light += uLightColor[i].rgb * max(dot(n, l), 0.0) * att;
        }
        c = base * light;
    }
    oColor = vec4(c, uColor.a);
}
)";

// Streamed vertices are already in world space, so this program needs no model matrix.
const char* kColourVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* kColourFragment = R"(#version 330 core
in vec4 vColor;
out vec4 oColor;
void main() { oColor = vColor; }
)";

// The six planes of the view volume as (normal, distance), normals inwards.
using Frustum = std::array<Vec4, 6>;

// glm indexes by column first, so these lines pick out the matrix rows. A point is inside when -w
// <= x <= w, and likewise for y and z, which gives row 3 plus or minus each other row. For the
// identity, r3 + r0 is (1, 0, 0, 1), meaning x + 1 >= 0. Dividing by the normal's length makes w a
// true distance.
Frustum FrustumOf(const Mat4& m) {
    const Vec4 r0{m[0][0], m[1][0], m[2][0], m[3][0]};
    const Vec4 r1{m[0][1], m[1][1], m[2][1], m[3][1]};
    const Vec4 r2{m[0][2], m[1][2], m[2][2], m[3][2]};
    const Vec4 r3{m[0][3], m[1][3], m[2][3], m[3][3]};
    Frustum f{r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (Vec4& p : f) p /= glm::length(Vec3(p));
    return f;
}

// World bounds of a local box under a matrix, as centre and half size.
void WorldBox(const Mat4& model, const Bounds& local, Vec3& centre, Vec3& extents) {
    centre = Vec3(model * Vec4(local.center, 1));
    const glm::mat3 a(model);
    // Absolute values make the axes' shares add up instead of cancelling: a box of half size 1
    // turned 45 degrees about Y gets 0.707 + 0.707 = 1.414 along X.
    extents = glm::abs(a[0]) * local.extents.x + glm::abs(a[1]) * local.extents.y + glm::abs(a[2]) * local.extents.z;
}

// Tests the box corner that lies furthest along each inward normal. For the plane (1, 0, 0, 1), a
// centre at x = -3 with half size 1 gives -3 + 1 + 1 = -1, so it is outside; half size 2.5 gives
// 0.5 and it stays. A box that no single plane rejects is kept, even if it lies just past a corner
// of the view.
bool Outside(const Frustum& f, const Vec3& c, const Vec3& e) {
    for (const Vec4& p : f) {
        const Vec3 n(p);
        if (glm::dot(n, c) + glm::dot(glm::abs(n), e) + p.w < 0) return true;
    }
    return false;
}

// The rfind(prefix, 0) == 0 form is a starts-with test. Shaders whose names match nothing here are
// lit. The shader must not be null.
bool Unlit(const Shader* s) {
    const std::string& n = s->name();
    return n.rfind("Unlit", 0) == 0 || n.rfind("XR/Unlit", 0) == 0 || n.rfind("Particles/", 0) == 0 ||
           n.rfind("UI/", 0) == 0 || n.rfind("Skybox", 0) == 0 || n == "Shamble/Blob Shadow";
}

}  // namespace

// GPU copies of meshes, by the mesh they were made from. A copy is made
// again when its mesh changes size or storage; copies of freed meshes go.
struct GpuMesh {
    std::weak_ptr<const Mesh> source;
    // The two data pointers are only compared to notice new storage and are never read through.
    const void* vertexData = nullptr;
    const void* indexData = nullptr;
    int vertexCount = 0;
    int indexCount = 0;
    GLuint vao = 0, vbo = 0, ebo = 0;
};

// Holds the GL objects and the per-frame lists. Its destructor makes GL calls, so the context must
// still be current when it is destroyed.
struct SceneRenderer::Gl {
    GLuint meshProgram = 0, colourProgram = 0;
    struct {
        // Init fills these by position, so this order and the order of its lookups must stay
        // alike.
        GLint model, viewProj, normalMatrix, color, lit, dissolve, edgeColor, edgeWidth, ambient, lightCount, lightPos,
            lightColor, lightSpot;
    } u{};
    GLint colourViewProj = -1;
    GLuint streamVao = 0, streamVbo = 0;
    // In bytes, not vertices.
    std::size_t streamCapacity = 0;

    // Items keep pointers to these values. That holds because an unordered_map does not move its
    // elements when it grows, and Sweep erases only before a frame's items are gathered.
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    std::shared_ptr<Mesh> cube, sphere, capsule;
    int frame = 0;

    // Reused every frame, so that drawing allocates nothing once warm.
    struct Item {
        const GpuMesh* mesh;
        Mat4 model;
        Color color;
        float dissolve, edgeWidth;
        Color edge;
        bool lit;
        int queue;
        // Distance along the camera's forward axis, not straight-line distance from the eye.
        float depth;
    };
    std::vector<Item> items;
    std::vector<Renderer*> renderers;
    std::vector<LODGroup*> lodGroups;
    std::vector<const Renderer*> hidden;  // sorted
    std::vector<Collider*> colliders;
    std::vector<Light*> lights;
    std::vector<ParticleSystem*> systems;
    std::vector<LineRenderer*> lines;
    // Init's attribute pointers expect the position first and the colour directly after it.
    struct ColourVertex {
        Vec3 p;
        Color c;
    };
    std::vector<ColourVertex> stream;

    // Init may have stopped halfway, so any of these names can still be 0.
    ~Gl() {
        for (auto& [k, m] : meshes) Free(m);
        if (streamVbo) glDeleteBuffers(1, &streamVbo);
        if (streamVao) glDeleteVertexArrays(1, &streamVao);
        if (meshProgram) glDeleteProgram(meshProgram);
        if (colourProgram) glDeleteProgram(colourProgram);
    }

    // Resetting the names to 0 also makes Upload treat the entry as not yet made.
    static void Free(GpuMesh& m) {
        if (m.ebo) glDeleteBuffers(1, &m.ebo);
        if (m.vbo) glDeleteBuffers(1, &m.vbo);
        if (m.vao) glDeleteVertexArrays(1, &m.vao);
        m.vao = m.vbo = m.ebo = 0;
    }

    // Returns null for a missing mesh or one without triangles; otherwise it returns the cached
    // copy, rebuilt first if it is stale.
    const GpuMesh* Upload(const std::shared_ptr<Mesh>& mesh) {
        if (!mesh || mesh->triangleCount() == 0) return nullptr;
        GpuMesh& g = meshes[mesh.get()];
        // The key is a bare address, which a new mesh can reuse after the old one is freed, so the
        // weak pointer must still lead to this very mesh.
        const bool same = g.vao && !g.source.expired() && g.source.lock() == mesh &&
                          g.vertexData == mesh->vertices().data() && g.indexData == mesh->triangles().data() &&
                          g.vertexCount == mesh->vertexCount() && g.indexCount == static_cast<int>(mesh->triangles().size());
        if (same) return &g;
        Free(g);
        g.source = mesh;
        g.vertexData = mesh->vertices().data();
        g.indexData = mesh->triangles().data();
        g.vertexCount = mesh->vertexCount();
        g.indexCount = static_cast<int>(mesh->triangles().size());
        // Positions and normals interleaved; a mesh without normals gets
        // them from its faces.
        std::vector<float> data;
        data.reserve(static_cast<std::size_t>(g.vertexCount) * 6);
        std::vector<Vec3> normals = mesh->normals();
        if (static_cast<int>(normals.size()) != g.vertexCount) {
            normals.assign(static_cast<std::size_t>(g.vertexCount), Vec3{0});
            const auto& t = mesh->triangles();
            const auto& v = mesh->vertices();
            // The cross product is left at its full length, so larger faces weigh more in a shared
            // vertex's normal. Indices left over after the last whole triangle are ignored.
            for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
                const Vec3 n = glm::cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]);
                for (int k = 0; k < 3; ++k) normals[static_cast<std::size_t>(t[i + k])] += n;
            }
            // A vertex used by no triangle, or only by flat ones, has a zero sum that cannot be
            // normalized, so it points up.
            for (Vec3& n : normals) n = glm::dot(n, n) > 0 ? glm::normalize(n) : kUp;
        }
        for (int i = 0; i < g.vertexCount; ++i) {
            const Vec3& p = mesh->vertices()[static_cast<std::size_t>(i)];
            const Vec3& n = normals[static_cast<std::size_t>(i)];
            data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
        }
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ebo);
        // The vertex array object records the index buffer and attribute bindings made while it is
        // bound, so it is bound first and released last. Drawing then needs only the vao.
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->triangles().size() * sizeof(int)),
                     mesh->triangles().data(), GL_STATIC_DRAW);
        // Each vertex is six floats, 24 bytes, with the normal starting at byte 12.
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
        glBindVertexArray(0);
        return &g;
    }

    // Every few seconds, the copies whose meshes are gone.
    void Sweep() {
        // Counts only draws that have a camera, as Draw returns earlier without one. At 60 frames
        // a second, 300 is five seconds.
        if (++frame % 300 != 0) return;
        for (auto it = meshes.begin(); it != meshes.end();) {
            if (it->second.source.expired()) {
                Free(it->second);
                it = meshes.erase(it);
            } else {
                ++it;
            }
        }
    }
};

// Both are defined here, after Gl, because deleting a Gl needs its full type.
SceneRenderer::SceneRenderer() = default;
SceneRenderer::~SceneRenderer() = default;

Color SceneRenderer::StandInColor(int layer) {
    // Distinct, muted colours by physics layer, so that kinds of things that
    // have no model (zombies, props) read apart.
    static constexpr Color kPalette[8] = {
        {0.62f, 0.62f, 0.66f}, {0.80f, 0.55f, 0.20f}, {0.30f, 0.55f, 0.85f}, {0.75f, 0.30f, 0.65f},
        {0.85f, 0.80f, 0.30f}, {0.35f, 0.75f, 0.75f}, {0.55f, 0.40f, 0.30f}, {0.45f, 0.85f, 0.35f},
    };
    // The cast keeps a negative layer in range: -1 becomes 4294967295, which gives entry 7. Layers
    // 0 and 8 share a colour.
    return kPalette[static_cast<unsigned>(layer) % 8];
}

// Needs the current GL context. On failure gl_ keeps what was already made, and its destructor
// releases it.
bool SceneRenderer::Init(std::string& error) {
    gl_ = std::make_unique<Gl>();
    Gl& g = *gl_;
    g.meshProgram = LinkGlProgram(kMeshVertex, kMeshFragment, error);
    if (!g.meshProgram) return false;
    g.colourProgram = LinkGlProgram(kColourVertex, kColourFragment, error);
    if (!g.colourProgram) return false;
    const GLuint p = g.meshProgram;
    g.u = {glGetUniformLocation(p, "uModel"),      glGetUniformLocation(p, "uViewProj"),
           glGetUniformLocation(p, "uNormalMatrix"), glGetUniformLocation(p, "uColor"),
           glGetUniformLocation(p, "uLit"),        glGetUniformLocation(p, "uDissolve"),
           glGetUniformLocation(p, "uEdgeColor"),  glGetUniformLocation(p, "uEdgeWidth"),
           glGetUniformLocation(p, "uAmbient"),    glGetUniformLocation(p, "uLightCount"),
           glGetUniformLocation(p, "uLightPos"),   glGetUniformLocation(p, "uLightColor"),
           glGetUniformLocation(p, "uLightSpot")};
    g.colourViewProj = glGetUniformLocation(g.colourProgram, "uViewProj");
    glGenVertexArrays(1, &g.streamVao);
    glGenBuffers(1, &g.streamVbo);
    glBindVertexArray(g.streamVao);
    // Each attribute pointer remembers the buffer bound at the time of the call. Draw can later
    // give this buffer new storage under the same name without setting the attributes again.
    glBindBuffer(GL_ARRAY_BUFFER, g.streamVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Gl::ColourVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Gl::ColourVertex), reinterpret_cast<void*>(sizeof(Vec3)));
    glBindVertexArray(0);
    g.cube = Mesh::CreatePrimitive(PrimitiveType::Cube);
    g.sphere = Mesh::CreatePrimitive(PrimitiveType::Sphere);
    g.capsule = Mesh::CreatePrimitive(PrimitiveType::Capsule);
    g.items.reserve(512);
    g.stream.reserve(4096);
    return true;
}

void SceneRenderer::Draw(Engine& engine, const FrameView& view) {
    const auto started = std::chrono::steady_clock::now();
    stats_ = {};
    Gl& g = *gl_;
    const Camera* camera = view.camera;
    const Color bg = camera ? camera->backgroundColor : Color::Black();
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Without a camera the frame is a black clear, and the stats keep their reset values.
    if (!camera) return;
    g.Sweep();

    const Frustum frustum = FrustumOf(view.viewProjection);
    // In this renderer the flag switches the frustum test on or off.
    const bool cull = camera->useOcclusionCulling;
    const LayerMask mask = camera->cullingMask;
    const Vec3 eye = view.cameraPosition;
    const Vec3 forward = view.cameraRotation * kForward;
    g.items.clear();

    auto add = [&](const GpuMesh* mesh, const Bounds& localBounds, const Mat4& model, const Material* mat, Color colour,
                   bool lit, int queue) {
        if (!mesh) return;
        Vec3 c, e;
        WorldBox(model, localBounds, c, e);
        if (cull && Outside(frustum, c, e)) {
            ++stats_.culled;
            return;
        }
        // The depth is that of the bounds' centre: with the eye at the origin looking along +Z, a
        // centre at (5, 0, 10) has depth 10.
        Gl::Item it{mesh, model, colour, 0, 0, Color::Black(), lit, queue, glm::dot(c - eye, forward)};
        static const int dissolveId = Shader::PropertyToID("_DissolveAmount");
        static const int edgeColorId = Shader::PropertyToID("_EdgeColor");
        static const int edgeWidthId = Shader::PropertyToID("_EdgeWidth");
        // Without this property the amount stays 0 and the shader skips the dissolve. With amount
        // 0.3 and edge width 0.05, noise below 0.3 is cut away and noise from 0.3 to 0.35 takes
        // the edge colour. The shader scales its noise by 0.999, so an amount of 1 removes the
        // whole surface.
        if (mat && mat->HasProperty(dissolveId)) {
            it.dissolve = mat->GetFloat(dissolveId);
            it.edge = mat->GetColor(edgeColorId);
            it.edgeWidth = mat->GetFloat(edgeWidthId);
        }
        g.items.push_back(it);
    };

    // Levels of detail not shown for this camera.
    g.hidden.clear();
    g.lodGroups.clear();
    engine.FindAll(g.lodGroups);
    for (const LODGroup* lod : g.lodGroups) {
        if (!lod->isActiveAndEnabled()) continue;
        // If the level matches no index, the loop hides the renderers of every level.
        const int level = lod->ActiveLevel(camera);
        for (int i = 0; i < lod->lodCount(); ++i)
            if (i != level)
                for (const Ref<Renderer>& r : lod->RenderersOfLevel(i))
                    if (const Renderer* rr = r.Get()) g.hidden.push_back(rr);
    }
    // The binary search in the next loop needs this order.
    std::sort(g.hidden.begin(), g.hidden.end());

    g.renderers.clear();
    engine.FindAll(g.renderers);
    for (Renderer* r : g.renderers) {
        if (!r->isActiveAndEnabled() || std::binary_search(g.hidden.begin(), g.hidden.end(), r)) continue;
        const GameObject& go = r->gameObject();
        // The & 31 keeps the shift within the mask's 32 bits; layer 3 tests bit value 8.
        if ((mask & (1 << (go.layer() & 31))) == 0) continue;
        std::shared_ptr<Mesh> mesh;
        // A skinned mesh is drawn with its vertices as stored, since the vertex shader applies no
        // bones.
        if (auto* skinned = dynamic_cast<SkinnedMeshRenderer*>(r))
            mesh = skinned->sharedMesh;
        else if (auto* filter = go.GetComponent<MeshFilter>())
            mesh = filter->sharedMesh;
        const Material* mat = r->sharedMaterial();
        // A renderer without a material draws plain grey; a material whose
        // shader was not found draws nothing.
        if (mat && !mat->shader()) continue;
        Color colour = Color{0.7f, 0.7f, 0.7f, 1};
        bool lit = true;
        int queue = RenderQueue::Geometry;
        if (mat) {
            const Shader* s = mat->shader();
            static const int colorId = Shader::PropertyToID("_Color");
            static const int tintId = Shader::PropertyToID("_TintColor");
            // _Color wins over _TintColor when the shader declares both, and a shader with neither
            // draws white.
            if (s->FindProperty(colorId))
                colour = mat->GetColor(colorId);
            else if (s->FindProperty(tintId))
                colour = mat->GetColor(tintId);
            else
                colour = Color::White();
            lit = !Unlit(s);
            queue = mat->renderQueue();
        }
        // The upload comes before the view test in add, so a mesh gets its GPU copy even while it
        // is off screen.
        const GpuMesh* gpu = g.Upload(mesh);
        if (!gpu) continue;
        add(gpu, mesh->bounds(), go.transform().localToWorldMatrix(), mat, colour, lit, queue);
    }

    // Stand-ins: the solid colliders of objects that have no renderer of
    // their own (nor on a child: a prop's collider wraps its model). A
    // renderer switched off is hidden on purpose, so it gets none either.
    auto hasRenderer = [](const GameObject& o) {
        auto has = [](const GameObject& x) { return x.GetComponent<Renderer>() != nullptr; };
        if (has(o)) return true;
        for (const Transform* c : o.transform().children())
            if (has(c->gameObject())) return true;
        return false;
    };
    g.colliders.clear();
    engine.FindAll(g.colliders);
    for (Collider* col : g.colliders) {
        if (!col->isActiveAndEnabled() || col->isTrigger()) continue;
        const GameObject& go = col->gameObject();
        if ((mask & (1 << (go.layer() & 31))) == 0 || hasRenderer(go)) continue;
        const Mat4& world = go.transform().localToWorldMatrix();
        Mat4 local{1};
        std::shared_ptr<Mesh>* prim = nullptr;
        if (auto* box = dynamic_cast<BoxCollider*>(col)) {
            // The scales below rely on a cube with edge 1, a sphere of diameter 1 and a capsule 1
            // wide and 2 high.
            local = glm::scale(glm::translate(Mat4{1}, box->center()), box->size());
            prim = &g.cube;
        } else if (auto* sphere = dynamic_cast<SphereCollider*>(col)) {
            local = glm::scale(glm::translate(Mat4{1}, sphere->center()), Vec3(sphere->radius() * 2));
            prim = &g.sphere;
        } else if (auto* cap = dynamic_cast<CapsuleCollider*>(col)) {
            local = glm::translate(Mat4{1}, cap->center());
            // The primitive stands along Y; X and Z capsules lie down.
            if (cap->direction() == 0) local = glm::rotate(local, math::kDeg2Rad * 90, kForward);
            if (cap->direction() == 2) local = glm::rotate(local, math::kDeg2Rad * 90, kRight);
            // The scale is multiplied in last, so it acts first, along the primitive's own Y axis
            // before any turn. Radius 0.5 and height 2 give (1, 1, 1). A height below the diameter
            // is raised to it: height 0.6 with radius 0.5 gives a Y scale of 0.5.
            local = glm::scale(local, Vec3(cap->radius() * 2, std::max(cap->height(), cap->radius() * 2) * 0.5f, cap->radius() * 2));
            prim = &g.capsule;
        }
        if (!prim) continue;
        // add may cull the item, so the list's growth, 1 or 0, tells whether to count it.
        const std::size_t before = g.items.size();
        add(g.Upload(*prim), (*prim)->bounds(), world * local, nullptr, StandInColor(go.layer()), true, RenderQueue::Geometry);
        stats_.standIns += static_cast<int>(g.items.size() - before);
    }

    // Opaque first by queue and front to back, then the transparent ones
    // back to front; the overlay queues last, over everything.
    std::sort(g.items.begin(), g.items.end(), [](const Gl::Item& a, const Gl::Item& b) {
        // Opaque queues in the same block of 500 are ordered by depth alone: 2000 and 2450 both
        // give 4 and mix, while 2500 gives 5. From the transparent threshold up, any difference in
        // queue decides before depth does.
        const bool ta = a.queue >= RenderQueue::Transparent - 500, tb = b.queue >= RenderQueue::Transparent - 500;
        if (a.queue != b.queue && (ta || tb || a.queue / 500 != b.queue / 500)) return a.queue < b.queue;
        return ta ? a.depth > b.depth : a.depth < b.depth;
    });

    // Lights: the first few enabled ones; a scene without any is lit from
    // above so that it can be seen.
    g.lights.clear();
    engine.FindAll(g.lights);
    std::array<Vec4, kMaxLights> lpos{}, lcol{}, lspot{};
    int lightCount = 0;
    for (const Light* l : g.lights) {
        if (!l->isActiveAndEnabled() || l->intensity <= 0 || lightCount == kMaxLights) continue;
        const Transform& t = l->transform();
        const auto i = static_cast<std::size_t>(lightCount++);
        const Vec3 fwd = t.forward();
        // The w component tells the shader the kind of light: 1 directional, 0 spot, 2 point. For
        // a directional light xyz points towards the light, hence the minus; for the others it is
        // a position.
        if (l->type == LightType::Directional)
            lpos[i] = Vec4(-fwd, 1);
        else
            lpos[i] = Vec4(t.position(), l->type == LightType::Spot ? 0 : 2);
        // Alpha carries the range. The shader fades by the square of 1 - distance / range, so
        // range 10 at distance 5 gives 0.25.
        lcol[i] = Vec4(l->color.r * l->intensity, l->color.g * l->intensity, l->color.b * l->intensity, l->range);
        // Stores the cosine of half the cone, which the shader compares with a dot product: a 60
        // degree spot gives cos 30 = 0.866.
        lspot[i] = Vec4(fwd, std::cos(l->spotAngle * 0.5f * math::kDeg2Rad));
    }
    if (lightCount == 0) {
        // With w = 1 the shader reads neither the range nor the spot entry, so both can stay 0.
        lpos[0] = Vec4(glm::normalize(Vec3(0.3f, 1.0f, -0.5f)), 1);
        lcol[0] = Vec4(0.75f, 0.75f, 0.72f, 0);
        lightCount = 1;
    }

    glUseProgram(g.meshProgram);
    glUniformMatrix4fv(g.u.viewProj, 1, GL_FALSE, glm::value_ptr(view.viewProjection));
    glUniform3f(g.u.ambient, 0.38f, 0.38f, 0.42f);
    glUniform1i(g.u.lightCount, lightCount);
    glUniform4fv(g.u.lightPos, kMaxLights, glm::value_ptr(lpos[0]));
    glUniform4fv(g.u.lightColor, kMaxLights, glm::value_ptr(lcol[0]));
    glUniform4fv(g.u.lightSpot, kMaxLights, glm::value_ptr(lspot[0]));
    glEnable(GL_DEPTH_TEST);
    // A surface at exactly the depth already stored still passes, so the later of two coinciding
    // surfaces shows.
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);  // the engine's meshes wind clockwise from the front
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    int mode = -1;  // 0 opaque, 1 transparent, 2 overlay, -1 unknown
    // Skips the GL calls when the mode is unchanged. Code that changes any of these states
    // directly must set mode back to -1, or the next call may wrongly skip them.
    auto setMode = [&](int m) {
        if (m == mode) return;
        mode = m;
        if (m == 0) {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_CULL_FACE);
        } else {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            // Transparent meshes show their front faces only (a glass box
            // is one layer, not two); the overlay and the camera-facing
            // strips show both.
            if (m == 1)
                glEnable(GL_CULL_FACE);
            else
                glDisable(GL_CULL_FACE);
            if (m == 2)
                glDisable(GL_DEPTH_TEST);
            else
                glEnable(GL_DEPTH_TEST);
        }
    };
    // Runs twice over the same sorted list, once for everything below the overlay queues and once
    // for the overlays, so that the streamed geometry can go between them.
    auto drawItems = [&](bool overlay) {
        for (const Gl::Item& it : g.items) {
            const bool isOverlay = it.queue >= RenderQueue::Overlay;
            if (isOverlay != overlay) continue;
            const bool transparent = it.queue >= RenderQueue::Transparent - 500;
            // Only blended items are dropped for a near-zero alpha. Opaque ones ignore their alpha
            // and are sent with 1.
            if (transparent && it.color.a <= 0.001f) continue;
            setMode(isOverlay ? 2 : transparent ? 1 : 0);
            glUniformMatrix4fv(g.u.model, 1, GL_FALSE, glm::value_ptr(it.model));
            // The inverse transpose keeps normals at right angles to surfaces under uneven scale:
            // a scale of (2, 1, 1) multiplies a normal's x by 0.5. The shader normalizes the
            // result.
            const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(it.model)));
            glUniformMatrix3fv(g.u.normalMatrix, 1, GL_FALSE, glm::value_ptr(normal));
            glUniform4f(g.u.color, it.color.r, it.color.g, it.color.b, transparent ? it.color.a : 1.0f);
            glUniform1i(g.u.lit, it.lit ? 1 : 0);
            glUniform1f(g.u.dissolve, it.dissolve);
            glUniform4f(g.u.edgeColor, it.edge.r, it.edge.g, it.edge.b, 1);
            glUniform1f(g.u.edgeWidth, it.edgeWidth);
            glBindVertexArray(it.mesh->vao);
            glDrawElements(GL_TRIANGLES, it.mesh->indexCount, GL_UNSIGNED_INT, nullptr);
            ++stats_.drawn;
        }
    };
    drawItems(false);

    // Particles as camera-facing quads and lines as camera-facing ribbons,
    // blended over the scene.
    g.stream.clear();
    const Vec3 camRight = view.cameraRotation * kRight;
    const Vec3 camUp = view.cameraRotation * kUp;
    // Writes the triangles a-b-c and a-c-d, six vertices in all. Their winding does not matter, as
    // culling is off when the stream is drawn.
    auto quad = [&](const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, Color ca, Color cb) {
        // a-b on one end (colour ca), d-c on the other (colour cb).
        g.stream.insert(g.stream.end(), {{a, ca}, {b, ca}, {c, cb}, {a, ca}, {c, cb}, {d, cb}});
    };
    g.systems.clear();
    engine.FindAll(g.systems);
    for (const ParticleSystem* ps : g.systems) {
        if (!ps->isActiveAndEnabled() || ps->particleCount() == 0) continue;
        if ((mask & (1 << (ps->gameObject().layer() & 31))) == 0) continue;
        const bool local = ps->main.simulationSpace == ParticleSimulationSpace::Local;
        const Mat4& m = ps->transform().localToWorldMatrix();
        for (const Particle& p : ps->particles()) {
            // Local particles follow the system's transform in position only; their size is not
            // scaled by it.
            const Vec3 at = local ? Vec3(m * Vec4(p.position, 1)) : p.position;
            const float h = p.startSize * 0.5f;
            Color c = p.startColor;
            // Full alpha until half the life is left, then a straight fade: with a lifetime of 4,
            // 3 left gives 1.5, clamped to 1, and 1 left gives 0.5. A lifetime of zero skips the
            // division.
            if (p.startLifetime > 0) c.a *= math::Clamp01(p.remainingLifetime / p.startLifetime * 2.0f);
            const Vec3 r = camRight * h, u = camUp * h;
            quad(at - r - u, at - r + u, at + r + u, at + r - u, c, c);
            ++stats_.particles;
        }
    }
    g.lines.clear();
    engine.FindAll(g.lines);
    for (const LineRenderer* line : g.lines) {
        if (!line->isActiveAndEnabled() || line->positionCount() < 2) continue;
        if ((mask & (1 << (line->gameObject().layer() & 31))) == 0) continue;
        Color tint = Color::White();
        if (const Material* mat = line->material.Get())
            if (mat->shader() && mat->shader()->FindProperty("_Color")) tint = mat->color();
        const int n = line->positionCount();
        auto at = [&](int i, float& width, Color& c) {
            // Runs by index, not by length along the line: the second of five points has t = 0.25.
            // The check for at least two points keeps n - 1 above zero.
            const float t = static_cast<float>(i) / static_cast<float>(n - 1);
            width = math::Lerp(line->startWidth, line->endWidth, t);
            c = {math::Lerp(line->startColor.r, line->endColor.r, t) * tint.r,
                 math::Lerp(line->startColor.g, line->endColor.g, t) * tint.g,
                 math::Lerp(line->startColor.b, line->endColor.b, t) * tint.b,
                 math::Lerp(line->startColor.a, line->endColor.a, t) * tint.a};
            return line->GetWorldPosition(i);
        };
        for (int i = 0; i + 1 < n; ++i) {
            float w0, w1;
            Color c0, c1;
            const Vec3 p0 = at(i, w0, c0), p1 = at(i + 1, w1, c1);
            const Vec3 dir = p1 - p0;
            // The ribbon widens at right angles to both the segment and the line of sight to its
            // middle. The cross product vanishes when the two points coincide or the eye looks
            // straight along the segment, and such segments are skipped.
            Vec3 side = glm::cross(dir, (p0 + p1) * 0.5f - eye);
            const float len = glm::length(side);
            if (len < 1e-6f) continue;
            side /= len;
            quad(p0 - side * (w0 * 0.5f), p0 + side * (w0 * 0.5f), p1 + side * (w1 * 0.5f), p1 - side * (w1 * 0.5f), c0, c1);
        }
        ++stats_.lines;
    }
    // Depth testing stays on with depth writes off, so solid surfaces hide this geometry but its
    // quads do not hide one another.
    if (!g.stream.empty()) {
        setMode(1);
        glDisable(GL_CULL_FACE);
        mode = -1;  // the next mode sets its culling again
        glUseProgram(g.colourProgram);
        glUniformMatrix4fv(g.colourViewProj, 1, GL_FALSE, glm::value_ptr(view.viewProjection));
        glBindVertexArray(g.streamVao);
        glBindBuffer(GL_ARRAY_BUFFER, g.streamVbo);
        const std::size_t bytes = g.stream.size() * sizeof(Gl::ColourVertex);
        // Storage grows to twice the need, so small increases cause no new allocation: 1000 bytes
        // reserve 2000, and later frames up to 2000 reuse them.
        if (bytes > g.streamCapacity) {
            g.streamCapacity = bytes * 2;
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.streamCapacity), nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), g.stream.data());
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(g.stream.size()));
        // A program keeps its uniforms while another is in use, so the overlay pass still has the
        // camera matrix and lights set earlier.
        glUseProgram(g.meshProgram);
    }

    // The overlay queues (the screen fade, flashes) over everything.
    drawItems(true);

    // Passes that follow expect this state. The depth mask also matters for the next frame,
    // because glClear leaves depth untouched while depth writes are off.
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    // Measures the time spent on the CPU in this call; the GPU may still be working through the
    // commands.
    stats_.cpuMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace engine
