#include "engine/xr/XRManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
Ref<XRManager> gInstance;
}

XRManager* XRManager::instance() { return gInstance.Get(); }

void XRManager::OnCreate() {
    if (gInstance && gInstance.Get() != this) {
        Log::Warning("A second VR runtime manager on \"{}\" is ignored; \"{}\" is the one in use", name(),
                     gInstance->name());
        return;
    }
    gInstance = this;
}

void XRManager::OnDestroy() {
    if (gInstance.Get() == this) gInstance.Reset();
}

}  // namespace engine

#include "engine/data/Registration.h"

SHAMBLE_COMPONENT_AS(engine::XRManager, "XRManager") {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterEngineXrXRManagerTypes(engine::TypeRegistry& types) {
    types.Register<engine::XRManager>();
}
// registered types (convert_registration.py): end
