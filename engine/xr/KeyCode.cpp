/*
 * Converts between keys and their names, using a name table expanded from the same list as the
 * enum so that its indexes match the key values.
 */
#include "engine/xr/KeyCode.h"

namespace engine {

namespace {
const char* const kNames[] = {
#define SHAMBLE_KEY_NAME(k) #k,
    SHAMBLE_KEYCODES(SHAMBLE_KEY_NAME)
#undef SHAMBLE_KEY_NAME
};
}  // namespace

const char* KeyName(KeyCode key) {
    const int i = static_cast<int>(key);
    return i >= 0 && i < kKeyCodeCount ? kNames[i] : "?";
}

bool ParseKeyCode(std::string_view name, KeyCode& out) {
    if (name == "`") {
        out = KeyCode::BackQuote;
        return true;
    }
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') {
        out = static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (name[0] - '0'));
        return true;
    }
    // Starts at 1, so "None" is not accepted, and `out` stays untouched when nothing matches.
    for (int i = 1; i < kKeyCodeCount; ++i)
        if (name == kNames[i]) {
            out = static_cast<KeyCode>(i);
            return true;
        }
    return false;
}

}  // namespace engine
