/*
 * Holds the screen size, tracks the active cameras and converts points between world, viewport and
 * pixel coordinates. OnActivate and OnDeactivate maintain one list in an engine service, which
 * main, GetAllCameras and allCamerasCount read. The conversions work straight from the transform,
 * the field of view and the screen's aspect, without the matrices. The pixel versions only scale
 * by the screen size around their viewport counterparts, so a change of resolution affects the
 * next call at once.
 */
#include "engine/render/Camera.h"
#include "engine/data/Registration.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include <glm/gtc/matrix_transform.hpp>
#include <algorithm>
#include <cmath>

namespace engine {

namespace {

int gWidth = 1920;
int gHeight = 1080;

// The cameras that are active and enabled, in activation order.
class CameraRegistry : public EngineService {
public:
    explicit CameraRegistry(Engine&) {}
    std::vector<Camera*> cameras;
};

// Queries pass false, so asking about cameras never creates the service. The result is null
// without an engine, or when the service is not there yet.
CameraRegistry* Registry(bool create) {
    if (!Engine::Exists()) return nullptr;
    return create ? &Engine::Get().Service<CameraRegistry>() : Engine::Get().FindService<CameraRegistry>();
}

// Keeps the division finite for points in the camera's own plane.
float SafeDepth(float z) {
    // The sign is kept so that a point just behind the camera stays behind it; exactly zero counts
    // as in front.
    constexpr float kMin = 1e-6f;
    if (std::fabs(z) >= kMin) return z;
    return z < 0 ? -kMin : kMin;
}

}  // namespace

int Screen::width() { return gWidth; }
int Screen::height() { return gHeight; }
float Screen::dpi() { return 96; }

bool Screen::SetResolution(int width, int height) {
    // Refusing zero here also keeps aspect and the pixel conversions from dividing by zero.
    if (width <= 0 || height <= 0) {
        Log::Error("Screen::SetResolution: {}x{} is not a valid size; kept {}x{}", width, height, gWidth, gHeight);
        return false;
    }
    gWidth = width;
    gHeight = height;
    return true;
}

Camera* Camera::main() {
    CameraRegistry* r = Registry(false);
    if (!r) return nullptr;
    // Tags are compared on each call, so a changed tag takes effect without the camera being
    // activated again.
    for (Camera* c : r->cameras)
        if (c->gameObject().CompareTag("MainCamera")) return c;
    return r->cameras.empty() ? nullptr : r->cameras.front();
}

void Camera::GetAllCameras(std::vector<Camera*>& out) {
    out.clear();
    if (CameraRegistry* r = Registry(false)) out = r->cameras;
}

int Camera::allCamerasCount() {
    CameraRegistry* r = Registry(false);
    return r ? static_cast<int>(r->cameras.size()) : 0;
}

void Camera::OnActivate() {
    auto& list = Registry(true)->cameras;
    // The search keeps a camera from being listed twice. One that was deactivated has left the
    // list, so it rejoins at the end.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void Camera::OnDeactivate() {
    if (CameraRegistry* r = Registry(false)) std::erase(r->cameras, this);
}

// The list holds raw pointers, so a destroyed camera must leave it. Erasing one that is already
// gone does nothing.
void Camera::OnDestroy() { OnDeactivate(); }

float Camera::aspect() const { return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()); }

Mat4 Camera::worldToCameraMatrix() const {
    // Scale is left out: a scaled camera object does not change the view.
    const Transform& t = transform();
    // For a unit quaternion the conjugate is the inverse rotation.
    const Quat inv = glm::conjugate(t.rotation());
    Mat4 m = glm::mat4_cast(inv);
    // Translating after the rotation is in the matrix means a point is first moved by the negated
    // position, then rotated.
    m = glm::translate(m, -t.position());
    return m;
}

Mat4 Camera::projectionMatrix() const {
    return glm::perspectiveLH_ZO(fieldOfView * math::kDeg2Rad, aspect(), nearClipPlane, farClipPlane);
}

Vec3 Camera::WorldToViewportPoint(const Vec3& world) const {
    const Transform& t = transform();
    const Vec3 local = glm::conjugate(t.rotation()) * (world - t.position());
    // Only the divisions use the adjusted depth; the returned z is the true one. Behind the camera
    // z is negative, so x and y come out mirrored through the centre.
    const float z = SafeDepth(local.z);
    // With a 60 degree view tanHalf is about 0.577, so at depth 10 the visible half height is
    // 5.77. A local y of 5.77 then gives ndcY 1 and viewport y 1, the top edge.
    const float tanHalf = std::tan(fieldOfView * 0.5f * math::kDeg2Rad);
    const float ndcX = local.x / (z * tanHalf * aspect());
    const float ndcY = local.y / (z * tanHalf);
    return {(ndcX + 1) * 0.5f, (ndcY + 1) * 0.5f, local.z};
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
    const Vec3 v = WorldToViewportPoint(world);
    return {v.x * static_cast<float>(Screen::width()), v.y * static_cast<float>(Screen::height()), v.z};
}

Vec3 Camera::ViewportToWorldPoint(const Vec3& viewport) const {
    const float tanHalf = std::tan(fieldOfView * 0.5f * math::kDeg2Rad);
    const float z = viewport.z;
    // Undoes the projection: 0..1 becomes -1..1, then is widened by the half extents at this
    // depth. At z = 0 every point falls on the camera's position.
    const Vec3 local{(viewport.x * 2 - 1) * z * tanHalf * aspect(), (viewport.y * 2 - 1) * z * tanHalf, z};
    const Transform& t = transform();
    return t.position() + t.rotation() * local;
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& screen) const {
    return ViewportToWorldPoint({screen.x / static_cast<float>(Screen::width()),
                                 screen.y / static_cast<float>(Screen::height()), screen.z});
}

Ray Camera::ViewportPointToRay(const Vec3& viewport) const {
    const Vec3 nearPoint = ViewportToWorldPoint({viewport.x, viewport.y, nearClipPlane});
    // One unit deeper along the same line of sight, so the difference between the points is the
    // ray's direction. Away from the centre that difference is longer than 1.
    const Vec3 farPoint = ViewportToWorldPoint({viewport.x, viewport.y, nearClipPlane + 1});
    return Ray(nearPoint, farPoint - nearPoint);
}

Ray Camera::ScreenPointToRay(const Vec3& screen) const {
    return ViewportPointToRay({screen.x / static_cast<float>(Screen::width()),
                               screen.y / static_cast<float>(Screen::height()), 0});
}

}  // namespace engine

SHAMBLE_COMPONENT_AS(engine::Camera, "Camera") {
    SHAMBLE_FIELD(fieldOfView);
    SHAMBLE_FIELD(nearClipPlane);
    SHAMBLE_FIELD(farClipPlane);
    SHAMBLE_FIELD(useOcclusionCulling);
    SHAMBLE_FIELD(depth);
    SHAMBLE_FIELD(backgroundColor);
    SHAMBLE_FIELD(cullingMask);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineRenderCameraTypes(engine::TypeRegistry& types) {
    types.Register<engine::Camera>();
}
// registered types (convert_registration.py): end
