#include "framework/CallFunctionOnAwake.h"

#include "engine/data/Reflection.h"

void CallFunctionOnAwake::OnCreate() {
    if (!func.empty()) func.Invoke();
}

SHAMBLE_REFLECT_COMPONENT(CallFunctionOnAwake) { t.Field("func", &CallFunctionOnAwake::func); }
