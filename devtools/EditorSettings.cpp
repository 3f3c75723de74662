#include "devtools/EditorSettings.h"
#include "engine/data/Reflection.h"

SHAMBLE_REFLECT_COMPONENT(TestUlmar) { t.Field("actionSequence", &TestUlmar::actionSequence); }
SHAMBLE_REFLECT_COMPONENT(ScreenshotTool) {}
SHAMBLE_REFLECT_COMPONENT(SimulatorController) {
    t.Field("mousePointAndFire", &SimulatorController::mousePointAndFire);
    t.Field("mousePointAndFireLayerMask", &SimulatorController::mousePointAndFireLayerMask);
}
SHAMBLE_REFLECT_COMPONENT(SimulatorHeadset) {}
SHAMBLE_REFLECT_COMPONENT(TestScriptContentAfterRollback) {}
