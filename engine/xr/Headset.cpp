/*
 * Checks and stores the headset settings that callers ask for. A performance level out of range is
 * moved to the nearest end and kept, while a bad foveation level or eye-texture scale is refused
 * and the previous value stays.
 */
#include "engine/xr/Headset.h"

#include "engine/core/Log.h"
#include <algorithm>
#include <cmath>

namespace engine {

const char* ToString(FoveationLevel level) {
    switch (level) {
        case FoveationLevel::Off: return "Off";
        case FoveationLevel::Low: return "Low";
        case FoveationLevel::Medium: return "Medium";
        case FoveationLevel::High: return "High";
    }
    return "?";
}

namespace {
// Returns the level to store: 5 becomes 3 and -1 becomes 0, with a warning in both cases.
int ClampLevel(const char* what, int level) {
    const int c = std::clamp(level, 0, Headset::kMaxPerformanceLevel);
    if (c != level) Log::Warning("Headset {} level {} is outside 0 to {}; using {}", what, level, Headset::kMaxPerformanceLevel, c);
    return c;
}
}  // namespace

void Headset::SetCpuLevel(int level) { cpuLevel_ = ClampLevel("CPU", level); }
void Headset::SetGpuLevel(int level) { gpuLevel_ = ClampLevel("GPU", level); }

void Headset::SetFoveationLevel(FoveationLevel level) {
    const int v = static_cast<int>(level);
    if (v < 0 || v > 3) {
        Log::Error("Foveation level {} is not one of off, low, medium, high (0 to 3)", v);
        return;
    }
    foveation_ = level;
}

void Headset::SetEyeTextureScale(float scale) {
    // The finite test is needed because NaN would pass both comparisons.
    if (!std::isfinite(scale) || scale <= 0 || scale > 2) {
        Log::Error("Eye texture scale {} is outside (0, 2]", scale);
        return;
    }
    eyeTextureScale_ = scale;
}

}  // namespace engine
