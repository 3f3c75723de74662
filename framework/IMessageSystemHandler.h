#pragma once
// What a bus handler implements, once per record type it listens to.
namespace engine {
class GameObject;
}

namespace Quorvel {

template <class T>
class IMessageSystemHandler {
public:
    virtual ~IMessageSystemHandler() = default;
    // The handler's own scene object; targeted sends compare it with the target.
    virtual engine::GameObject* GetGameObject() = 0;
    // Receives its own copy of the record: changes reach neither the sender
    // nor the other handlers.
    virtual void Handle(T data) = 0;
};

}  // namespace Quorvel
