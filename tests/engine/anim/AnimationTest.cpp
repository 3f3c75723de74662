#include "EngineFixture.h"
int dummy_animation;
