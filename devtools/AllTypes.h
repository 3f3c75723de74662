#pragma once
// Every module's types, engine first, for programs that link the whole game
// (the shamble program and the benchmarks). Test programs register only the
// modules they link, in the same order (tests/support/TestMain.cpp).
#include "combat/CombatTypes.h"
#include "devtools/DevtoolsTypes.h"
#include "enemies/EnemiesTypes.h"
#include "engine/anim/AnimTypes.h"
#include "engine/audio/AudioTypes.h"
#include "engine/fx/FxTypes.h"
#include "engine/nav/NavTypes.h"
#include "engine/path/PathTypes.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/pool/PoolTypes.h"
#include "engine/render/RenderTypes.h"
#include "engine/ui/UiTypes.h"
#include "engine/xr/XrTypes.h"
#include "framework/FrameworkTypes.h"
#include "game/GameTypes.h"

inline void RegisterAllTypes(engine::TypeRegistry& types) {
    engine::RegisterPhysicsTypes(types);
    engine::RegisterNavTypes(types);
    engine::RegisterAnimTypes(types);
    engine::RegisterFxTypes(types);
    engine::RegisterRenderTypes(types);
    engine::RegisterAudioTypes(types);
    engine::RegisterUiTypes(types);
    engine::RegisterPoolTypes(types);
    engine::RegisterPathTypes(types);
    engine::RegisterXrTypes(types);
    RegisterFrameworkTypes(types);
    RegisterCombatTypes(types);
    RegisterEnemiesTypes(types);
    RegisterGameTypes(types);
    RegisterDevtoolsTypes(types);
}
