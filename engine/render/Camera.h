#pragma once
// Cameras and the screen they draw to. Screen coordinates are pixels with
// (0, 0) at the bottom left; the z of a screen point is the distance in front
// of the camera along its forward axis (negative behind it).
#include "engine/core/Component.h"
#include "engine/core/Types.h"
#include "engine/core/Ray.h"
#include <vector>

namespace engine {

// The size of the window (or, headless, whatever a test or tool sets).
class Screen {
public:
    static int width();
    static int height();
    // Refuses (with an error) a size that is not positive.
    static bool SetResolution(int width, int height);
    static float dpi();
};

// A ray from a camera through a screen point (the physics ray, so that it can
// be cast as it is).
using ViewRay = Ray;

class Camera : public Component {
public:
    // The enabled camera on an active object tagged "MainCamera" (the first
    // to become active when there are several), else the first enabled
    // camera; null when there is none.
    static Camera* main();
    // Every enabled camera on an active object, in the order they became
    // active. For every camera of the loaded scenes, disabled ones included,
    // use Engine::FindAll<Camera>().
    static void GetAllCameras(std::vector<Camera*>& out);
    static int allCamerasCount();

    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    bool useOcclusionCulling = true;
    float depth = 0;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 0};
    LayerMask cullingMask = -1;

    // Width over height of the screen.
    float aspect() const;
    int pixelWidth() const { return Screen::width(); }
    int pixelHeight() const { return Screen::height(); }

    // World point to pixels (x, y) and distance in front (z).
    Vec3 WorldToScreenPoint(const Vec3& world) const;
    // World point to viewport coordinates: (0, 0) bottom left to (1, 1) top right.
    Vec3 WorldToViewportPoint(const Vec3& world) const;
    // Inverse of the above; z is the distance in front of the camera.
    Vec3 ScreenToWorldPoint(const Vec3& screen) const;
    Vec3 ViewportToWorldPoint(const Vec3& viewport) const;
    // From the near plane through the screen point (z ignored).
    Ray ScreenPointToRay(const Vec3& screen) const;
    Ray ViewportPointToRay(const Vec3& viewport) const;

    Mat4 worldToCameraMatrix() const;
    // Left-handed perspective, depth 0 at the near plane and 1 at the far one.
    Mat4 projectionMatrix() const;

protected:
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestroy() override;
};

}  // namespace engine
