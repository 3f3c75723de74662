#pragma once
// Components of the bus self-test scenes. Each logs what it receives, so the
// log shows the bus's order of delivery, a handler that leaves during a
// dispatch and sends again, and the nesting limit (D).
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "framework/IMessageSystemHandler.h"
#include "framework/messages/TestMessages.h"

namespace TestMessageSystem {

class A : public engine::Component, public Quorvel::IMessageSystemHandler<TestData> {
public:
    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(TestData data) override;

protected:
    void OnActivate() override;
    void OnDeactivate() override;
    void Start() override;
};

class B : public engine::Component,
          public Quorvel::IMessageSystemHandler<TestData>,
          public Quorvel::IMessageSystemHandler<TestData2> {
public:
    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(TestData data) override;
    void Handle(TestData2 data) override;

protected:
    void OnActivate() override;
    void OnDeactivate() override;
    void Start() override;
};

class C : public engine::Component,
          public Quorvel::IMessageSystemHandler<TestData>,
          public Quorvel::IMessageSystemHandler<TestData2>,
          public Quorvel::IMessageSystemHandler<TestData3> {
public:
    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(TestData data) override;
    void Handle(TestData2 data) override;
    void Handle(TestData3 data) override;

protected:
    void OnActivate() override;
    void OnDeactivate() override;
    void Start() override;
};

// Sends again from its handler without leaving: runs into the nesting limit.
class D : public engine::Component, public Quorvel::IMessageSystemHandler<TestData> {
public:
    engine::GameObject* GetGameObject() override { return &gameObject(); }
    void Handle(TestData data) override;

protected:
    void OnActivate() override;
    void OnDeactivate() override;
    void Start() override;
};

}  // namespace TestMessageSystem
