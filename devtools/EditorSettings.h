#pragma once
// Components with no behaviour of their own: they only carry settings that
// test scenes and editor tools read.
#include "engine/core/Component.h"
#include "engine/core/Types.h"
#include "game/LevelDirector.h"
#include <vector>

// An editor test of the director's action list.
class TestUlmar : public engine::Component {
public:
    std::vector<LevelDirector::DirectorAction> actionSequence;
};

class ScreenshotTool : public engine::Component {
public:
    static inline bool pauseSimController = false;
};

class SimulatorController : public engine::Component {
public:
    bool mousePointAndFire = false;
    engine::LayerMask mousePointAndFireLayerMask = 0;
};

class SimulatorHeadset : public engine::Component {};

class TestScriptContentAfterRollback : public engine::Component {};
