/*
 * Exercises the message bus with four listeners that differ in how many message types they take
 * and whether they leave. Each subscribes on activation and sends one message of each of its types
 * from Start. The handlers of A, B and C unsubscribe and then send the same type again, so the
 * sends nest until those listeners have gone. D stays subscribed while it sends, so its nesting
 * has no end of its own. The log lines are the result to read.
 */
#include "devtools/BusSelfTest.h"

#include "engine/core/Log.h"
#include "engine/data/Registration.h"
#include "framework/MessageSystem.h"

namespace TestMessageSystem {

using Quorvel::MessageSystem;

// ---------------------------------------------------------------- A

void A::OnActivate() { MessageSystem<TestData>::AddListener(this); }
// Also runs after Handle has already removed this listener, so removal can be asked for twice.
void A::OnDeactivate() { MessageSystem<TestData>::RemoveListener(this); }
void A::Start() {
    engine::Log::Info("A start");
    MessageSystem<TestData>::SendMessage();
}
void A::Handle(TestData) {
    engine::Log::Info("A received TestData");
    // Leaving comes before sending: the send below runs inside the current dispatch, and a handler
    // still subscribed would receive its own message and recurse as D does.
    MessageSystem<TestData>::RemoveListener(this);
    MessageSystem<TestData>::SendMessage();
}

// ---------------------------------------------------------------- B

void B::OnActivate() {
    MessageSystem<TestData>::AddListener(this);
    MessageSystem<TestData2>::AddListener(this);
}
void B::OnDeactivate() {
    // Each type has its own subscription, so both must be undone here, even if a handler has
    // already dropped one of them.
    MessageSystem<TestData>::RemoveListener(this);
    MessageSystem<TestData2>::RemoveListener(this);
}
void B::Start() {
    engine::Log::Info("B start");
    // The TestData send and whatever it sets off are logged before TestData2 goes out, and B is by
    // then out of TestData only.
    MessageSystem<TestData>::SendMessage();
    MessageSystem<TestData2>::SendMessage();
}
void B::Handle(TestData) {
    engine::Log::Info("B received TestData");
    MessageSystem<TestData>::RemoveListener(this);
    MessageSystem<TestData>::SendMessage();
}
void B::Handle(TestData2) {
    engine::Log::Info("B received TestData2");
    // Drops only the TestData2 subscription; the one for TestData is left as it is.
    MessageSystem<TestData2>::RemoveListener(this);
    MessageSystem<TestData2>::SendMessage();
}

// ---------------------------------------------------------------- C

void C::OnActivate() {
    MessageSystem<TestData>::AddListener(this);
    MessageSystem<TestData2>::AddListener(this);
    MessageSystem<TestData3>::AddListener(this);
}
void C::OnDeactivate() {
    MessageSystem<TestData>::RemoveListener(this);
    MessageSystem<TestData2>::RemoveListener(this);
    MessageSystem<TestData3>::RemoveListener(this);
}
void C::Start() {
    engine::Log::Info("C start");
    // Three separate rounds, one per type, in a fixed order that the log can be checked against.
    MessageSystem<TestData>::SendMessage();
    MessageSystem<TestData2>::SendMessage();
    MessageSystem<TestData3>::SendMessage();
}
void C::Handle(TestData) {
    engine::Log::Info("C received TestData");
    MessageSystem<TestData>::RemoveListener(this);
    MessageSystem<TestData>::SendMessage();
}
void C::Handle(TestData2) {
    engine::Log::Info("C received TestData2");
    MessageSystem<TestData2>::RemoveListener(this);
    MessageSystem<TestData2>::SendMessage();
}
void C::Handle(TestData3) {
    engine::Log::Info("C received TestData3");
    MessageSystem<TestData3>::RemoveListener(this);
    MessageSystem<TestData3>::SendMessage();
}

// ---------------------------------------------------------------- D

void D::OnActivate() { MessageSystem<TestData>::AddListener(this); }
void D::OnDeactivate() { MessageSystem<TestData>::RemoveListener(this); }
void D::Start() {
    engine::Log::Info("D start");
    MessageSystem<TestData>::SendMessage();
}
void D::Handle(TestData) {
    engine::Log::Info("D received TestData, you should see an infinite exception later");
    // There is no RemoveListener first, so this send comes straight back to D while it is active,
    // one level deeper each time.
    MessageSystem<TestData>::SendMessage();
}

}  // namespace TestMessageSystem

// The registered names are spelled with a dot in place of the C++ scope. The bodies are empty
// because these components have no fields to load.
SHAMBLE_COMPONENT_AS(TestMessageSystem::A, "TestMessageSystem.A") {}
SHAMBLE_COMPONENT_AS(TestMessageSystem::B, "TestMessageSystem.B") {}
SHAMBLE_COMPONENT_AS(TestMessageSystem::C, "TestMessageSystem.C") {}
SHAMBLE_COMPONENT_AS(TestMessageSystem::D, "TestMessageSystem.D") {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterDevtoolsBusSelfTestTypes(engine::TypeRegistry& types) {
    types.Register<TestMessageSystem::A>();
    types.Register<TestMessageSystem::B>();
    types.Register<TestMessageSystem::C>();
    types.Register<TestMessageSystem::D>();
}
// registered types (convert_registration.py): end
