#pragma once
// How a spawner makes and frees the objects it places. The level designer
// picks the kind per spawner: DefaultFactory creates and destroys,
// GamePoolFactory takes from and returns to a named pool.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Types.h"
#include "engine/data/TemplateRef.h"
#include <string>

class GameObjectFactory : public engine::Component {
public:
    // Without a placement the object goes to the origin with the all-zero
    // quaternion, not the identity; the zombie kind controllers rely on it.
    virtual engine::GameObject* Make(const engine::TemplateRef& prefab, const engine::Vec3& position = engine::Vec3(0),
                                     const engine::Quat& rotation = engine::Quat(0, 0, 0, 0)) = 0;
    virtual void Free(engine::GameObject* instance) = 0;
};

class DefaultFactory : public GameObjectFactory {
public:
    engine::GameObject* Make(const engine::TemplateRef& prefab, const engine::Vec3& position = engine::Vec3(0),
                             const engine::Quat& rotation = engine::Quat(0, 0, 0, 0)) override;
    // The ordinary destroy, at the end of the frame.
    void Free(engine::GameObject* instance) override;
};

class GamePoolFactory : public GameObjectFactory {
public:
    std::string poolName;

    // Null, with an error, when there is no pool of that name.
    engine::GameObject* Make(const engine::TemplateRef& prefab, const engine::Vec3& position = engine::Vec3(0),
                             const engine::Quat& rotation = engine::Quat(0, 0, 0, 0)) override;
    // Returns the instance when the pool handed it out; otherwise leaves it alone.
    void Free(engine::GameObject* instance) override;
};

// The factory that the components of this object use.
class FactoryReference : public engine::Component {
public:
    engine::Ref<GameObjectFactory> factory;
};
