/*
 * A quad with its own material is built in OnCreate and tinted by one alpha, the larger of the
 * fade level and the UI level. Timed fades and the direct setters all change one of these levels
 * and then call SetMaterialAlpha, which pushes the result to the material and turns the renderer
 * on or off.
 */
#include "game/ScreenFade.h"

#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/data/Registration.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/xr/Headset.h"
#include <algorithm>

using namespace engine;

void ScreenFade::OnCreate() {
    fadeMaterial_ = std::make_unique<Material>(Headset::kScreenFadeShader, "ScreenFade");
    fadeMesh_ = gameObject().AddComponent<MeshFilter>();
    fadeRenderer_ = gameObject().AddComponent<MeshRenderer>();
    auto mesh = std::make_shared<Mesh>();
    // The quad reaches 2 units each way at distance 1, so from the origin it covers about 63
    // degrees to each side.
    mesh->SetVertices({{-2, -2, 1}, {2, -2, 1}, {-2, 2, 1}, {2, 2, 1}});
    mesh->SetTriangles({0, 2, 1, 2, 3, 1});
    mesh->SetNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    mesh->SetUVs({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    fadeMesh_->sharedMesh = std::move(mesh);
    currentAlpha_ = 0;
    SetMaterialAlpha();
}

void ScreenFade::OnActivate() {
    // With fadeOnStart set the level is left alone here, and Start runs the fade from 1 to 0.
    if (!fadeOnStart) {
        currentAlpha_ = 0;
        SetMaterialAlpha();
    }
}

void ScreenFade::Start() {
    if (fadeOnStart) FadeToAlpha(1, 0);
}

void ScreenFade::OnDestroy() {
    if (MeshRenderer* r = fadeRenderer_.Get()) {
        // The renderer was given a plain pointer to the material, so it must let go before the
        // reset below frees it.
        r->SetSharedMaterial(nullptr);
        Engine::Destroy(r);
    }
    if (MeshFilter* f = fadeMesh_.Get()) Engine::Destroy(f);
    fadeMaterial_.reset();
}

float ScreenFade::shownAlpha() const { return std::max(currentAlpha_, uiFadeAlpha); }

void ScreenFade::SetMaterialAlpha() {
    float a = shownAlpha();
    // True for any visible darkness, even a level that is holding still.
    isFading_ = a > 0;
    if (!fadeMaterial_) return;
    fadeMaterial_->SetColor(Color(fadeColor.r, fadeColor.g, fadeColor.b, a));
    fadeMaterial_->SetRenderQueue(renderQueue);
    if (MeshRenderer* r = fadeRenderer_.Get()) {
        r->SetSharedMaterial(fadeMaterial_.get());
        // At alpha 0 the quad is not drawn at all.
        r->SetEnabled(isFading_);
    }
}

void ScreenFade::FadeToAlpha(float fromAlpha, float toAlpha) { StartRoutine(this, Fade(fromAlpha, toAlpha)); }

void ScreenFade::SetFadeLevel(float level) {
    currentAlpha_ = level;
    SetMaterialAlpha();
}

void ScreenFade::SetUIFade(float level) {
    uiFadeAlpha = math::Clamp01(level);
    SetMaterialAlpha();
}

engine::Routine ScreenFade::Fade(float from, float to) {
    float elapsed = 0;
    while (elapsed < fadeTime) {
        // With scaled time a fade stands still while the time scale is 0; ignoreTimeScale lets it
        // run on.
        elapsed += ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime();
        // With a fadeTime of 2, a fade from 1 to 0 stands at 0.75 after half a second. The clamp
        // makes the last step land exactly on the target when a frame overshoots.
        currentAlpha_ = from + (to - from) * math::Clamp01(elapsed / fadeTime);
        SetMaterialAlpha();
        co_await EndOfFrame();
    }
}

SHAMBLE_COMPONENT(ScreenFade) {
    SHAMBLE_FIELD(fadeTime);
    SHAMBLE_FIELD(fadeColor);
    SHAMBLE_FIELD(fadeOnStart);
    SHAMBLE_FIELD(renderQueue);
    SHAMBLE_FIELD(ignoreTimeScale);
    SHAMBLE_METHOD(ZeroToAlpha);
    SHAMBLE_METHOD(AlphaToZero);
    SHAMBLE_METHOD(SetFadeLevel);
    SHAMBLE_METHOD(SetUIFade);
    SHAMBLE_METHOD(OnLevelFinishedLoading);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterGameScreenFadeTypes(engine::TypeRegistry& types) {
    types.Register<ScreenFade>();
}
// registered types (convert_registration.py): end
