// Bad scene data: each fault gives one error naming the file and the JSON
// path, never a crash, and the rest of the file still loads where it can.
#include "EngineFixture.h"
#include "engine/data/Reflection.h"
#include "TestComponents.h"
#include "engine/data/Assets.h"
#include "engine/data/Resources.h"
#include "engine/data/SceneFile.h"
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace {
using engine::LogLevel;

// Feeds faulty JSON to the scene loader and the settings loader, then checks both what was logged
// and what was still built. Most tests go through Feed, which parses the text, builds it into the
// active scene and reduces the outcome to a count of top-level objects; the nesting test calls the
// parser directly, and the last test loads settings by name. The engine's log is the shared state:
// Feed does not clear it, so a test must clear it before counting errors from a new input. Layer
// names resolve through a hook that lives exactly as long as the fixture.
class BadInputTest : public shamble_test::EngineTest {
protected:
    // The resolver knows one name: "Shootable" gives layer 8. Other names give -1, which the
    // loader reports as an unknown layer, so the "Sky" case depends on this lambda and not on a
    // project's layer list.
    BadInputTest() {
        engine::Assets::SetRoot(SHAMBLE_TEST_DIR "/engine/data/assets");
        engine::SceneFile::SetLayerResolver([](std::string_view n) { return n == "Shootable" ? 8 : -1; });
    }
    // The resolver is set through a static call and would outlive this fixture, so it is taken out
    // again before another test runs.
    ~BadInputTest() override { engine::SceneFile::SetLayerResolver(nullptr); }

    // Parses and builds; returns the number of top-level objects, or -1 when
    // the file was refused as a whole.
    int Feed(const std::string& text) {
        auto doc = engine::Assets::ParseJson(text, "bad.json");
        if (!doc) return -1;
        engine::BuildResult r;
        if (!engine::SceneFile::Build(*doc, "bad.json", engine().activeScene(), &r)) return -1;
        return static_cast<int>(r.roots.size());
    }
};

// Runs the table below through Feed one fault at a time. A new kind of fault needs only a new row,
// with a single error expected from it.
TEST_F(BadInputTest, EachFaultGivesOneErrorWithFileAndPlace) {
    struct Case {
        const char* what;
        const char* json;
        // Only part of the message, so a row may leave out the file name or stop before the end of
        // a long text. The path in it counts array entries from 0.
        const char* fragment;
        int roots;  // top-level objects still built; -1: the file is refused
    };
    // In the truncated row the text is 25 characters long, so the parser complains at column 26,
    // one past the end. A failed template entry yields no object: the missing-template row still
    // gets 1 from its second entry "ok", while the row with a template outside the assets has no
    // second entry and gets 0. The number 18446744073709551615 is the largest unsigned 64-bit
    // value and would turn into -1 if read as signed, so the message has to show it unchanged.
    const Case cases[] = {
        {"truncated", R"({"objects": [{"name": "A")", "bad.json: malformed JSON: parse error at line 1, column 26", -1},
        {"empty file", "", "bad.json: malformed JSON", -1},
        {"not an object", "[1, 2]", "bad.json: /: expected a scene object", -1},
        {"no objects", R"({"things": []})", "bad.json: /objects: a scene needs an \"objects\" array", -1},
        {"unknown top key", R"({"objects": [], "colour": 1})", "bad.json: /colour: unknown key", 0},
        {"entry not an object", R"({"objects": [3, {"name": "ok"}]})", "bad.json: /objects/0: expected an object entry, got an integer", 1},
        {"unknown type", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
         "bad.json: /objects/0/components/0/type: unknown component type \"Nope\"", 1},
        {"component without type", R"({"objects": [{"components": [{"fields": {}}]}]})", "/objects/0/components/0: a component needs a \"type\"", 1},
        {"component not an object", R"({"objects": [{"components": [7]}]})", "/objects/0/components/0: expected a component", 1},
        {"unknown field", R"({"objects": [{"components": [{"type": "TestDoor", "fields": {"nope": 1}}]}]})",
         "bad.json: /objects/0/components/0/fields/nope: unknown field \"nope\" of TestDoor", 1},
        {"wrong value type", R"({"objects": [{"components": [{"type": "TestDoor", "fields": {"speed": "fast"}}]}]})",
         "bad.json: /objects/0/components/0/fields/speed: expected a number, got a string", 1},
        {"bad enum", R"({"objects": [{"components": [{"type": "TestDoor", "fields": {"kind": "Revolving"}}]}]})",
         "/fields/kind: \"Revolving\" is not a value of DoorKind (Swing, Sliding)", 1},
        {"enum number above", R"({"objects": [{"components": [{"type": "TestDoor", "fields": {"kind": 2}}]}]})",
         "bad.json: /objects/0/components/0/fields/kind: 2 is not a value of DoorKind (Swing = 0, Sliding = 1)", 1},
        {"enum number below", R"({"objects": [{"components": [{"type": "TestDoor", "fields": {"kind": -5}}]}]})",
         "/fields/kind: -5 is not a value of DoorKind", 1},
        {"enum number beyond 64 bits", R"({"objects": [{"components": [{"type": "TestDoor", "fields": {"kind": 18446744073709551615}}]}]})",
         "/fields/kind: 18446744073709551615 is not a value of DoorKind", 1},
        {"dangling reference", R"({"objects": [{"components": [{"type": "TestDoor", "fields": {"partner": 99}}]}]})",
         "bad.json: /objects/0/components/0/fields/partner: dangling reference: no object or component has id 99", 1},
        {"reference of the wrong kind", R"({"objects": [{"id": 1, "components": [{"type": "TestDoor", "fields": {"partner": 1}}]}]})",
         "/fields/partner: reference 1 does not point at a TestCounter", 1},
        {"reference as text", R"({"objects": [{"components": [{"type": "TestDoor", "fields": {"self": "me"}}]}]})",
         "/fields/self: expected a reference (a local id or null), got a string", 1},
        {"record field of a list", R"({"objects": [{"components": [{"type": "TestDoor", "fields": {"stops": [{"wait": [1]}]}}]}]})",
         "/fields/stops/0/wait: expected a number, got an array", 1},
        {"duplicate id", R"({"objects": [{"id": 1}, {"id": 1}]})", "bad.json: /objects/1/id: id 1 is used twice", 2},
        {"id not a number", R"({"objects": [{"id": "a"}]})", "/objects/0/id: expected an integer id", 1},
        {"unknown object key", R"({"objects": [{"name": "A", "colour": "red"}]})", "/objects/0/colour: unknown key \"colour\"", 1},
        {"name not text", R"({"objects": [{"name": 5}]})", "/objects/0/name: expected a string, got an integer", 1},
        {"layer out of range", R"({"objects": [{"layer": 40}]})", "/objects/0/layer: layer 40 is outside 0 to 31", 1},
        {"unknown layer name", R"({"objects": [{"layer": "Sky"}]})", "/objects/0/layer: unknown layer \"Sky\"", 1},
        {"bad position", R"({"objects": [{"transform": {"position": [1, 2]}}]})", "/objects/0/transform/position: expected a Vec3", 1},
        {"transform not an object", R"({"objects": [{"transform": 1}]})", "/objects/0/transform: expected a transform", 1},
        {"children not a list", R"({"objects": [{"children": {}}]})", "/objects/0/children: expected an array of children", 1},
        {"missing template", R"({"objects": [{"template": "templates/Gone.json"}, {"name": "ok"}]})",
         "bad.json: /objects/0/template: missing template \"templates/Gone.json\"", 1},
        {"template outside assets", R"({"objects": [{"template": "../../etc/passwd"}]})", "/objects/0/template: template \"../../etc/passwd\" is refused", 0},
        {"template with children", R"({"objects": [{"template": "templates/Crate.json", "children": []}]})",
         "/objects/0/children: unknown key \"children\"", 1},
        {"event of an unknown method", R"({"objects": [{"components": [{"type": "TestDoor", "fields": {"onOpen": [{"target": null, "component": "TestCounter", "method": "Fly"}]}}]}]})",
         "/fields/onOpen/0/method: no method \"Fly\" is registered for TestCounter", 1},
        {"event of an unknown type", R"({"objects": [{"components": [{"type": "TestDoor", "fields": {"onOpen": [{"component": "Ghost", "method": "Boo"}]}}]}]})",
         "/fields/onOpen/0/component: unknown component type \"Ghost\"", 1},
        {"event with a dangling target", R"({"objects": [{"components": [{"type": "TestDoor", "fields": {"onOpen": [{"target": 5, "component": "TestCounter", "method": "Bump"}]}}]}]})",
         "/fields/onOpen/0/target: dangling reference", 1},
        {"event argument of a bad kind", R"({"objects": [{"components": [{"type": "TestDoor", "fields": {"onOpen": [{"component": "TestCounter", "method": "Add", "argument": [1]}]}}]}]})",
         "/fields/onOpen/0/argument: expected an argument", 1},
    };
    // Objects from earlier rows are not removed here, so the scene grows as the table runs. That
    // does not disturb the counts, because Feed counts the roots of its own build result.
    for (const Case& c : cases) {
        log.Clear();
        int roots = Feed(c.json);
        EXPECT_EQ(roots, c.roots) << c.what;
        // Exactly one, not at least one: a fault that sets off a second, follow-on error fails
        // here even when the first message is right.
        EXPECT_EQ(log.Count(LogLevel::Error), 1) << c.what;
        // The failure text checks for an empty log first, since a row that logged nothing has no
        // message at index 0.
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.fragment))
            << c.what << ": " << (log.Messages().empty() ? std::string("(no log)") : log.Messages()[0]);
        Tick();  // what was built also runs
    }
}

// The good counterpart of the unknown-layer row: the name passes through the fixture's resolver
// and the object ends up on layer 8 without an error.
TEST_F(BadInputTest, LayersByName) {
    ASSERT_EQ(Feed(R"({"objects": [{"name": "S", "layer": "Shootable"}]})"), 1);
    EXPECT_EQ(engine().Find("S")->layer(), 8);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Damages a good scene in two ways. Cutting it short has a known result, which is checked
// strictly; swapping bytes may leave valid JSON, so there the test only has to get through.
TEST_F(BadInputTest, TruncatedAndMangledCopiesOfARealSceneNeverCrash) {
    std::ifstream in(SHAMBLE_TEST_DIR "/engine/data/assets/scenes/RoundTrip.json");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    // A file that could not be opened gives empty text. The prefix loop would then pass without
    // testing anything, and the modulo by m.size() further down would divide by zero.
    ASSERT_GT(text.size(), 100u);
    // Every prefix is malformed: exactly one error, nothing built.
    for (std::size_t n = 0; n + 2 < text.size(); n += 5) {
        log.Clear();
        EXPECT_EQ(Feed(text.substr(0, n)), -1) << n;
        EXPECT_EQ(log.Count(LogLevel::Error), 1) << n;
    }
    // Bytes swapped for JSON punctuation and digits: whatever comes out, no crash.
    std::mt19937 rng(7);
    // The last two bytes are a control character and 0xFF, which cannot occur in valid UTF-8, so
    // the parser's handling of bad text is exercised along with its grammar.
    const char pool[] = "{}[]\",:0123456789ntf \x01\xff";
    for (int round = 0; round < 300; ++round) {
        std::string m = text;
        // The size of pool includes the terminating zero, and the -1 leaves it out of the draw. Up
        // to three bytes change per round, fewer when two draws hit the same position or pick the
        // byte already there.
        for (int k = 0; k < 3; ++k) m[rng() % m.size()] = pool[rng() % (sizeof(pool) - 1)];
        Feed(m);
        Tick();
    }
}

TEST_F(BadInputTest, DeepNestingIsRefusedNotOverflowed) {
    // 300 objects deep is 600 JSON levels: past the object limit, within the parser's.
    std::string deep = R"({"objects": [)";
    const int depth = 300;
    for (int i = 0; i < depth; ++i) deep += R"({"children": [)";
    for (int i = 0; i < depth; ++i) deep += "]}";
    deep += "]}";
    log.Clear();
    // The outermost object still counts as built. Only the part below the limit is dropped, and
    // with one error, not one for each level left out.
    EXPECT_EQ(Feed(deep), 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains("objects are nested too deep"));
}

// Values nested deeper than the parser allows are refused while the text is
// parsed, before anything copies, dumps or walks them: one error naming the
// file, the line and column and the JSON pointer of the place.
TEST_F(BadInputTest, DeepValuesAreRefusedWhileParsing) {
    // The limit comes from the parser, but the texts checked below spell out 1024 and a column
    // worked out from it, so a change of the constant means changing those too.
    const int limit = engine::Assets::kMaxJsonDepth;
    struct Case {
        const char* what;
        std::string head;  // the text before the deep value
        // Must match the brackets in head. For the rotation row these are the file object, the
        // objects array, the entry and the transform, which makes 4; a wrong count shifts both the
        // accepted depth and the expected column.
        int open;          // containers open where the deep value starts
        const char* unit;  // one level of it: "[" or {"a": ...}
        const char* close;
        std::string tail;
        const char* pointer;  // the start of the pointer in the error
    };
    const std::string door = R"({"objects": [{"id": 1, "components": [{"type": "TestDoor", "fields": )";
    // The rows put the deep value in places that different readers would handle later, including
    // one text that is not a scene at all. The last row has a key with an escaped quote, which the
    // pointer must show unescaped and which must not end the string early.
    const Case cases[] = {
        {"rotation as nested arrays", R"({"objects": [{"transform": {"rotation": )", 4, "[", "]", "}}]}",
         "at /objects/0/transform/rotation/0/0/0"},
        {"reference as a nested object", door + R"({"partner": )", 6, R"({"a": )", "}", "}}]}]}",
         "at /objects/0/components/0/fields/partner/a/a/a"},
        {"event argument holding an object", door + R"({"onOpen": [{"component": "TestCounter", "method": "Add", "argument": {"object": )",
         9, "[", "]", "}}]}}]}]}", "at /objects/0/components/0/fields/onOpen/0/argument/object/0/0"},
        {"material ints entry", R"({"shader": "Standard", "ints": {"_Mode": )", 2, "[", "]", "}}", "at /ints/_Mode/0/0"},
        {"a bare array", "", 0, "[", "]", "", "at /0/0/0"},
        {"after a key holding an escaped quote", R"({"a\"": )", 1, "[", "]", "}", "at /a\"/0/0"},
    };
    for (const Case& c : cases) {
        // Tries the deepest accepted text, the first refused one and one far beyond. The last two
        // must report the same place, because the parser stops where the limit is crossed and not
        // at the end of the text.
        for (int total : {limit, limit + 1, 100000}) {
            // The containers already open in head use up part of the depth, so total is the depth
            // of the whole text. With 4 open and a total of 1024, the deep value adds 1020 levels.
            const int levels = total - c.open;
            std::string text = c.head;
            // Eight bytes per level is enough for the longest unit, six characters, plus its one
            // closing character.
            text.reserve(text.size() + static_cast<std::size_t>(levels) * 8);
            for (int i = 0; i < levels; ++i) text += c.unit;
            text += "0";
            for (int i = 0; i < levels; ++i) text += c.close;
            text += c.tail;
            log.Clear();
            auto doc = engine::Assets::ParseJson(text, "bad.json");
            if (total <= limit) {
                EXPECT_TRUE(doc.has_value()) << c.what << " at exactly the limit";
                EXPECT_EQ(log.Count(LogLevel::Error), 0) << c.what;
                continue;
            }
            EXPECT_FALSE(doc.has_value()) << c.what;
            EXPECT_EQ(log.Count(LogLevel::Error), 1) << c.what;
            // The container that opens level limit + 1.
            const std::size_t column = c.head.size() + std::strlen(c.unit) * static_cast<std::size_t>(limit - c.open) + 1;
            const std::string place = "bad.json: malformed JSON: line 1, column " + std::to_string(column) + ", " + c.pointer;
            EXPECT_TRUE(log.Contains(LogLevel::Error, place)) << c.what << ": " << (log.Messages().empty() ? "" : log.Messages()[0]);
            EXPECT_TRUE(log.Contains(LogLevel::Error, "values are nested deeper than 1024 levels")) << c.what;
        }
    }
    // Brackets inside strings are text, and lines are counted.
    std::string text = "{\"objects\": [{\"name\": \"" + std::string(5000, '[') + "\"},\n";
    for (int i = 0; i < 2000; ++i) text += "[";
    log.Clear();
    EXPECT_FALSE(engine::Assets::ParseJson(text, "bad.json").has_value());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "bad.json: malformed JSON: line 2, column 1023, at /objects/1/0/0"));
}

// A value quoted in an error is cut short: a wide reference value gives one
// readable line, not the whole value again.
TEST_F(BadInputTest, ValuesQuotedInErrorsAreCutShort) {
    const std::string wide = R"({"objects": [{"components": [{"type": "TestDoor", "fields": {"partner": {"k": ")" +
                             std::string(100000, 'a') + R"("}}}]}]})";
    EXPECT_EQ(Feed(wide), 1);
    // Stops the test if nothing was logged, since the next line reads the first message.
    ASSERT_EQ(log.Count(LogLevel::Error), 1);
    const std::string m = log.Messages()[0];
    EXPECT_TRUE(log.Contains(LogLevel::Error, R"(bad.json: /objects/0/components/0/fields/partner: expected a reference (a local id or null), got {"k":"aaaa)")) << m;
    EXPECT_LT(m.size(), 250u);
    EXPECT_EQ(m.substr(m.size() - 3), "...");
}

// A door whose open event opens itself: the chain stops at the nesting
// limit with one error, and the next open is refused (and reported) alike.
TEST_F(BadInputTest, AnEventListCallingItselfStopsAtTheNestingLimit) {
    // The event's target is id 1, the very object being read, so a reference to the object that
    // holds it has to resolve without an error.
    ASSERT_EQ(Feed(R"({"objects": [{"name": "Door", "id": 1, "components": [{"type": "TestDoor", "fields": {"onOpen": [{"target": 1, "component": "TestDoor", "method": "Open"}]}}]}]})"),
              1);
    auto* door = engine().Find("Door")->GetComponent<dt::TestDoor>();
    ASSERT_NE(door, nullptr);
    log.Clear();
    door->Open();
    // The direct call counts once and each permitted nested call once more, so a limit of 32 gives
    // 33 openings.
    EXPECT_EQ(door->opened, 1 + engine::EventList::kMaxNesting);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Event calls nest more than 32 deep (does an event list call itself?); TestDoor.Open on \"Door\" is skipped"));
    door->Open();
    // Another 33 openings, 66 in all, show that the nesting depth went back to zero after the
    // refused call. If it had stuck at the limit, the second call could not go as deep.
    EXPECT_EQ(door->opened, 2 * (1 + engine::EventList::kMaxNesting));
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
}

// Loads settings by bare name; the messages below show that the name becomes
// resources/<name>.json. A file that is absent gives null silently, while a file that is present
// but unusable gives null and one error.
TEST_F(BadInputTest, SettingsAssets) {
    auto* s = engine::Resources::Load<dt::TestSetting>("TestSetting");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->poolSize, 12);
    EXPECT_EQ(s->names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(s->color, engine::Color(1, 0, 0, 1));
    EXPECT_EQ(engine::Resources::Load<dt::TestSetting>("TestSetting"), s);  // one shared copy
    EXPECT_EQ(log.Count(LogLevel::Error), 0);

    struct Case {
        const char* name;
        const char* fragment;  // null: missing, no log
        bool loads;
    };
    // A bad field does not refuse the asset, so BadSetting loads and still logs an error. A wrong
    // type, broken JSON or a path that leaves the folder refuses it whole.
    const Case cases[] = {
        {"Missing", nullptr, false},
        {"BadSetting", "resources/BadSetting.json: /fields/poolSize: expected an integer, got a string", true},
        {"WrongType", "resources/WrongType.json: /type: is a SomethingElse, not a TestSetting", false},
        {"Truncated", "resources/Truncated.json: malformed JSON", false},
        {"../scenes/RoundTrip", "is refused", false},
    };
    for (const Case& c : cases) {
        log.Clear();
        auto* r = engine::Resources::Load<dt::TestSetting>(c.name);
        EXPECT_EQ(r != nullptr, c.loads) << c.name;
        EXPECT_EQ(log.Count(LogLevel::Error), c.fragment ? 1 : 0) << c.name;
        if (c.fragment) {
            EXPECT_TRUE(log.Contains(c.fragment)) << c.name << ": " << log.Messages()[0];
        }
    }
    // The faulty field keeps its default while the good one beside it is applied, so a single
    // typing mistake costs one value and not the asset.
    auto* bad = engine::Resources::Load<dt::TestSetting>("BadSetting");
    EXPECT_EQ(bad->poolSize, 4);  // the default stays
    EXPECT_EQ(bad->names, std::vector<std::string>{"kept"});
}

}  // namespace
