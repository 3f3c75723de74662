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

#include "engine/data/Reflection.h"

SHAMBLE_REFLECT_COMPONENT_AS(engine::XRManager, "XRManager") {}
