#include "engine/ui/Text.h"

#include "engine/data/Reflection.h"

SHAMBLE_REFLECT_COMPONENT_AS(engine::Text, "Text") {
    t.Base<engine::Graphic>();
    t.Field("text", &engine::Text::text);
    t.Field("fontSize", &engine::Text::fontSize);
    t.Method("SetText", &engine::Text::SetText);
}
