#include "framework/CallFunctionsOnLateUpdateOnce.h"

#include "engine/data/Registration.h"

void CallFunctionsOnLateUpdateOnce::LateUpdate() {
    if (!func.empty()) func.Invoke();
    SetEnabled(false);
}

SHAMBLE_COMPONENT(CallFunctionsOnLateUpdateOnce) { SHAMBLE_FIELD(func); }

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterFrameworkCallFunctionsOnLateUpdateOnceTypes(engine::TypeRegistry& types) {
    types.Register<CallFunctionsOnLateUpdateOnce>();
}
// registered types (convert_registration.py): end
