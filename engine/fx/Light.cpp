#include "engine/fx/Light.h"
#include "engine/data/Reflection.h"

SHAMBLE_REFLECT_ENUM(engine::LightType, {{"Spot", 0}, {"Directional", 1}, {"Point", 2}});
SHAMBLE_REFLECT_COMPONENT_AS(engine::Light, "Light") {
    t.Field("type", &engine::Light::type);
    t.Field("intensity", &engine::Light::intensity);
    t.Field("color", &engine::Light::color);
    t.Field("range", &engine::Light::range);
    t.Field("spotAngle", &engine::Light::spotAngle);
    t.Field("castsShadows", &engine::Light::castsShadows);
}
