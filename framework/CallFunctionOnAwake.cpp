#include "framework/CallFunctionOnAwake.h"

#include "engine/data/Registration.h"

void CallFunctionOnAwake::OnCreate() {
    if (!func.empty()) func.Invoke();
}

SHAMBLE_COMPONENT(CallFunctionOnAwake) { SHAMBLE_FIELD(func); }

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterFrameworkCallFunctionOnAwakeTypes(engine::TypeRegistry& types) {
    types.Register<CallFunctionOnAwake>();
}
// registered types (convert_registration.py): end
