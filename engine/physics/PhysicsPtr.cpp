/*
 * Deletes each kind of Bullet object held by a PhysicsPtr; the include completes the types, as
 * deleting an incomplete class is undefined behaviour.
 */
#include "engine/physics/PhysicsPtr.h"
#include <btBulletDynamicsCommon.h>

namespace engine {

void PhysicsDeleter::operator()(btCollisionShape* p) const { delete p; }
void PhysicsDeleter::operator()(btCompoundShape* p) const { delete p; }
void PhysicsDeleter::operator()(btCollisionObject* p) const { delete p; }
void PhysicsDeleter::operator()(btRigidBody* p) const { delete p; }
void PhysicsDeleter::operator()(btTriangleIndexVertexArray* p) const { delete p; }

}  // namespace engine
