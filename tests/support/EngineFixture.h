#pragma once
// Test fixture: a fresh engine per test with a fixed step, a seeded random
// source and a captured log.
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/StartupHooks.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace shamble_test {

class EngineTest : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60.0f;

    EngineTest() {
        engine::StartupHooks::ResetRan();
        engine::Random::InitState(1234);
        engine_ = std::make_unique<engine::Engine>();
    }
    ~EngineTest() override { engine_.reset(); }

    engine::Engine& engine() { return *engine_; }
    engine::GameObject* Make(const std::string& name, engine::GameObject* parent = nullptr) {
        auto* g = engine::GameObject::Create(name);
        if (parent) g->transform().SetParent(&parent->transform(), false);
        return g;
    }
    void Tick(int frames = 1, float dt = kFrame) {
        for (int i = 0; i < frames; ++i) engine_->Tick(dt);
    }
    // Destroys the engine now, so that a test can check what shutdown does.
    void Shutdown() { engine_.reset(); }

    engine::LogCapture log;

private:
    std::unique_ptr<engine::Engine> engine_;
};

}  // namespace shamble_test
