#pragma once
// The headset's settings as the set-up components change them: CPU and GPU
// performance levels, the fixed foveated rendering level and the eye-texture
// resolution scale. Headless they are kept and reported; the window app (or
// a device backend) applies them. Per engine.
#include "engine/core/Engine.h"
#include <string_view>

namespace engine {

enum class FoveationLevel { Off = 0, Low = 1, Medium = 2, High = 3 };

const char* ToString(FoveationLevel level);

class Headset : public EngineService {
public:
    // The unlit, transparent, colour-only shader that screen fades draw with.
    static constexpr std::string_view kScreenFadeShader = "XR/Unlit Transparent Color";
    static constexpr int kMaxPerformanceLevel = 3;

    explicit Headset(Engine&) {}
    static Headset& Get() { return Engine::Get().Service<Headset>(); }

    // 0 to 3; other values are clamped with a warning.
    int cpuLevel() const { return cpuLevel_; }
    int gpuLevel() const { return gpuLevel_; }
    void SetCpuLevel(int level);
    void SetGpuLevel(int level);

    FoveationLevel foveationLevel() const { return foveation_; }
    // Levels outside Off..High are refused with an error.
    void SetFoveationLevel(FoveationLevel level);

    // Render scale of the eye textures, in (0, 2]; others are refused with an error.
    float eyeTextureScale() const { return eyeTextureScale_; }
    void SetEyeTextureScale(float scale);

private:
    int cpuLevel_ = 2;
    int gpuLevel_ = 2;
    FoveationLevel foveation_ = FoveationLevel::Off;
    float eyeTextureScale_ = 1.0f;
};

}  // namespace engine
