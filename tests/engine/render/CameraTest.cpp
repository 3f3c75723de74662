/*
 * Checks the camera's mapping between world, viewport and screen, the choice of the main camera
 * and the limits on the screen size. Each test runs at a fixed resolution of 1000 by 500, so
 * expected pixels can be worked out by hand. Projection is tested first against known points and
 * then by taking points to the screen and back. Main camera tests create, tag, disable and destroy
 * cameras in sequence, so each step builds on the one before.
 */
#include "EngineFixture.h"
#include "engine/core/Math.h"
#include "engine/render/Camera.h"
#include <cmath>

using namespace engine;

namespace {

class CameraTest : public shamble_test::EngineTest {
protected:
    // Gives an aspect of 2. The resolution is not tied to one fixture, so the destructor sets it
    // back for the tests that follow.
    CameraTest() { Screen::SetResolution(1000, 500); }
    ~CameraTest() override { Screen::SetResolution(1920, 1080); }

    Camera* MakeCamera(const char* name, Vec3 pos = Vec3{0}, Vec3 euler = Vec3{0}) {
        GameObject* g = Make(name);
        g->transform().SetPosition(pos);
        g->transform().SetEulerAngles(euler);
        return g->AddComponent<Camera>();
    }
};

void ExpectNear(const Vec3& a, const Vec3& b, float eps, const char* what) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

TEST_F(CameraTest, WorldToScreenPointProjectsThroughTheFieldOfView) {
    const float t30 = std::tan(30 * math::kDeg2Rad);  // half of the 60-degree default
    // The screen origin is the bottom left corner, and z is the distance along the view direction.
    // At depth 10 half the view is 10 * tan(30°) = 5.77 high and, with the aspect of 2, 11.55
    // wide, so y = 5.77 lands on pixel row 500.
    struct Case {
        const char* what;
        Vec3 camPos, camEuler, world, screen;
    } cases[] = {
        {"straight ahead lands in the centre", {0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {500, 250, 10}},
        {"top edge", {0, 0, 0}, {0, 0, 0}, {0, 10 * t30, 10}, {500, 500, 10}},
        {"right edge uses the aspect", {0, 0, 0}, {0, 0, 0}, {10 * t30 * 2, 0, 10}, {1000, 250, 10}},
        {"bottom left corner", {0, 0, 0}, {0, 0, 0}, {-5 * t30 * 2, -5 * t30, 5}, {0, 0, 5}},
        {"behind the camera has negative depth", {0, 0, 0}, {0, 0, 0}, {0, 0, -10}, {500, 250, -10}},
        {"turned and moved camera", {1, 2, 3}, {0, 90, 0}, {11, 2, 3}, {500, 250, 10}},
        {"looking down", {0, 10, 0}, {90, 0, 0}, {0, 0, 0}, {500, 250, 10}},
    };
    for (const Case& c : cases) {
        Camera* cam = MakeCamera("Cam", c.camPos, c.camEuler);
        ExpectNear(cam->WorldToScreenPoint(c.world), c.screen, 1e-2f, c.what);
        const Vec3 v = cam->WorldToViewportPoint(c.world);
        // Viewport values are screen values divided by the resolution, with the depth left alone:
        // (1000, 250, 10) becomes (1, 0.5, 10).
        ExpectNear(v, Vec3{c.screen.x / 1000, c.screen.y / 500, c.screen.z}, 1e-4f, c.what);
        Engine::DestroyImmediate(&cam->gameObject());
    }
}

TEST_F(CameraTest, ScreenToWorldAndRaysInvertTheProjection) {
    Camera* cam = MakeCamera("Cam", {3, -1, 2}, {20, 35, 0});
    cam->fieldOfView = 75;
    // The camera is moved, tilted and turned and has a field of view other than the default, so an
    // inverse that ignores one of these would miss the points.
    for (Vec3 p : {Vec3{4, 0, 9}, Vec3{-2, 5, 20}, Vec3{3.5f, -1.2f, 2.8f}}) {
        const Vec3 s = cam->WorldToScreenPoint(p);
        ExpectNear(cam->ScreenToWorldPoint(s), p, 1e-3f, "round trip");
        const Ray ray = cam->ScreenPointToRay(s);
        // The ray starts on the near plane and passes through the point.
        EXPECT_NEAR(glm::dot(ray.origin - cam->transform().position(), cam->transform().forward()),
                    cam->nearClipPlane, 1e-4f);
        const Vec3 toPoint = glm::normalize(p - ray.origin);
        // Compares directions by their cosine. 0.99999 allows an angle of about a quarter of a
        // degree.
        EXPECT_GT(glm::dot(toPoint, ray.direction), 0.99999f);
    }
    // A point in the camera's own plane stays finite.
    const Vec3 side = cam->WorldToScreenPoint(cam->transform().position() + cam->transform().right());
    EXPECT_TRUE(std::isfinite(side.x) && std::isfinite(side.y));
}

TEST_F(CameraTest, MainIsTheTaggedCameraElseTheFirstEnabledOne) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* first = MakeCamera("First");
    Camera* second = MakeCamera("Second");
    EXPECT_EQ(Camera::main(), first);

    second->gameObject().SetTag("MainCamera");
    // The tag wins over creation order, but only while the camera is enabled and its object
    // active, as the next steps show.
    EXPECT_EQ(Camera::main(), second);

    second->SetEnabled(false);
    EXPECT_EQ(Camera::main(), first);
    second->SetEnabled(true);
    EXPECT_EQ(Camera::main(), second);

    second->gameObject().SetActive(false);
    EXPECT_EQ(Camera::main(), first);
    std::vector<Camera*> all;
    Camera::GetAllCameras(all);
    EXPECT_EQ(all, std::vector<Camera*>{first});

    second->gameObject().SetActive(true);
    Camera::GetAllCameras(all);
    // The camera that was switched off is listed again, after the one that stayed active.
    EXPECT_EQ(all, (std::vector<Camera*>{first, second}));

    // This removal is given a frame to take effect, while DestroyImmediate below needs none.
    Engine::Destroy(&second->gameObject());
    Tick();
    EXPECT_EQ(Camera::main(), first);
    Engine::DestroyImmediate(&first->gameObject());
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(Camera::allCamerasCount(), 0);
}

TEST_F(CameraTest, ScreenRefusesSizesThatAreNotPositive) {
    EXPECT_FALSE(Screen::SetResolution(0, 100));
    EXPECT_FALSE(Screen::SetResolution(100, -1));
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
    // A refused size leaves the resolution set by the fixture in place.
    EXPECT_EQ(Screen::width(), 1000);
    EXPECT_EQ(Screen::height(), 500);
}

}  // namespace
