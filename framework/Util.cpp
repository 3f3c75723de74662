/*
 * Stateless helpers for labels, number easing, mouse input, random offsets and option texts. The
 * option parser splits its text at commas, lays the pieces out as nine amounts and converts each
 * through ParseInt, which trims first. Its results go out through the caller's references.
 */
#include "framework/Util.h"

#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/ui/Text.h"
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

void Util::SetText(engine::Text* text, const std::string& value) {
    if (text && text->text != value) text->SetText(value);
}

float Util::SmoothValue(float actual, float tweener, float constspeed) {
    const float dt = engine::Time::deltaTime();
    // The share is capped at 1, so a frame longer than a third of a second lands on the goal
    // instead of passing it. From 0 toward 10 with dt 0.1 and constspeed 1, the blend gives 3 and
    // the step makes it 3.1.
    const float a = tweener + (actual - tweener) * std::min(3.0f * dt, 1.0f);
    const float step = dt * constspeed;
    if (actual > tweener) return std::min(a + step, actual);
    return std::max(a - step, actual);
}

float Util::MouseAccelerate(float value, float maxratio) {
    const float v = std::fabs(value);
    // The gain is (v + 16) / 16.2: exactly 1 at 0.2 and rising with v. At 2 the curve gives about
    // 2.22, which a maxratio of 1.1 cuts to 2.2.
    const float curve = static_cast<float>(static_cast<double>(v) * (1.0 / 16.2) * (static_cast<double>(v) + 16.0));
    const float r = std::min(v * maxratio, curve);
    return value < 0 ? -r : r;
}

engine::Vec3 Util::RandomAreaNearPosition(const engine::Vec3& /*pos*/, float minradius, float maxradius) {
    const float length = engine::Random::Range(minradius, maxradius);
    const float x = engine::Random::Range(-1.0f, 1.0f);
    const float z = engine::Random::Range(-1.0f, 1.0f);
    // Normalizing keeps only the direction of the x/z pair, so length alone sets the distance.
    return length * engine::math::Normalized(engine::Vec3{x, 0, z});
}

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool ParseInt(std::string_view s, int& out) {
    s = Trim(s);
    // from_chars does not accept a leading plus sign.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text must be consumed: "12x" fails, as does a number too large for int.
    return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

void Util::ParseOptionAmount(const std::string& opt, int idx, std::vector<std::vector<int>>& optionamounts,
                             int& qty, std::string& objname) {
    static constexpr std::array<const char*, 9> kNames = {"reward_coin", "reward_dia",  "reward_grenade",
                                                          "reward_med",  "reward_pas1", "reward_pas2",
                                                          "reward_pas3", "reward_pas4", "reward_pas5"};
    // Cleared ahead of the checks, so a rejected text still leaves 0 and an empty name, with the
    // lists untouched.
    qty = 0;
    objname.clear();

    // These views point into opt, so nothing is copied while splitting.
    std::vector<std::string_view> parts;
    std::string_view rest(opt);
    for (;;) {
        const auto comma = rest.find(',');
        parts.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (parts.size() < 5) {
        engine::Log::Error("ParseOptionAmount: \"{}\" has {} parts, at least 5 expected", opt, parts.size());
        return;
    }
    if (idx < 0 || idx >= static_cast<int>(optionamounts.size())) {
        engine::Log::Error("ParseOptionAmount: list index {} is outside the {} option lists", idx,
                           optionamounts.size());
        return;
    }

    // The four amounts, then one slot per letter a..e.
    std::array<std::string_view, 9> amounts;
    for (int i = 0; i < 4; ++i) amounts[i] = parts[i];
    const std::string_view fifth = Trim(parts[4]);
    // "B7" gives letter 1, so 7 lands in amounts[5], named reward_pas2. An empty part or another
    // first character matches no slot, leaving all five at 0.
    const int letter = fifth.empty() ? -1 : std::tolower(static_cast<unsigned char>(fifth.front())) - 'a';
    for (int i = 0; i < 5; ++i) amounts[4 + i] = i == letter ? fifth.substr(1) : std::string_view("0");

    std::vector<int> parsed;
    parsed.reserve(amounts.size());
    for (std::size_t i = 0; i < amounts.size(); ++i) {
        int value = 0;
        if (!ParseInt(amounts[i], value)) continue;
        parsed.push_back(value);
        if (value > 0) {
            qty = value;
            // Indexed by i rather than by the position in parsed, because a skipped amount
            // shortens that list.
            objname = kNames[i];
        }
    }
    optionamounts[idx] = std::move(parsed);
}
