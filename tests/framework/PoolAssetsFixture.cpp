#include "PoolAssetsFixture.h"

SHAMBLE_REFLECT_COMPONENT(RingProbe) {}
