#pragma once
// What a bus handler implements, once per record type it listens to.
// (Defined with the bus, whose channel a handler leaves when it is destroyed.)
#include "framework/MessageSystem.h"
