#include "devtools/SceneToys.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/data/Invoke.h"
#include "engine/data/Registration.h"
#include <cmath>

void RotationPerFrame::Update() { transform().Rotate(rotPerFrame); }

void ToggleOnAndOff::Start() {
    // A zero or negative period would make the timer fire every frame or
    // never; refuse it loudly rather than blink at an arbitrary rate.
    if (!(frequency > 0.0f) || !std::isfinite(frequency)) {
        engine::Log::Error("ToggleOnAndOff on '{}': frequency must be above 0 (is {}); not toggling", gameObject().name(),
                           frequency);
        return;
    }
    engine::InvokeRepeating(this, "Toggling", frequency, frequency);
}

void ToggleOnAndOff::Toggling() { gameObject().SetActive(std::sin(engine::Time::time() * frequency) > 0.0f); }

SHAMBLE_COMPONENT(RotationPerFrame) { SHAMBLE_FIELD(rotPerFrame); }

SHAMBLE_COMPONENT(ToggleOnAndOff) {
    SHAMBLE_FIELD(frequency);
    SHAMBLE_METHOD(Toggling);
}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterDevtoolsSceneToysTypes(engine::TypeRegistry& types) {
    types.Register<RotationPerFrame>();
    types.Register<ToggleOnAndOff>();
}
// registered types (convert_registration.py): end
