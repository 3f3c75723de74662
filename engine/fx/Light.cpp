#include "engine/fx/Light.h"
#include "engine/data/Registration.h"

SHAMBLE_ENUM(engine::LightType, {{"Spot", 0}, {"Directional", 1}, {"Point", 2}});
SHAMBLE_COMPONENT_AS(engine::Light, "Light") {
    SHAMBLE_FIELD(type);
    SHAMBLE_FIELD(intensity);
    SHAMBLE_FIELD(color);
    SHAMBLE_FIELD(range);
    SHAMBLE_FIELD(spotAngle);
    SHAMBLE_FIELD(castsShadows);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineFxLightTypes(engine::TypeRegistry& types) {
    types.Register<engine::LightType>();
    types.Register<engine::Light>();
}
// registered types (convert_registration.py): end
