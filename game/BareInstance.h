#pragma once
// A component that no scene object carries, made when a service is asked
// for before any scene provides one. It lives as long as the running engine,
// so that every run (and every test) starts without one.
#include "engine/core/Engine.h"
#include <memory>

template <class T>
class BareInstance : public engine::EngineService {
public:
    explicit BareInstance(engine::Engine&) {}
    static T* Make() {
        auto& holder = engine::Engine::Get().Service<BareInstance<T>>();
        if (!holder.bare_) holder.bare_ = std::make_unique<T>();
        return holder.bare_.get();
    }
    // Drops the bare instance there may be and makes a new one: for a service
    // whose bare instance was superseded, so that its old state is not reused.
    static T* MakeNew() {
        auto& holder = engine::Engine::Get().Service<BareInstance<T>>();
        holder.bare_ = std::make_unique<T>();
        return holder.bare_.get();
    }
    static bool Is(const T* t) {
        auto* holder = engine::Engine::Get().FindService<BareInstance<T>>();
        return holder && holder->bare_.get() == t && t != nullptr;
    }

private:
    std::unique_ptr<T> bare_;
};
