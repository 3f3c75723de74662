#pragma once
// Marks level geometry as walkable for the navigation-mesh build: its own
// box and triangle list (local space), plus the colliders of its object and
// its children. Steep faces only block; the build keeps what an agent can
// stand on. Becoming active asks for a build at the start of the next frame.
#include "engine/core/Component.h"
#include "engine/core/Types.h"
#include "engine/nav/NavGeometry.h"
#include <vector>

namespace engine {

class NavMeshSurface : public Component {
public:
    Vec3 center{0};
    Vec3 size{0};                 // a solid box; zero size adds none
    std::vector<Vec3> triangles;  // three vertices per triangle, local space
    bool buildOnActivate = true;
    // Crowd slots the level needs (the most agents it has at once, with
    // room to spare); 0 leaves it to NavMeshSetting's maxAgents. The largest
    // value among the level's surfaces counts.
    int crowdCapacity = 0;

    // Appends this surface's world-space triangles.
    void CollectGeometry(NavGeometry& out) const;

protected:
    void OnActivate() override;
};

}  // namespace engine
