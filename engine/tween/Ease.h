#pragma once
// Easing curves of the tweens. Every tween uses kDefaultEase unless told
// otherwise: OutQuad, fast at first and settling softly on the end value.
namespace engine {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic };

inline constexpr Ease kDefaultEase = Ease::OutQuad;

// Maps linear progress t in [0, 1] to eased progress; 0 and 1 map to themselves.
float Evaluate(Ease ease, float t);

}  // namespace engine
