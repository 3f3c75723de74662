#include "PoolAssetsFixture.h"
#include "engine/data/Registration.h"
#include "TypeSetup.h"

SHAMBLE_COMPONENT(RingProbe) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterTestsFrameworkPoolAssetsFixtureTypes(engine::TypeRegistry& types) {
    types.Register<RingProbe>();
}
SHAMBLE_TEST_TYPES(RegisterTestsFrameworkPoolAssetsFixtureTypes);
// registered types (convert_registration.py): end
