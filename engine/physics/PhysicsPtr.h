#pragma once
// Owning pointers to physics-library objects that headers can hold without
// including the library (the deleter is defined where the types are complete).
#include <memory>

class btCollisionShape;
class btCompoundShape;
class btCollisionObject;
class btRigidBody;
class btTriangleIndexVertexArray;

namespace engine {

struct PhysicsDeleter {
    void operator()(btCollisionShape* p) const;
    void operator()(btCompoundShape* p) const;
    void operator()(btCollisionObject* p) const;
    void operator()(btRigidBody* p) const;
    void operator()(btTriangleIndexVertexArray* p) const;
};

template <class T>
using PhysicsPtr = std::unique_ptr<T, PhysicsDeleter>;

template <class T, class... A>
PhysicsPtr<T> MakePhysics(A&&... args) {
    return PhysicsPtr<T>(new T(std::forward<A>(args)...));
}

}  // namespace engine
