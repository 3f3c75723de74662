#include "EngineFixture.h"
int dummy_controller_data;
