#include "engine/ui/Text.h"

#include "engine/data/Registration.h"

SHAMBLE_COMPONENT_AS(engine::Text, "Text") {
    t.Base<engine::Graphic>();
    SHAMBLE_FIELD(text);
    SHAMBLE_FIELD(fontSize);
    SHAMBLE_METHOD(SetText);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineUiTextTypes(engine::TypeRegistry& types) {
    types.Register<engine::Text>();
}
// registered types (convert_registration.py): end
