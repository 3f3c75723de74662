#pragma once
// SHAMBLE_REFLECTABLE(T), for a class whose private fields or methods its
// registration block names (see engine/data/Registration.h). Light on
// purpose: class headers include it.
namespace engine {
template <class T>
struct Reflector;
}  // namespace engine

// Inside a class whose private fields or methods are registered.
#define SHAMBLE_REFLECTABLE(T) friend struct ::engine::Reflector<T>
