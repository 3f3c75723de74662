#include "engine/nav/NavMeshObstacle.h"
#include "engine/core/Engine.h"
#include "engine/nav/NavigationService.h"

namespace engine {

NavMeshObstacle::~NavMeshObstacle() {
    if (Engine::Exists())
        if (auto* nav = Engine::Get().FindService<NavigationService>()) nav->Remove(this);
}

void NavMeshObstacle::OnActivate() {
    fullLogged_ = false;
    Engine::Get().Service<NavigationService>().Add(this);
}

void NavMeshObstacle::OnDeactivate() { Engine::Get().Service<NavigationService>().Remove(this); }

}  // namespace engine
