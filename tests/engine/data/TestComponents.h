#pragma once
// Small registered types for the scene-file tests.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Types.h"
#include "engine/data/EventList.h"
#include "engine/data/TemplateRef.h"
#include <string>
#include <vector>

namespace dt {

enum class DoorKind { Swing, Sliding };

struct Stop {
    float wait = 0;
    std::string label;
};

class TestCounter : public engine::Component {
public:
    int total = 0;
    int bumps = 0;
    void Add(int n) { total += n; }
    void Bump() { ++bumps; }
};

class TestDoor : public engine::Component {
public:
    float speed = 0;
    DoorKind kind = DoorKind::Swing;
    engine::Ref<TestCounter> partner;
    engine::Ref<engine::Transform> hinge;
    engine::Ref<engine::GameObject> self;
    engine::TemplateRef spawn;
    std::vector<Stop> stops;
    engine::EventList onOpen;
    int opened = 0;
    void Open() {
        ++opened;
        onOpen.Invoke();
    }
};

class TestWatcher : public engine::Component {
public:
    engine::Ref<engine::GameObject> target;
    bool sawTarget = false;

protected:
    void OnCreate() override { sawTarget = static_cast<bool>(target); }
};

// A registered base with a field of its own.
class TestWeighted : public engine::Component {
public:
    float weight = 1;
};

// An interface a component may list before its registered base, which then
// does not start where the component does.
class TestLockable {
public:
    virtual ~TestLockable() = default;
    virtual bool Locked() const { return locked; }
    bool locked = false;
};

// Adds a counter beside itself when attached (a companion the file may list
// as well), and has a record whose other fields a file leaves as they are.
class TestLatch : public TestLockable, public TestWeighted {
public:
    Stop stop{5.0f, "keep"};
    std::vector<engine::Ref<TestCounter>> counters;

protected:
    void OnAttach() override;
};

// Counts the active counters in the loaded scenes when it wakes.
class TestSeeker : public engine::Component {
public:
    int foundOnCreate = -1;

protected:
    void OnCreate() override;
};

struct TestSetting {
    int poolSize = 4;
    std::vector<std::string> names;
    engine::Color color;
};

}  // namespace dt
