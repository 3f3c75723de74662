// Reflection: field codecs, bases, private members, enums, methods by name.
#include "EngineFixture.h"
#include "engine/data/Reflection.h"
#include "TypeSetup.h"

namespace rt {
// Exercises the run-time type registry with a small set of types: an enum, a record, a base
// component and a component derived from it. The macros describe their fields and methods, and the
// function at the end registers them before the tests look them up by name. The tests then make
// components by name, read JSON into them, write it back, call methods by name and ask the
// registry for field lists and defaults. One test registers two further types by hand, to see what
// a repeated type or name does.
enum class Kind { Walker, Runner };
// The start value of hp is checked twice: in a list entry that leaves hp out, and in the defaults
// the registry reports. Changing it breaks both tests.
struct Stat {
    int hp = 1;
    float speed = 0;
    std::vector<std::string> tags;
};
// Its field and method are expected to be reachable through the derived type, which links to it
// with t.Base in its registration.
class Base : public engine::Component {
public:
    float baseValue = 0;
    int hits = 0;
    void Hit() { ++hits; }
};
// Carries a field for each form of value the codecs are tested with, plus three methods whose
// parameters are a number, a string and an enum.
class Thing : public Base {
public:
    bool flag = false;
    int count = 0;
    // Holds 0 to 255, so the tests can read 200 but must see 300 refused. Plain narrowing would
    // store 300 as 44 without a word.
    unsigned char small = 0;
    std::string label;
    Kind kind = Kind::Walker;
    engine::Vec3 pos{0};
    // The scalar part comes first, so this is no rotation, and the registry reports it as [1, 0,
    // 0, 0].
    engine::Quat rot{1, 0, 0, 0};
    engine::Color color;
    std::vector<Stat> stats;
    Stat one;
    engine::TemplateRef tmpl;
    float got = 0;
    std::string said;
    int secret() const { return secret_; }
    void Take(float f) { got = f; }
    void Say(const std::string& s) { said = s; }
    void Become(Kind k) { kind = k; }

protected:
    void Update() override {}

private:
    // Lets the registration outside the class reach secret_, which is private.
    SHAMBLE_REFLECTABLE(Thing);
    int secret_ = 0;
};
// Registered by the test itself, twice.
struct DupA {
    int x = 0;
};
struct DupB {};
}  // namespace rt

// The names are what JSON reads and writes, and their order here is the order in which an error
// message lists them.
SHAMBLE_ENUM(rt::Kind, {{"Walker", 0}, {"Runner", 1}});
SHAMBLE_RECORD_AS(rt::Stat, "Stat") {
    SHAMBLE_FIELD(hp);
    SHAMBLE_FIELD(speed);
    SHAMBLE_FIELD(tags);
}
SHAMBLE_COMPONENT_AS(rt::Base, "RtBase") {
    SHAMBLE_FIELD(baseValue);
    SHAMBLE_METHOD(Hit);
}
SHAMBLE_COMPONENT_AS(rt::Thing, "RtThing") {
    // Without this link the base's fields and methods would be unknown under RtThing, and a JSON
    // key such as baseValue would be refused. Base fields come first in the field list.
    t.Base<rt::Base>();
    SHAMBLE_FIELD(flag);
    SHAMBLE_FIELD(count);
    SHAMBLE_FIELD(small);
    SHAMBLE_FIELD(label);
    SHAMBLE_FIELD(kind);
    SHAMBLE_FIELD(pos);
    SHAMBLE_FIELD(rot);
    SHAMBLE_FIELD(color);
    SHAMBLE_FIELD(stats);
    SHAMBLE_FIELD(one);
    SHAMBLE_FIELD(tmpl);
    // The JSON key is given separately, so the file says "secret" without the member's trailing
    // underscore.
    SHAMBLE_FIELD_AS("secret", secret_);
    SHAMBLE_METHOD(Take);
    SHAMBLE_METHOD(Say);
    SHAMBLE_METHOD(Become);
}

namespace {
using engine::Json;

class ReflectionTest : public shamble_test::EngineTest {};

TEST_F(ReflectionTest, ReadsEveryKindOfFieldAndWritesItBack) {
    auto* go = Make("a");
    // The cast is unchecked and correct only because "RtThing" is registered for rt::Thing. The
    // null check on the next line catches a missing registration.
    auto* c = static_cast<rt::Thing*>(engine::AddComponentByName(go, "RtThing"));
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->TypeName(), "RtThing");
    // Three numbers for rot are angles in degrees, and the last two digits of the colour are its
    // alpha. The second stats entry leaves out hp on purpose.
    Json j = Json::parse(R"({"baseValue": 2.5, "flag": true, "count": -7, "small": 200, "label": "hi", "kind": "Runner",
        "pos": [1, 2, 3], "rot": [0, 90, 0], "color": "#FF000080", "stats": [{"hp": 5, "tags": ["x"]}, {"speed": 1}],
        "one": {"hp": 9}, "tmpl": "templates/Zombie.json", "secret": 42})");
    engine::ReadContext ctx("test.json");
    const engine::TypeInfo* t = engine::TypeRegistry::Of(c);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->ReadFields(c, j, ctx));
    EXPECT_EQ(ctx.errors(), 0);
    EXPECT_FLOAT_EQ(c->baseValue, 2.5f);
    EXPECT_TRUE(c->flag);
    EXPECT_EQ(c->count, -7);
    EXPECT_EQ(c->small, 200);
    EXPECT_EQ(c->kind, rt::Kind::Runner);
    EXPECT_EQ(c->pos, engine::Vec3(1, 2, 3));
    // A quarter turn about y carries the z axis onto the x axis, which checks the meaning of the
    // angles without comparing quaternion parts.
    EXPECT_NEAR((c->rot * engine::Vec3(0, 0, 1)).x, 1.0f, 1e-5f);
    // Hex 80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(c->color.a, 128 / 255.0f, 1e-5f);
    ASSERT_EQ(c->stats.size(), 2u);
    EXPECT_EQ(c->stats[0].hp, 5);
    EXPECT_EQ(c->stats[0].tags, std::vector<std::string>{"x"});
    EXPECT_EQ(c->stats[1].hp, 1);  // default kept
    EXPECT_EQ(c->one.hp, 9);
    EXPECT_EQ(c->tmpl.path, "templates/Zombie.json");
    EXPECT_EQ(c->secret(), 42);

    engine::WriteContext w;
    Json out;
    t->WriteFields(c, out, w);
    EXPECT_EQ(out["kind"], "Runner");
    // A fresh component takes the written JSON, so a value that was not written or not read back
    // shows up as a difference.
    auto* d = static_cast<rt::Thing*>(engine::AddComponentByName(Make("b"), "RtThing"));
    engine::ReadContext ctx2("again.json");
    EXPECT_TRUE(t->ReadFields(d, out, ctx2)) << out.dump();
    Json again;
    t->WriteFields(d, again, w);
    // Compares two written copies and not the first input, which uses angles and a hex colour and
    // need not match the form the writer chooses.
    EXPECT_EQ(out, again);
}

// A type registered again replaces its first registration, under its new
// name only; a second type under a taken name takes the name, and the first
// is still found by its C++ type. Each is one error.
TEST_F(ReflectionTest, RegisteringTwiceIsOneErrorAndTheLaterRegistrationWins) {
    using engine::TypeKind;
    using engine::TypeRegistry;
    engine::TypeBuilder<rt::DupA>(TypeRegistry::Instance(), "RtDupA", TypeKind::Record).Field("x", &rt::DupA::x);
    ASSERT_NE(TypeRegistry::Find("RtDupA"), nullptr);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);

    // The same C++ type under a second name, this time without a field. The checks below find the
    // old name gone and the field list empty, so the new registration replaces the old one and is
    // not merged into it.
    engine::TypeBuilder<rt::DupA>(TypeRegistry::Instance(), "RtDupRenamed", TypeKind::Record);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Type \"RtDupRenamed\" is registered twice (also as \"RtDupA\")"));
    EXPECT_EQ(TypeRegistry::Find("RtDupA"), nullptr);
    const engine::TypeInfo* a = TypeRegistry::Find("RtDupRenamed");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, TypeRegistry::Find<rt::DupA>());
    EXPECT_TRUE(a->fields.empty());

    // Now a different C++ type takes the name in use. Lookup by name and lookup by type part ways
    // here: the name leads to DupB, while DupA's entry stays at the same address and keeps its
    // name.
    engine::TypeBuilder<rt::DupB>(TypeRegistry::Instance(), "RtDupRenamed", TypeKind::Record);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 2);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Two types are registered under the name \"RtDupRenamed\""));
    EXPECT_EQ(TypeRegistry::Find("RtDupRenamed"), TypeRegistry::Find<rt::DupB>());
    EXPECT_EQ(TypeRegistry::Find<rt::DupA>(), a);
    EXPECT_EQ(a->name, "RtDupRenamed");
    log.Clear();
}

TEST_F(ReflectionTest, BadValuesNameTheFileAndPathAndKeepGoodFields) {
    struct Case {
        const char* json;
        const char* fragment;
    };
    // Values are not converted to fit: 1.5 is no integer, 1 is no bool and true is no number. The
    // value 1e300 is finite as a double but too large for an int or a float, so it has to be
    // caught before it is narrowed.
    const Case cases[] = {
        {R"({"count": "three"})", "bad.json: /count: expected an integer, got a string"},
        {R"({"count": 1.5})", "/count: expected an integer"},
        {R"({"small": 300})", "/small: integer 300 is out of range"},
        {R"({"flag": 1})", "/flag: expected a bool"},
        {R"({"kind": "Flyer"})", "/kind: \"Flyer\" is not a value of Kind (Walker, Runner)"},
        {R"({"pos": [1, 2]})", "/pos: expected a Vec3"},
        {R"({"rot": [0, 0, 0, 0]})", "/rot: a quaternion of zero length"},
        {R"({"stats": [{"hp": true}]})", "/stats/0/hp: expected an integer"},
        {R"({"one": {"mana": 3}})", "/one/mana: unknown field \"mana\" of Stat"},
        {R"({"nope": 3})", "/nope: unknown field \"nope\" of RtThing"},
        {R"({"color": "#12"})", "/color: expected a colour"},
        {R"({"count": 1e300})", "/count: expected an integer in range"},
        {R"({"baseValue": 1e300})", "/baseValue: expected a finite number in range"},
        {R"({"pos": [1, 1e300, 0]})", "/pos: expected a Vec3 [x, y, z], element 1 is out of range"},
    };
    for (const Case& k : cases) {
        log.Clear();
        // A new component for each case starts with an empty label, so a value left from the
        // previous case cannot make the last check pass.
        auto* c = static_cast<rt::Thing*>(engine::AddComponentByName(Make("x"), "RtThing"));
        engine::ReadContext ctx("bad.json");
        Json j = Json::parse(k.json);
        // Adds a good field beside each bad one. ReadFields must return false and still set it,
        // which shows that reading goes on past the fault.
        j["label"] = "kept";
        EXPECT_FALSE(engine::TypeRegistry::Of(c)->ReadFields(c, j, ctx)) << k.json;
        EXPECT_EQ(log.Count(engine::LogLevel::Error), 1) << k.json;
        EXPECT_TRUE(log.Contains(k.fragment)) << k.json << " -> " << (log.Messages().empty() ? "" : log.Messages()[0]);
        EXPECT_EQ(c->label, "kept");
    }
}

TEST_F(ReflectionTest, RegistryListsFieldsWithTypesAndDefaults) {
    const engine::TypeInfo* t = engine::TypeRegistry::Find("RtThing");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, engine::TypeKind::Component);
    auto names = t->FieldNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "baseValue");  // base fields first
    void* owner = nullptr;
    EXPECT_EQ(t->FindField("stats", nullptr, &owner)->typeName(), "vector<Stat>");
    EXPECT_EQ(t->FindField("kind", nullptr, &owner)->typeName(), "Kind");
    // Enums appear in the defaults by name, just as they do when a component is written.
    Json d = t->DefaultValues();
    EXPECT_EQ(d["count"], 0);
    EXPECT_EQ(d["kind"], "Walker");
    EXPECT_EQ(d["rot"], Json::array({1.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ(engine::TypeRegistry::Find("Stat")->DefaultValues()["hp"], 1);
}

TEST_F(ReflectionTest, MethodsByNameIncludingBaseAndArgumentChecks) {
    auto* c = static_cast<rt::Thing*>(engine::AddComponentByName(Make("a"), "RtThing"));
    std::string why;
    EXPECT_TRUE(engine::CallMethod(c, "Hit", {}, why));
    EXPECT_EQ(c->hits, 1);
    // An integer argument is accepted for a float parameter, but the float passed to Say below is
    // not turned into text. That call fails, with the reason in why.
    EXPECT_TRUE(engine::CallMethod(c, "Take", engine::EventArg(3), why));
    EXPECT_FLOAT_EQ(c->got, 3.0f);
    EXPECT_TRUE(engine::CallMethod(c, "Say", engine::EventArg(std::string("boo")), why));
    EXPECT_EQ(c->said, "boo");
    EXPECT_FALSE(engine::CallMethod(c, "Say", engine::EventArg(2.0f), why));
    EXPECT_NE(why.find("string"), std::string::npos);
    EXPECT_FALSE(engine::CallMethod(c, "Fly", {}, why));
    // An enum parameter takes a name or one of its numbers, nothing else.
    EXPECT_TRUE(engine::CallMethod(c, "Become", engine::EventArg(1), why));
    EXPECT_EQ(c->kind, rt::Kind::Runner);
    EXPECT_TRUE(engine::CallMethod(c, "Become", engine::EventArg(std::string("Walker")), why));
    EXPECT_EQ(c->kind, rt::Kind::Walker);
    // The refused number leaves kind as it was, so the argument is checked before the method runs.
    EXPECT_FALSE(engine::CallMethod(c, "Become", engine::EventArg(7), why));
    EXPECT_EQ(why, "7 is not a value of Kind");
    EXPECT_EQ(c->kind, rt::Kind::Walker);
    // A search by the base's name also finds a component of a derived type.
    EXPECT_EQ(engine::FindComponentByName(&c->gameObject(), "RtBase"), c);
}

// A component made by name has to join the engine's frame loop like one made by its C++ type;
// after two ticks it must count as started. An unregistered name gives null and a logged message.
TEST_F(ReflectionTest, ComponentsMadeByNameGetTheirPerFrameCalls) {
    // Thing overrides Update: made by name it must still be updated.
    struct Counter : engine::Component {};
    auto* go = Make("a");
    auto* c = static_cast<rt::Thing*>(engine::AddComponentByName(go, "RtThing"));
    Tick(2);
    EXPECT_TRUE(c->hasStarted());
    EXPECT_EQ(engine::AddComponentByName(go, "NoSuchType"), nullptr);
    EXPECT_TRUE(log.Contains("Unknown component type \"NoSuchType\""));
}

}  // namespace

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterTestsEngineDataReflectionTestTypes(engine::TypeRegistry& types) {
    // The enum, the record and the base come before the component that uses them.
    types.Register<rt::Kind>();
    types.Register<rt::Stat>();
    types.Register<rt::Base>();
    types.Register<rt::Thing>();
}
SHAMBLE_TEST_TYPES(RegisterTestsEngineDataReflectionTestTypes);
// registered types (convert_registration.py): end
