#pragma once
// Small helpers kept for tools and later features; the game itself does not
// call them.
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Types.h"
#include <iterator>
#include <string>
#include <vector>

namespace engine {
class Text;
}

class Util {
public:
    // Writes the label only when the text differs, so an unchanged value
    // costs no string copy. A missing label is skipped.
    static void SetText(engine::Text* text, const std::string& value);
    // Eases `tweener` toward `actual`: a framerate-scaled blend plus a
    // constant step, never overshooting.
    static float SmoothValue(float actual, float tweener, float constspeed = 1);
    // Mouse acceleration curve, capped at value x maxratio; keeps the sign.
    static float MouseAccelerate(float value, float maxratio);
    // A random horizontal offset whose length lies in [minradius, maxradius].
    // The position is not added: callers add the offset themselves.
    static engine::Vec3 RandomAreaNearPosition(const engine::Vec3& pos, float minradius, float maxradius);

    // A value of the map picked with a uniform random index. An empty map
    // has no value: that is logged and a default value returned.
    template <class Map>
    static typename Map::mapped_type GetDictRandomValue(const Map& dict) {
        if (dict.empty()) {
            engine::Log::Error("GetDictRandomValue: the dictionary is empty");
            return typename Map::mapped_type{};
        }
        auto it = dict.begin();
        std::advance(it, engine::Random::Range(0, static_cast<int>(dict.size())));
        return it->second;
    }

    // Reads an option text "a1,a2,a3,a4,Xn" (X a letter a to e, either case):
    // nine amounts (the four, then n at the letter's place among a..e and 0
    // at the others). List `idx` of optionamounts becomes those amounts that
    // parse as integers; qty and objname receive the last positive amount and
    // its reward name ("reward_coin", "reward_dia", "reward_grenade",
    // "reward_med", "reward_pas1" to "reward_pas5"), or 0 and "" when none
    // is positive. A text with fewer than five parts or an index outside the
    // list is logged and changes nothing.
    static void ParseOptionAmount(const std::string& opt, int idx, std::vector<std::vector<int>>& optionamounts,
                                  int& qty, std::string& objname);
};
