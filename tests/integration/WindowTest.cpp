// The game drawn in a real window: the program's window mode with its
// screenshot, and a moment of the bundled level whose picture shows a
// zombie where one stands in front of the camera. Without a display, each
// test runs itself again on a virtual one (xvfb-run, with Mesa's software
// OpenGL), and skips when xvfb-run is not installed.
#include "EngineFixture.h"
#include "RunProgram.h"

#include "enemies/Enemy.h"
#include "enemies/ZombieParts.h"
#include "engine/core/Transform.h"
#include "engine/data/Assets.h"
#include "engine/data/Resources.h"
#include "engine/gfx/DesktopInput.h"
#include "engine/gfx/Image.h"
#include "engine/gfx/SceneRenderer.h"
#include "engine/gfx/UiDrawList.h"
#include "engine/gfx/UiPass.h"
#include "engine/gfx/Window.h"
#include "engine/fx/LineRenderer.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/LODGroup.h"
#include "engine/render/Renderer.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneManager.h"
#include "engine/store/SavedSettings.h"
#include "engine/ui/RectTransform.h"
#include "engine/xr/DesktopInputBackend.h"
#include "engine/xr/Input.h"
#include "engine/xr/InputSystem.h"
#include "engine/xr/XRCameraRig.h"
#include "engine/xr/XRInput.h"
#include "engine/xr/ScriptedInputBackend.h"
#include "framework/Scoring.h"
#include <SDL.h>
#include <cstdlib>
#include <filesystem>
#include <set>

using namespace engine;

namespace {

enum class DisplayRun { Here, RanElsewhere, Skip };

// With a display the test runs here. Without one it runs this same test in
// a child process on a virtual display and reports how that went.
DisplayRun OnADisplay(std::string& note) {
    if (const char* d = std::getenv("DISPLAY"); d && *d) return DisplayRun::Here;
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) {
        note = "xvfb-run is not installed (scripts/setup.sh installs it), so there is no display to draw on";
        return DisplayRun::Skip;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // A random first display number keeps parallel tests from racing for one.
    const std::string cmd = "xvfb-run -a -n " + std::to_string(100 + std::rand() % 800) +
                            " -s '-screen 0 1280x720x24 -nolisten tcp' '" + self + "' --gtest_filter=" +
                            info->test_suite_name() + "." + info->name();
    const auto r = shamble_test::RunCommand(cmd);
    EXPECT_EQ(r.exitCode, 0) << cmd << "\n" << r.all;
    EXPECT_NE(r.all.find("[  PASSED  ] 1 test"), std::string::npos) << r.all;
    return DisplayRun::RanElsewhere;
}

#define SHAMBLE_ON_A_DISPLAY()                                 \
    do {                                                      \
        std::string note_;                                    \
        switch (OnADisplay(note_)) {                          \
            case DisplayRun::Here: break;                     \
            case DisplayRun::RanElsewhere: return;            \
            case DisplayRun::Skip: GTEST_SKIP() << note_;     \
        }                                                     \
    } while (0)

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
    const auto r = shamble_test::RunCommand(std::string("SHAMBLE_SETTINGS_DIR=$(mktemp -d) ") + SHAMBLE_BIN +
                                            " play --window --size 640x360 --input " SHAMBLE_ASSET_DIR
                                            "/input/NewGame.json --seconds 8 --screenshot " + shot);
    ASSERT_EQ(r.exitCode, 0) << r.all;
    EXPECT_EQ(shamble_test::LinesStarting(r, "summary: level Level01, outcome playing").size(), 1u) << r.all;
    const Picture p = Read(shot);
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 360);
    EXPECT_GT(p.ColourCount(), 8) << "the picture is blank or nearly so";
    std::filesystem::remove(shot);
}

TEST(WindowProgramTest, AScreenshotThatCannotBeWrittenIsAnErrorAfterTheRun) {
    SHAMBLE_ON_A_DISPLAY();
    const auto r = shamble_test::RunCommand(std::string("SHAMBLE_SETTINGS_DIR=$(mktemp -d) ") + SHAMBLE_BIN +
                                            " run MainMenu --window --size 320x200 --frames 3 --screenshot /nonexistent-dir/x.png");
    EXPECT_EQ(r.exitCode, 1) << r.all;
    EXPECT_NE(r.all.find("shamble: cannot write the screenshot: cannot write /nonexistent-dir/x.png"), std::string::npos) << r.all;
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

// The scene pass on a tiny scene built in code: one camera at the origin
// looking along +Z, and whatever a case puts in front of it; the centre
// pixel tells what was drawn there.
class WindowSceneTest : public shamble_test::EngineTest {
protected:
    void SetUp() override {
        std::string error;
        if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) return;  // SHAMBLE_ON_A_DISPLAY runs it elsewhere
        window = Window::Open({320, 200, false, "shamble scene test"}, error);
        ASSERT_TRUE(window) << error;
        GameObject* eye = Make("Eye");
        eye->SetTag("MainCamera");
        camera = eye->AddComponent<Camera>();
        camera->backgroundColor = Color{0, 0, 1, 1};
    }
    Color Centre(int dx = 0, int dy = 0) {
        Tick();
        window->DrawFrame(engine());
        std::vector<std::uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(window->ReadLastFrame(rgba, w, h));
        const std::size_t i = (static_cast<std::size_t>(h / 2 - dy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(w / 2 + dx)) * 4;
        return {rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, 1};
    }
    std::unique_ptr<Material> NewMaterial(const char* shader, Color c, int queue = -1) {
        auto m = std::make_unique<Material>(shader);
        m->SetColor(c);
        if (queue >= 0) m->SetRenderQueue(queue);
        return m;
    }
    MeshRenderer* Box(const char* name, Vec3 at, Material* m, Vec3 size = Vec3(1)) {
        GameObject* g = Make(name);
        g->transform().SetPosition(at);
        g->transform().SetLocalScale(size);
        g->AddComponent<MeshFilter>()->sharedMesh = Mesh::CreatePrimitive(PrimitiveType::Cube);
        auto* r = g->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(m);
        return r;
    }
    std::unique_ptr<Window> window;
    Camera* camera = nullptr;
};

bool Near(const Color& a, const Color& b, float eps = 0.06f) {
    return std::abs(a.r - b.r) < eps && std::abs(a.g - b.g) < eps && std::abs(a.b - b.b) < eps;
}

TEST_F(WindowSceneTest, MaterialsDissolveQueuesAndTheFadeDrawAsTheirDataSays) {
    SHAMBLE_ON_A_DISPLAY();
    const Color blue{0, 0, 1, 1};
    EXPECT_TRUE(Near(Centre(), blue)) << "an empty view is the camera's background";
    auto red = NewMaterial("Unlit/Color", Color{1, 0, 0, 1});
    MeshRenderer* box = Box("Box", {0, 0, 5}, red.get());
    EXPECT_TRUE(Near(Centre(), Color{1, 0, 0, 1})) << "an unlit colour is drawn as it is";
    auto lit = NewMaterial("Standard", Color{0, 1, 0, 1});
    box->SetSharedMaterial(lit.get());
    const Color shaded = Centre();
    EXPECT_TRUE(shaded.g > 0.2f && shaded.r < 0.05f && shaded.b < 0.05f) << "a lit colour keeps its hue: " << shaded.g;
    // The dissolve eats the surface as its amount grows; all of it at 1.
    auto dissolve = NewMaterial("Shamble/Dissolve", Color{1, 1, 0, 1});
    box->SetSharedMaterial(dissolve.get());
    dissolve->SetFloat("_DissolveAmount", 1.0f);
    EXPECT_TRUE(Near(Centre(), blue)) << "fully dissolved";
    int shown = 0;
    dissolve->SetFloat("_DissolveAmount", 0.5f);
    for (int dx = -20; dx <= 20; dx += 4) shown += Near(Centre(dx, 0), blue) ? 0 : 1;
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 11) << "half dissolved shows some of the surface, not all";
    box->SetSharedMaterial(red.get());
    // A transparent queue blends with what is behind it.
    auto glass = NewMaterial("Unlit/Transparent", Color{0, 1, 0, 0.5f});
    Box("Glass", {0, 0, 3}, glass.get(), Vec3(0.5f));
    const Color blended = Centre();
    EXPECT_TRUE(Near(blended, Color{0.5f, 0.5f, 0, 1}, 0.08f)) << blended.r << " " << blended.g << " " << blended.b;
    // The screen fade: an overlay quad right in front of the eye.
    auto fade = NewMaterial("XR/Unlit Transparent Color", Color{0, 0, 0, 1}, RenderQueue::Max);
    GameObject* quad = Make("Fade", &camera->gameObject());
    quad->AddComponent<MeshFilter>()->sharedMesh = Mesh::CreatePrimitive(PrimitiveType::Quad);
    quad->transform().SetLocalPosition({0, 0, 0.5f});
    quad->transform().SetLocalScale(Vec3(4));
    quad->AddComponent<MeshRenderer>()->SetSharedMaterial(fade.get());
    EXPECT_TRUE(Near(Centre(), Color{0, 0, 0, 1})) << "faded out";
    fade->SetColor(Color{0, 0, 0, 0});
    EXPECT_TRUE(Near(Centre(), blended)) << "faded in again";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WindowSceneTest, LevelsOfDetailCullingLinesParticlesAndStandInsAreDrawn) {
    SHAMBLE_ON_A_DISPLAY();
    auto green = NewMaterial("Unlit/Color", Color{0, 1, 0, 1});
    auto red = NewMaterial("Unlit/Color", Color{1, 0, 0, 1});
    // Two levels at one place: the one shown is the one drawn.
    GameObject* group = Make("Group");
    group->transform().SetPosition({0, 0, 6});
    MeshRenderer* near = Box("Near", {0, 0, 6}, green.get());
    MeshRenderer* far = Box("Far", {0, 0, 6}, red.get());
    near->transform().SetParent(&group->transform(), true);
    far->transform().SetParent(&group->transform(), true);
    auto* lod = group->AddComponent<LODGroup>();
    ASSERT_TRUE(lod->SetLODs({LOD{0.5f, {Ref<Renderer>(near)}}, LOD{0.01f, {Ref<Renderer>(far)}}}));
    lod->ForceLOD(1);
    EXPECT_TRUE(Near(Centre(), Color{1, 0, 0, 1})) << "forced to the far level";
    lod->ForceLOD(0);
    EXPECT_TRUE(Near(Centre(), Color{0, 1, 0, 1})) << "forced to the near level";
    // The camera's culling flag: what is out of view is left out, unless
    // culling is off.
    auto grey = NewMaterial("Unlit/Color", Color{0.5f, 0.5f, 0.5f, 1});
    Box("Behind", {0, 0, -6}, grey.get());
    Centre();
    const SceneRenderer::Stats culled = window->sceneRenderer().stats();
    EXPECT_EQ(culled.culled, 1);
    camera->useOcclusionCulling = false;
    Centre();
    EXPECT_EQ(window->sceneRenderer().stats().culled, 0);
    EXPECT_EQ(window->sceneRenderer().stats().drawn, culled.drawn + 1);
    camera->useOcclusionCulling = true;
    lod->gameObject().SetActive(false);
    // A line across the view, in its colours.
    GameObject* laser = Make("Laser");
    auto* line = laser->AddComponent<LineRenderer>();
    line->SetPositions(std::vector<Vec3>{{-2, 0, 4}, {2, 0, 4}});
    line->startWidth = line->endWidth = 0.2f;
    line->startColor = line->endColor = Color{1, 0, 1, 1};
    EXPECT_TRUE(Near(Centre(), Color{1, 0, 1, 1})) << "the line";
    laser->SetActive(false);
    // Particles face the camera.
    GameObject* sparks = Make("Sparks");
    auto* ps = sparks->AddComponent<ParticleSystem>();
    ps->main.playOnAwake = false;
    ps->emission.enabled = false;
    EmitParams at;
    at.position = Vec3{0, 0, 4};
    at.velocity = Vec3{0};
    at.startColor = Color{1, 1, 0, 1};
    at.startSize = 1.0f;
    at.startLifetime = 100.0f;
    ps->Emit(at, 1);
    EXPECT_TRUE(Near(Centre(), Color{1, 1, 0, 1})) << "the particle";
    sparks->SetActive(false);
    // An object with a solid collider and no mesh is drawn from it; a
    // trigger is not.
    GameObject* zombie = Make("NoModel");
    zombie->SetLayer(9);
    zombie->transform().SetPosition({0, 0, 5});
    zombie->AddComponent<SphereCollider>();
    EXPECT_TRUE(SameHue(Centre(), SceneRenderer::StandInColor(9)));
    EXPECT_EQ(window->sceneRenderer().stats().standIns, 1);
    zombie->GetComponent<SphereCollider>()->SetTrigger(true);
    EXPECT_TRUE(Near(Centre(), Color{0, 0, 1, 1})) << "a trigger has nothing to show";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// The window's mouse and keys as a person at a desk uses them, through SDL's
// own event queue.
class WindowInputTest : public shamble_test::EngineTest {
protected:
    void Push(Uint32 type, int x, int y, Uint8 button = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = button;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_PushEvent(&e);
    }
    void Key(SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = code;
        SDL_PushEvent(&e);
    }
};

TEST_F(WindowInputTest, TheMouseAimsTheHandControllerThroughWhatItPointsAtAndItsButtonsAreTheControllers) {
    SHAMBLE_ON_A_DISPLAY();
    std::string error;
    auto window = Window::Open({640, 360, false, "shamble input test"}, error);
    ASSERT_TRUE(window) << error;
    auto* backend = InputSystem::Get().AddBackend(std::make_unique<DesktopInputBackend>());
    DesktopInput input(*window, *backend, true);
    window->AddEventListener(&input);
    GameObject* rigObject = Make("Rig");
    rigObject->transform().SetPosition({1, 1.6f, -2});
    rigObject->transform().SetEulerAngles({0, 20, 0});
    auto* rig = rigObject->AddComponent<XRCameraRig>();
    // The hand is held low and to the right of the eye, so its ray must be
    // turned for the parallax to meet the mouse's.
    rig->rightHandAnchor->SetLocalPosition({0.3f, -0.5f, 0.2f});
    GameObject* target = Make("Target");
    target->transform().SetPosition({3, 1, 8});
    target->AddComponent<BoxCollider>()->SetSize({0.4f, 0.4f, 0.4f});
    Tick();
    // The display's own pointer enters the new window first; those events go
    // before the test's.
    for (int i = 0; i < 10; ++i) {
        window->PumpEvents();
        SDL_Delay(10);
    }

    struct Case {
        const char* what;
        Vec3 point;
    } cases[] = {{"the target's centre", {3, 1, 8}}, {"a point on the floor far off", {-4, 0, 30}}};
    for (const Case& c : cases) {
        const Vec3 s = Camera::main()->WorldToScreenPoint(c.point);
        const int x = static_cast<int>(std::lround(s.x)), y = static_cast<int>(std::lround(Screen::height() - s.y));
        Push(SDL_MOUSEMOTION, x, y);
        window->PumpEvents();
        input.BeforeTick();
        Tick();
        EXPECT_NEAR(Input::mousePosition().x, static_cast<float>(x), 0.01f) << c.what;
        EXPECT_NEAR(Input::mousePosition().y, static_cast<float>(Screen::height() - y), 0.01f) << c.what;
        EXPECT_EQ(XRInput::GetActiveController(), XRController::RTrackedRemote);
        // The aim point: the collider's face for the target, 50 m along the
        // mouse ray for empty space; the hand's ray passes through it.
        Vec3 aim;
        ASSERT_TRUE(input.AimPoint(aim));
        const Transform& hand = *rig->rightHandAnchor;
        const Vec3 to = aim - hand.position();
        const Vec3 off = to - hand.forward() * glm::dot(to, hand.forward());
        EXPECT_LT(glm::length(off), 0.01f) << c.what;
        EXPECT_GT(glm::dot(to, hand.forward()), 0) << c.what;
        Ray ray;
        ASSERT_TRUE(Input::MouseRay(ray));
        const Vec3 toPoint = c.point - ray.origin;
        // Within the half pixel the mouse is rounded to.
        EXPECT_LT(glm::length(toPoint - ray.direction * glm::dot(toPoint, ray.direction)), 0.003f * glm::length(toPoint))
            << c.what;
    }
    RaycastHit hit;
    const Vec3 s = Camera::main()->WorldToScreenPoint({3, 1, 8});
    const int x = static_cast<int>(std::lround(s.x)), y = static_cast<int>(std::lround(Screen::height() - s.y));
    Push(SDL_MOUSEMOTION, x, y);
    window->PumpEvents();
    input.BeforeTick();
    Tick();
    EXPECT_TRUE(Physics::Raycast(rig->rightHandAnchor->position(), rig->rightHandAnchor->forward(), hit, 100));
    EXPECT_EQ(hit.collider() ? &hit.collider()->gameObject() : nullptr, target) << "the controller's ray hits what the mouse is on";

    // Buttons and keys: the left button is the trigger, the right one and
    // Space the touchpad click, Escape the back button; keys read as keys.
    struct Press {
        const char* what;
        std::function<void(bool)> push;
        XRButton button;
        std::function<bool()> desktop;
    } presses[] = {
        {"left button", [&](bool d) { Push(d ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, x, y, SDL_BUTTON_LEFT); },
         XRButton::IndexTrigger, [] { return Input::GetMouseButton(0) && Input::GetButton("Fire1"); }},
        {"right button", [&](bool d) { Push(d ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, x, y, SDL_BUTTON_RIGHT); },
         XRButton::Touchpad, [] { return Input::GetMouseButton(1); }},
        {"Space", [&](bool d) { Key(SDL_SCANCODE_SPACE, d); }, XRButton::Touchpad, [] { return Input::GetKey(KeyCode::Space); }},
        {"Escape", [&](bool d) { Key(SDL_SCANCODE_ESCAPE, d); }, XRButton::Back, [] { return Input::GetKey(KeyCode::Escape); }},
    };
    for (const Press& p : presses) {
        p.push(true);
        window->PumpEvents();
        input.BeforeTick();
        Tick();
        EXPECT_TRUE(XRInput::GetDown(p.button)) << p.what;
        EXPECT_TRUE(XRInput::Get(p.button)) << p.what;
        EXPECT_TRUE(p.desktop()) << p.what;
        p.push(false);
        window->PumpEvents();
        input.BeforeTick();
        Tick();
        EXPECT_TRUE(XRInput::GetUp(p.button)) << p.what;
        EXPECT_FALSE(XRInput::Get(p.button)) << p.what;
    }
    // WASD by their place on the keyboard, as the fly camera reads them.
    Key(SDL_SCANCODE_W, true);
    Key(SDL_SCANCODE_A, true);
    window->PumpEvents();
    input.BeforeTick();
    Tick();
    EXPECT_EQ(Input::GetAxis("Vertical"), 1.0f);
    EXPECT_EQ(Input::GetAxis("Horizontal"), -1.0f);
    // Mouse movement feeds the mouse axes.
    Push(SDL_MOUSEMOTION, x + 10, y);
    window->PumpEvents();
    input.BeforeTick();
    Tick();
    EXPECT_GT(Input::GetAxis("Mouse X"), 0.0f);
    window->RemoveEventListener(&input);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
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
