/*
 * Draws a developer panel into the engine's window and keeps the small amount of state that its
 * widgets change. Open brings up the Dear ImGui context, then the SDL backend, then the OpenGL
 * one, and the destructor takes them down in reverse. Frame times come in through RecordFrame, go
 * into a fixed ring of samples and are read back by the statistics and by Draw. Input goes the
 * other way: OnEvent feeds the widgets, Draw turns their use into the pause and step flags, and
 * WindowFrontend reads those flags before each tick.
 */
#include "app/DevOverlay.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/gfx/Window.h"
#include "engine/pool/Pool.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/UIElement.h"
#include "enemies/ZombieController.h"
#include <SDL.h>
#include <epoxy/gl.h>
#include <algorithm>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

namespace shamble_app {

std::unique_ptr<DevOverlay> DevOverlay::Open(engine::Window& window, std::string& error) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini left in the working folder
    ImGui::StyleColorsDark();
    if (!ImGui_ImplSDL2_InitForOpenGL(window.sdlWindow(), window.glContext())) {
        ImGui::DestroyContext();
        error = "the developer overlay cannot start on this window";
        return nullptr;
    }
    // The SDL backend is already running here, so a failure has to shut it down before the context
    // goes. No DevOverlay exists yet, so its destructor would not do this.
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        error = "the developer overlay cannot start on this OpenGL context";
        return nullptr;
    }
    std::unique_ptr<DevOverlay> o(new DevOverlay());
    o->window_ = &window;
    o->lines_.reserve(32);
    return o;
}

DevOverlay::~DevOverlay() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

bool DevOverlay::OnEvent(const SDL_Event& event) {
    // Tested before the shown_ check, because F1 must also work while the panel is hidden. Key
    // repeats are skipped, otherwise holding F1 would flip the panel on and off.
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F1 && !event.key.repeat) {
        shown_ = !shown_;
        return true;
    }
    if (!shown_) return false;
    ImGui_ImplSDL2_ProcessEvent(&event);
    const ImGuiIO& io = ImGui::GetIO();
    // Dear ImGui has seen the event by now; the result only decides whether later listeners get it
    // too. Mouse motion falls to the default and is passed on even over the panel.
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        return io.WantCaptureMouse;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
        return io.WantCaptureKeyboard;
    default:
        return false;
    }
}

// Overwrites the oldest sample once the ring is full. After 240 calls next_ is back at 0 and
// frameCount_ stays at 240, so call 241 replaces the first sample.
void DevOverlay::RecordFrame(double ms) {
    frames_[next_] = float(ms);
    next_ = (next_ + 1) % kFrames;
    frameCount_ = std::min(frameCount_ + 1, kFrames);
}

double DevOverlay::meanMs() const {
    if (frameCount_ == 0) return 0;
    double sum = 0;
    // Until the ring is full the samples fill slots 0 to frameCount_ - 1, and afterwards every
    // slot, so this range holds only real samples. Their order does not matter for a sum.
    for (int i = 0; i < frameCount_; ++i) sum += frames_[i];
    return sum / frameCount_;
}

double DevOverlay::slowestMs() const {
    float worst = 0;
    for (int i = 0; i < frameCount_; ++i) worst = std::max(worst, frames_[i]);
    return worst;
}

// Reads and clears the request together, so one press of the button lets one tick through.
bool DevOverlay::TakeStep() {
    const bool s = step_;
    step_ = false;
    return s;
}

void DevOverlay::Draw(engine::Engine& engine, const engine::FrameView&) {
    if (!shown_) return;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();

    ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(360, 0), ImGuiCond_FirstUseEver);
    ImGui::Begin("shamble (F1)");
    // next_ is the slot to be written next, so the newest sample is one before it. Adding kFrames
    // first keeps the index from going negative: with next_ at 0 it gives 239.
    ImGui::Text("frame %.2f ms, mean %.2f ms, slowest %.2f ms", frameCount_ ? frames_[(next_ + kFrames - 1) % kFrames] : 0.0f,
                meanMs(), slowestMs());
    // Oldest first, so the plot scrolls left.
    ImGui::PlotLines("##frames", frames_.data(), frameCount_, frameCount_ == kFrames ? next_ : 0, nullptr, 0.0f, 22.2f,
                     ImVec2(0, 50));
    ImGui::Text("budget 11.1 ms (90 Hz)");

    int zombies = 0;
    engine.ForEachObject([&](engine::GameObject* go) { zombies += go->GetComponent<ZombieController>() ? 1 : 0; },
                         false);
    ImGui::Text("live zombies: %d", zombies);

    if (ImGui::CollapsingHeader("pools", ImGuiTreeNodeFlags_DefaultOpen))
        for (engine::Pool* pool : engine.FindAll<engine::Pool>()) {
            int instances = 0;
            for (const engine::PoolTemplate& t : pool->templates) instances += pool->InstanceCount(t.prefab);
            ImGui::Text("%s: %d out of %d", pool->name().c_str(), pool->spawnedCount(), instances);
        }

    engine::Scene* active = engine::SceneManager::GetActiveScene();
    ImGui::Text("active scene: %s", active ? active->name().c_str() : "(none)");
    if (ImGui::CollapsingHeader("shown UI elements", ImGuiTreeNodeFlags_DefaultOpen))
        for (engine::UIElement* e : engine.FindAll<engine::UIElement>())
            if (e->IsVisible()) ImGui::BulletText("%s / %s", e->category.c_str(), e->elementName.c_str());

    float scale = engine::Time::timeScale();
    if (ImGui::SliderFloat("time scale", &scale, 0.0f, 2.0f, "%.2f")) engine::Time::SetTimeScale(scale);
    ImGui::Checkbox("pause", &paused_);
    ImGui::SameLine();
    // The step button can be pressed only while paused, since TakeStep is consulted only in the
    // pause loop.
    ImGui::BeginDisabled(!paused_);
    if (ImGui::Button("step one frame")) step_ = true;
    ImGui::EndDisabled();
    ImGui::End();

    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // Dear ImGui's renderer leaves its own state; give the passes theirs back.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
}

}  // namespace shamble_app
