// The window's drawing maths and picture files, without a display.
#include "EngineFixture.h"
#include "engine/gfx/Image.h"
#include "engine/gfx/Window.h"
#include "engine/render/Camera.h"
#include <filesystem>

using namespace engine;

namespace {

class ViewTest : public shamble_test::EngineTest {};

// The drawn picture must put a world point where the game's own screen
// projection says it is (the UI, the aim and the mouse ray rely on it).
TEST_F(ViewTest, TheFramesProjectionAgreesWithTheCameras) {
    Screen::SetResolution(1280, 720);
    GameObject* g = Make("Cam");
    g->transform().SetPosition({1, 2, -3});
    g->transform().SetEulerAngles({15, 40, 0});
    auto* cam = g->AddComponent<Camera>();
    cam->fieldOfView = 70;
    const FrameView v = Window::ViewOf(cam, 1280, 720);
    for (Vec3 p : {Vec3{2, 2, 5}, Vec3{-1, 0, 8}, Vec3{4, 3, 1}}) {
        const Vec4 clip = v.viewProjection * Vec4(p, 1);
        const Vec3 ndc = Vec3(clip) / clip.w;
        const Vec3 screen = cam->WorldToScreenPoint(p);
        EXPECT_NEAR((ndc.x + 1) * 0.5f * 1280, screen.x, 0.05f);
        EXPECT_NEAR((ndc.y + 1) * 0.5f * 720, screen.y, 0.05f);
        EXPECT_GT(ndc.z, -1.0f);
        EXPECT_LT(ndc.z, 1.0f);
    }
    // The near plane maps to OpenGL's -1, the far one to +1.
    const Vec3 fwd = g->transform().forward();
    for (auto [dist, depth] : {std::pair{cam->nearClipPlane, -1.0f}, std::pair{cam->farClipPlane, 1.0f}}) {
        const Vec4 clip = v.viewProjection * Vec4(g->transform().position() + fwd * dist, 1);
        EXPECT_NEAR(clip.z / clip.w, depth, 1e-3f);
    }
    EXPECT_EQ(Window::ViewOf(nullptr, 10, 10).camera, nullptr);
    Screen::SetResolution(1920, 1080);
}

TEST(ImageTest, APngWrittenReadsBackThePixels) {
    const std::string path = (std::filesystem::temp_directory_path() / "shamble-image-test.png").string();
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 3 * 2; ++i) rgba.insert(rgba.end(), {std::uint8_t(i * 40), std::uint8_t(255 - i), 7, 255});
    std::string error;
    ASSERT_TRUE(WritePng(path, rgba, 3, 2, error)) << error;
    std::vector<std::uint8_t> back;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPng(path, back, w, h, error)) << error;
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(back, rgba);
    std::filesystem::remove(path);
    EXPECT_FALSE(ReadPng(path, back, w, h, error));
    EXPECT_NE(error.find(path), std::string::npos);
    EXPECT_FALSE(WritePng(path, rgba, 4, 2, error)) << "a size that does not match the pixels";
}

}  // namespace
