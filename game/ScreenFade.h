/*
 * Holds two separate darkness levels, one moved by fades and SetFadeLevel, the other by SetUIFade;
 * the view shows the darker one. The component owns the material, while the renderer and mesh
 * filter are reached through references that may be empty.
 */
#pragma once
// Darkens the view with a coloured quad right in front of the head camera.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Types.h"
#include "engine/routines/Routine.h"
#include <memory>

namespace engine {
class Material;
class MeshRenderer;
class MeshFilter;
}  // namespace engine

class ScreenFade : public engine::Component {
public:
    float fadeTime = 2.0f;
    engine::Color fadeColor{0.01f, 0.01f, 0.01f, 1.0f};
    bool fadeOnStart = true;
    int renderQueue = 5000;
    bool ignoreTimeScale = false;

    void FadeToAlpha(float fromAlpha, float toAlpha);
    // These shortcuts set the starting level themselves, so the view jumps to it whatever was
    // shown before.
    void ZeroToAlpha(float toAlpha) { FadeToAlpha(0, toAlpha); }
    void AlphaToZero(float fromAlpha) { FadeToAlpha(fromAlpha, 0); }
    void OnLevelFinishedLoading(int) { FadeToAlpha(1, 0); }
    void SetFadeLevel(float level);
    void SetUIFade(float level);

    // The fade level alone; shownAlpha also counts the UI level.
    float currentAlpha() const { return currentAlpha_; }
    float shownAlpha() const;
    bool isFading() const { return isFading_; }
    engine::Material* fadeMaterial() const { return fadeMaterial_.get(); }
    engine::MeshRenderer* fadeRenderer() const { return fadeRenderer_.Get(); }

protected:
    void OnCreate() override;
    void OnActivate() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine Fade(float from, float to);
    void SetMaterialAlpha();

    // Kept apart so that a finished fade cannot clear a darkness the UI asked for.
    float uiFadeAlpha = 0;
    float currentAlpha_ = 0;
    bool isFading_ = false;
    engine::Ref<engine::MeshRenderer> fadeRenderer_;
    engine::Ref<engine::MeshFilter> fadeMesh_;
    std::unique_ptr<engine::Material> fadeMaterial_;
};
