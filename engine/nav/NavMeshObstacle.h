#pragma once
// A shape that carves a hole into the navigation mesh while it is enabled on
// an active object, so that paths go around it (a crate, a prop before it
// breaks). Switching it off gives the area back. A moved obstacle carves
// again at its new place once it has moved further than moveThreshold.
#include "engine/core/Component.h"
#include "engine/core/Types.h"
#include <cstdint>

namespace engine {

enum class NavMeshObstacleShape { Box, Capsule };

class NavMeshObstacle : public Component {
public:
    NavMeshObstacleShape shape = NavMeshObstacleShape::Box;
    Vec3 center{0};     // local
    Vec3 size{1};       // Box: local size
    float radius = 0.5f;  // Capsule: local radius and height (vertical cylinder)
    float height = 2.0f;
    float moveThreshold = 0.1f;

    ~NavMeshObstacle() override;

    // True while its hole is in the mesh (applied by the navigation update).
    bool isCarving() const { return ref_ != 0; }

protected:
    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend class NavigationService;
    std::uint32_t ref_ = 0;
    std::uint32_t generation_ = 0;  // mesh the hole was cut into
    Vec3 carvedAt_{0};
    Quat carvedRotation_{1, 0, 0, 0};
    Vec3 badShapeAt_{0};
    bool errorLogged_ = false;
    bool badShape_ = false;
};

}  // namespace engine
