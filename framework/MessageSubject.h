#pragma once
// The scene object a record is about, for the record types that name one.
// A handler that only acts on records about its own object can subscribe with
// MessageSystem<T>::AddOwnObjectListener, and a send of T then skips it for
// records about other objects instead of calling it to do nothing.
//
// Specialise beside the record: static engine::GameObject* Of(const T&).
#include <concepts>

namespace engine {
class GameObject;
}

namespace Quorvel {

template <class T>
struct MessageSubject;

template <class T>
concept HasMessageSubject = requires(const T& t) {
    { MessageSubject<T>::Of(t) } -> std::convertible_to<engine::GameObject*>;
};

}  // namespace Quorvel
