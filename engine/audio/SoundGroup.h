#pragma once
// Sound data. A clip is named audio with a length; a sound group is a named
// set of variations (one is picked per play) with a volume and a bus. Groups
// are declared in the settings asset "SoundGroups" (a SoundBank).
#include <string>
#include <vector>

namespace engine {

struct AudioClip {
    std::string name;
    float length = 0;  // seconds at pitch 1
};

struct SoundVariation {
    std::string clip;
    float length = 0;
};

struct SoundGroup {
    std::string name;
    std::vector<SoundVariation> variations;
    float volume = 1;
    std::string bus;  // "bgm", "game", "ui"..., or empty for none
};

struct SoundBank {
    static constexpr const char* RES = "SoundGroups";
    std::vector<SoundGroup> groups;
};

}  // namespace engine
