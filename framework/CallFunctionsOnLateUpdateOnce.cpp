#include "framework/CallFunctionsOnLateUpdateOnce.h"

#include "engine/data/Reflection.h"

void CallFunctionsOnLateUpdateOnce::LateUpdate() {
    if (!func.empty()) func.Invoke();
    SetEnabled(false);
}

SHAMBLE_REFLECT_COMPONENT(CallFunctionsOnLateUpdateOnce) { t.Field("func", &CallFunctionsOnLateUpdateOnce::func); }
