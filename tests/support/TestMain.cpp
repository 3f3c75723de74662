// main of every test program: registers the types of the modules the program
// links (CMake defines SHAMBLE_LINKS_<target> for each), in the same order as
// the shamble program, then runs the tests.
#include "TypeSetup.h"
#include "engine/data/Registration.h"
#if defined(SHAMBLE_LINKS_engine_physics)
#include "engine/physics/PhysicsTypes.h"
#endif
#if defined(SHAMBLE_LINKS_engine_nav)
#include "engine/nav/NavTypes.h"
#endif
#if defined(SHAMBLE_LINKS_engine_anim)
#include "engine/anim/AnimTypes.h"
#endif
#if defined(SHAMBLE_LINKS_engine_fx)
#include "engine/fx/FxTypes.h"
#endif
#if defined(SHAMBLE_LINKS_engine_render)
#include "engine/render/RenderTypes.h"
#endif
#if defined(SHAMBLE_LINKS_engine_audio)
#include "engine/audio/AudioTypes.h"
#endif
#if defined(SHAMBLE_LINKS_engine_ui)
#include "engine/ui/UiTypes.h"
#endif
#if defined(SHAMBLE_LINKS_engine_pool)
#include "engine/pool/PoolTypes.h"
#endif
#if defined(SHAMBLE_LINKS_engine_path)
#include "engine/path/PathTypes.h"
#endif
#if defined(SHAMBLE_LINKS_engine_xr)
#include "engine/xr/XrTypes.h"
#endif
#if defined(SHAMBLE_LINKS_framework)
#include "framework/FrameworkTypes.h"
#endif
#if defined(SHAMBLE_LINKS_combat)
#include "combat/CombatTypes.h"
#endif
#if defined(SHAMBLE_LINKS_enemies)
#include "enemies/EnemiesTypes.h"
#endif
#if defined(SHAMBLE_LINKS_game)
#include "game/GameTypes.h"
#endif
#if defined(SHAMBLE_LINKS_devtools)
#include "devtools/DevtoolsTypes.h"
#endif
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace shamble_test {

std::vector<TypeRegisterFn>& TestTypeFunctions() {
    static std::vector<TypeRegisterFn> fns;
    return fns;
}

void RegisterTypes([[maybe_unused]] engine::TypeRegistry& types) {
#if defined(SHAMBLE_LINKS_engine_physics)
    engine::RegisterPhysicsTypes(types);
#endif
#if defined(SHAMBLE_LINKS_engine_nav)
    engine::RegisterNavTypes(types);
#endif
#if defined(SHAMBLE_LINKS_engine_anim)
    engine::RegisterAnimTypes(types);
#endif
#if defined(SHAMBLE_LINKS_engine_fx)
    engine::RegisterFxTypes(types);
#endif
#if defined(SHAMBLE_LINKS_engine_render)
    engine::RegisterRenderTypes(types);
#endif
#if defined(SHAMBLE_LINKS_engine_audio)
    engine::RegisterAudioTypes(types);
#endif
#if defined(SHAMBLE_LINKS_engine_ui)
    engine::RegisterUiTypes(types);
#endif
#if defined(SHAMBLE_LINKS_engine_pool)
    engine::RegisterPoolTypes(types);
#endif
#if defined(SHAMBLE_LINKS_engine_path)
    engine::RegisterPathTypes(types);
#endif
#if defined(SHAMBLE_LINKS_engine_xr)
    engine::RegisterXrTypes(types);
#endif
#if defined(SHAMBLE_LINKS_framework)
    RegisterFrameworkTypes(types);
#endif
#if defined(SHAMBLE_LINKS_combat)
    RegisterCombatTypes(types);
#endif
#if defined(SHAMBLE_LINKS_enemies)
    RegisterEnemiesTypes(types);
#endif
#if defined(SHAMBLE_LINKS_game)
    RegisterGameTypes(types);
#endif
#if defined(SHAMBLE_LINKS_devtools)
    RegisterDevtoolsTypes(types);
#endif
    for (TypeRegisterFn fn : TestTypeFunctions()) fn(types);
}

}  // namespace shamble_test

// ctest runs every test as its own process, many at once: each gets a settings
// folder of its own under the program's (named after its filter), so that two
// processes never wait on one another's lock of the same file.
static void SettingsFolderPerTest() {
    const char* dir = std::getenv("SHAMBLE_SETTINGS_DIR");
    const std::string filter = ::testing::GTEST_FLAG(filter);
    if (!dir || !*dir || filter.empty() || filter == "*") return;
    std::string name;
    for (char c : filter) name += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '_';
    const std::string own = std::string(dir) + "/" + name;
    setenv("SHAMBLE_SETTINGS_DIR", own.c_str(), 1);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    SettingsFolderPerTest();
#if defined(SHAMBLE_LINKS_engine_data)
    shamble_test::RegisterTypes(engine::TypeRegistry::Instance());
#endif
    return RUN_ALL_TESTS();
}
