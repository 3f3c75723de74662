#include "devtools/EditorSettings.h"
#include "engine/data/Registration.h"

SHAMBLE_COMPONENT(TestUlmar) { SHAMBLE_FIELD(actionSequence); }
SHAMBLE_COMPONENT(ScreenshotTool) {}
SHAMBLE_COMPONENT(SimulatorController) {
    SHAMBLE_FIELD(mousePointAndFire);
    SHAMBLE_FIELD(mousePointAndFireLayerMask);
}
SHAMBLE_COMPONENT(SimulatorHeadset) {}
SHAMBLE_COMPONENT(TestScriptContentAfterRollback) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterDevtoolsEditorSettingsTypes(engine::TypeRegistry& types) {
    types.Register<TestUlmar>();
    types.Register<ScreenshotTool>();
    types.Register<SimulatorController>();
    types.Register<SimulatorHeadset>();
    types.Register<TestScriptContentAfterRollback>();
}
// registered types (convert_registration.py): end
