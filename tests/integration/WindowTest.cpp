// The game drawn in a real window: the program's window mode with its
// screenshot, and a moment of the bundled level whose picture shows a
// zombie where one stands in front of the camera. Without a display each
// test runs itself again on a virtual one (OnADisplay.h).
#include "EngineFixture.h"
#include "OnADisplay.h"
#include "RunProgram.h"

#include "enemies/Enemy.h"
#include "enemies/ZombieParts.h"
#include "engine/core/Transform.h"
#include "engine/data/Assets.h"
#include "engine/data/Resources.h"
#include "engine/gfx/Image.h"
#include "engine/gfx/SceneRenderer.h"
#include "engine/gfx/UiDrawList.h"
#include "engine/gfx/UiPass.h"
#include "engine/gfx/Window.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneManager.h"
#include "engine/store/SavedSettings.h"
#include "engine/ui/RectTransform.h"
#include "engine/xr/InputSystem.h"
#include "engine/xr/ScriptedInputBackend.h"
#include "framework/Scoring.h"
#include <cstdlib>
#include <filesystem>
#include <set>

using namespace engine;

namespace {

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("shamble-window-") + name)).string();
}

struct Picture {
    std::vector<std::uint8_t> rgba;
    int width = 0, height = 0;
    // Pixel at x, y with y counted from the bottom, as the screen's are.
    Color At(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
        return {rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, 1};
    }
    // Distinct colours, coarsely (a blank picture has one).
    int ColourCount() const {
        std::set<int> seen;
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) seen.insert((rgba[i] >> 3) << 10 | (rgba[i + 1] >> 3) << 5 | (rgba[i + 2] >> 3));
        return static_cast<int>(seen.size());
    }
};

Picture Read(const std::string& path) {
    Picture p;
    std::string error;
    EXPECT_TRUE(ReadPng(path, p.rgba, p.width, p.height, error)) << error;
    return p;
}

// The same hue as `want` whatever the light: the channels in the same
// proportions, within a tolerance.
bool SameHue(const Color& got, const Color& want) {
    const float gs = got.r + got.g + got.b, ws = want.r + want.g + want.b;
    if (gs < 0.05f) return false;
    return std::abs(got.r / gs - want.r / ws) < 0.05f && std::abs(got.g / gs - want.g / ws) < 0.05f &&
           std::abs(got.b / gs - want.b / ws) < 0.05f;
}

TEST(WindowProgramTest, PlayInAWindowWritesItsLastFrameAsAPicture) {
    SHAMBLE_ON_A_DISPLAY();
    const std::string shot = TempPath("play.png");
    std::filesystem::remove(shot);
    const std::string play = std::string("SHAMBLE_SETTINGS_DIR=$(mktemp -d) ") + SHAMBLE_BIN +
                             " play --input " SHAMBLE_ASSET_DIR "/input/NewGame.json --seconds 8";
    const auto r = shamble_test::RunCommand(play + " --window --size 640x360 --screenshot " + shot);
    ASSERT_EQ(r.exitCode, 0) << r.all;
    EXPECT_EQ(shamble_test::LinesStarting(r, "summary: level Level01, outcome playing").size(), 1u) << r.all;
    // Drawing changes nothing that is played: the log is the headless one.
    EXPECT_EQ(r.all, shamble_test::RunCommand(play).all);
    const Picture p = Read(shot);
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 360);
    EXPECT_GT(p.ColourCount(), 8) << "the picture is blank or nearly so";
    std::filesystem::remove(shot);
}

// Each a clear sentence and exit code 1, never a crash.
TEST(WindowProgramTest, AnOldOpenGLOrAScreenshotThatCannotBeWrittenIsOneClearError) {
    SHAMBLE_ON_A_DISPLAY();
    struct Case {
        const char* what;
        const char* env;
        const char* args;
        const char* error;
    } cases[] = {
        {"OpenGL 3.0 only", "MESA_GL_VERSION_OVERRIDE=3.0", "run MainMenu --window --frames 3",
         "shamble: cannot draw in a window: cannot make an OpenGL 3.3 core context ("},
        {"a folder that is not there", "", "run MainMenu --window --size 320x200 --frames 3 --screenshot /nonexistent-dir/x.png",
         "shamble: cannot write the screenshot: cannot write /nonexistent-dir/x.png"},
    };
    for (const Case& c : cases) {
        const auto r = shamble_test::RunCommand(std::string("SHAMBLE_SETTINGS_DIR=$(mktemp -d) ") + c.env + " " + SHAMBLE_BIN + " " + c.args);
        EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.all;
        ASSERT_FALSE(r.lines.empty()) << c.what;
        EXPECT_EQ(r.lines.back().rfind(c.error, 0), 0u) << c.what << "\n" << r.all;
    }
}

// The bundled level in this process, so that the test knows where each
// zombie stands and can look for it in the picture.
class WindowLevelTest : public shamble_test::EngineTest {
protected:
    void SetUp() override {
        Assets::SetRoot(SHAMBLE_ASSET_DIR);
        Resources::ClearCache();
        SavedSettings::DeleteAll();
        Scoring::Reset();
    }

    // A live zombie whose body is in view, 2 to 20 m ahead and not hidden
    // behind anything; its body's screen point in `screen`.
    GameObject* ZombieInView(Vec3& screen) {
        Camera* cam = Camera::main();
        if (!cam) return nullptr;
        for (ZombieBody* body : engine().FindAll<ZombieBody>()) {
            const Enemy* enemy = body->gameObject().GetComponentInParent<Enemy>();
            if (!enemy || enemy->Hp() <= 0) continue;
            const Vec3 at = body->transform().position();
            const Vec3 s = cam->WorldToScreenPoint(at);
            if (s.z < 2 || s.z > 20 || s.x < 20 || s.y < 20 || s.x > Screen::width() - 20 || s.y > Screen::height() - 20) continue;
            RaycastHit hit;
            const Vec3 from = cam->transform().position();
            if (!Physics::Raycast(from, at - from, hit, glm::length(at - from) + 1) || !hit.collider()) continue;
            if (&hit.collider()->gameObject() != &body->gameObject()) continue;
            screen = s;
            return &body->gameObject();
        }
        return nullptr;
    }
};

TEST_F(WindowLevelTest, AZombieInFrontOfTheCameraIsDrawnInItsColourWhereItStands) {
    SHAMBLE_ON_A_DISPLAY();
    std::string error;
    auto window = Window::Open({640, 360, false, "shamble test"}, error);
    ASSERT_TRUE(window) << error;
    auto script = ScriptedInputBackend::LoadFile(Assets::PathOf("input/NewGame.json"));
    ASSERT_TRUE(script);
    InputSystem::Get().AddBackend(std::move(script));
    ASSERT_TRUE(SceneManager::LoadScene("MainMenu"));
    // The menu, the load and the ride to the first zombies; drawn every
    // frame as the program does.
    GameObject* zombie = nullptr;
    Vec3 screen{0};
    int frame = 0;
    for (; frame < 60 * 40 && !zombie; ++frame) {
        window->PumpEvents();
        Tick();
        window->DrawFrame(engine());
        if (frame % 10 == 0) zombie = ZombieInView(screen);
    }
    ASSERT_TRUE(zombie) << "no zombie came into view in " << frame << " frames";
    const std::string shot = TempPath("zombie.png");
    ASSERT_TRUE(window->SaveScreenshot(shot, error)) << error;
    const Picture p = Read(shot);
    ASSERT_EQ(p.width, 640);
    EXPECT_GT(p.ColourCount(), 8);
    const Color want = SceneRenderer::StandInColor(zombie->layer());
    // Most of a small patch around the body's centre (a laser or a spark
    // may cross it).
    int matching = 0, total = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx, ++total)
            matching += SameHue(p.At(static_cast<int>(screen.x) + dx, static_cast<int>(screen.y) + dy), want) ? 1 : 0;
    const Color centre = p.At(static_cast<int>(screen.x), static_cast<int>(screen.y));
    EXPECT_GE(matching, total * 2 / 3) << zombie->name() << " at " << screen.x << "," << screen.y << " (" << screen.z
                                       << " m) frame " << frame << ": centre pixel " << centre.r << " " << centre.g << " "
                                       << centre.b;
    // Away from every zombie the colour is not a zombie's: the floor below the horizon.
    EXPECT_FALSE(SameHue(p.At(5, 5), want));
    if (!std::getenv("SHAMBLE_KEEP_PICTURES")) std::filesystem::remove(shot);
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << ::testing::PrintToString(log.Messages(LogLevel::Error));
}

// The main menu as the window draws it: each shown button's plate where the
// scene puts it, with its label on it; a hidden button leaves the background.
TEST_F(WindowLevelTest, TheMainMenuShowsItsButtonsWhereTheScenePutsThem) {
    SHAMBLE_ON_A_DISPLAY();
    std::string error;
    auto window = Window::Open({640, 360, false, "shamble menu test"}, error);
    ASSERT_TRUE(window) << error;
    UiPass ui;
    ASSERT_TRUE(ui.Init(error)) << error;
    window->AddPass(&ui, 100);
    ASSERT_TRUE(SceneManager::LoadScene("MainMenu"));
    for (int frame = 0; frame < 40; ++frame) {  // past the menu's fade-in
        window->PumpEvents();
        Tick();
        window->DrawFrame(engine());
    }
    Picture p;
    ASSERT_TRUE(window->ReadLastFrame(p.rgba, p.width, p.height));
    window->RemovePass(&ui);
    Camera* cam = Camera::main();
    ASSERT_TRUE(cam);
    // The sky in a corner, away from every widget (the screen fade may still dim it).
    const Color bg = p.At(4, p.height - 4);
    const Color plate = UiDrawList::kButtonPlate;
    const Color want{plate.r * plate.a + bg.r * (1 - plate.a), plate.g * plate.a + bg.g * (1 - plate.a),
                     plate.b * plate.a + bg.b * (1 - plate.a), 1};
    auto pixelAt = [&](const Vec3& world) {
        const Vec3 s = cam->WorldToScreenPoint(world);
        return p.At(static_cast<int>(s.x), static_cast<int>(s.y));
    };
    auto near = [](const Color& a, const Color& b) {
        return std::abs(a.r - b.r) < 0.06f && std::abs(a.g - b.g) < 0.06f && std::abs(a.b - b.b) < 0.06f;
    };
    for (const char* name : {"NewGameButton", "QuitButton"}) {
        GameObject* button = engine().Find(name);
        ASSERT_TRUE(button) << name;
        const auto* rect = button->GetComponent<RectTransform>();
        ASSERT_TRUE(rect) << name;
        const Transform& t = button->transform();
        // Inside the plate, left of the label; and just above the plate's top edge.
        const Color inside = pixelAt(t.TransformPoint({rect->localMin().x * 0.85f, 0, 0}));
        const Color above = pixelAt(t.TransformPoint({0, rect->localMax().y * 1.4f, 0}));
        EXPECT_TRUE(near(inside, want)) << name << ": " << inside.r << " " << inside.g << " " << inside.b;
        EXPECT_TRUE(near(above, bg)) << name << ": " << above.r << " " << above.g << " " << above.b;
        // The label: white glyph pixels across the plate's middle.
        int white = 0;
        const Vec3 a = cam->WorldToScreenPoint(t.TransformPoint({rect->localMin().x * 0.6f, 0, 0}));
        const Vec3 b = cam->WorldToScreenPoint(t.TransformPoint({rect->localMax().x * 0.6f, 0, 0}));
        for (int x = static_cast<int>(a.x); x < static_cast<int>(b.x); ++x) {
            const Color c = p.At(x, static_cast<int>(a.y));
            white += (c.r > 0.8f && c.g > 0.8f && c.b > 0.8f) ? 1 : 0;
        }
        EXPECT_GT(white, 3) << name << ": no label drawn on the plate";
    }
    // Without a saved game the Continue button is hidden: nothing is drawn there.
    GameObject* hidden = nullptr;
    for (Transform* c : engine().Find("NewGameButton")->transform().parent()->children())
        if (c->gameObject().name() == "ContinueButton") hidden = &c->gameObject();
    ASSERT_TRUE(hidden);
    ASSERT_TRUE(hidden->GetComponent<RectTransform>());
    EXPECT_FALSE(hidden->activeInHierarchy());
    const float left = hidden->GetComponent<RectTransform>()->localMin().x * 0.85f;
    EXPECT_TRUE(near(pixelAt(hidden->transform().TransformPoint({left, 0, 0})), bg));
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << ::testing::PrintToString(log.Messages(LogLevel::Error));
}

}  // namespace
