#pragma once
// Root-motion callback. A component on the animator's object that implements
// this takes over the animator's root displacement: the animator then leaves
// the transform alone and calls OnAnimatorMove() once per update, where the
// handler reads animator.deltaPosition() and deltaRotation().
namespace engine {

class IAnimatorMoveHandler {
public:
    virtual ~IAnimatorMoveHandler() = default;
    virtual void OnAnimatorMove() = 0;
};

}  // namespace engine
