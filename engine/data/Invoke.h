#pragma once
// Calls of a component's registered method by name after a delay, once or
// repeatedly. Timers run in the routines phase of the frame on scaled time
// (a time scale of 0 holds them), once per frame at most. They keep running
// while the object is inactive; a destroyed component stops them. Only
// methods without parameters can be invoked this way.
#include "engine/core/Component.h"
#include <string_view>

namespace engine {

void Invoke(Component* c, std::string_view method, float delay);
// First call after `time` seconds, then every `rate` seconds (rate > 0).
void InvokeRepeating(Component* c, std::string_view method, float time, float rate);
void CancelInvoke(Component* c);
void CancelInvoke(Component* c, std::string_view method);
bool IsInvoking(const Component* c);
bool IsInvoking(const Component* c, std::string_view method);

}  // namespace engine
