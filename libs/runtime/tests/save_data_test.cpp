// Save data: file names and folders, the file format, reading and writing, failures, JSON conversions.

#include "qz/runtime/records.h"
#include "qz/runtime/save_data.h"

#include "qz/log/log.h"
#include "qz/script/engine.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace qz;
using namespace qz::runtime;
using qz::script::Value;
namespace fs = std::filesystem;

namespace {

// Points XDG_DATA_HOME at a fresh folder and unsets APPDATA for the length of a test.
class SaveData : public ::testing::Test {
protected:
    // Each variable's old value is recorded before any is changed, with nullopt for one that was
    // unset, so TearDown can tell "unset" from "set to an empty text". HOME is saved as well
    // because the path test overwrites and unsets it.
    void SetUp() override {
        for (const char* v : {"APPDATA", "XDG_DATA_HOME", "HOME"}) {
            const char* old = std::getenv(v);
            saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
        }
        // mkdtemp replaces the X's in place with the name it picked, so the template has to be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/qz_save_test_XXXXXX";
        ASSERT_TRUE(::mkdtemp(tmpl));
        dir_ = tmpl;
        ::unsetenv("APPDATA");
        ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    }
    // Restores the environment first, then deletes the folder. Write permission comes back before
    // remove_all because a test may stop while the saves folder is read-only, and its entries
    // could not be deleted then. The error_code overloads keep a missing folder from throwing.
    void TearDown() override {
        for (const auto& [name, value] : saved_)
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        std::error_code ec;
        fs::permissions(saves(), fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    fs::path saves() const { return dir_ / "Quorizel" / "saves"; }
    // The folders are made first because ofstream creates only the file. The stream is a
    // temporary, so the bytes are flushed and the file closed when the statement ends, before a
    // test loads it.
    void write_file(const fs::path& p, std::string_view bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string read_file(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir_;
    // Pairs of variable name and former value. nullopt means the variable was not set and has to
    // be unset again.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// One underscore stands for each replaced character, not for each byte: "Größe" gives "Gr__e"
// although ö and ß take two bytes each in UTF-8. Bytes that are not valid UTF-8 count one by one,
// so "\xFF\xFEok" gives "__ok". An empty name falls back to "film".
TEST(SaveName, Sanitised) {
    struct Case {
        std::string name, expected;
    };
    for (const Case& c : {Case{"Mein Spiel!", "Mein_Spiel_"}, Case{"Größe", "Gr__e"}, Case{"", "film"},
                          Case{"../../etc/passwd", "______etc_passwd"}, Case{"a/b\\c", "a_b_c"},
                          Case{std::string("x\0y", 3), "x_y"}, Case{"..", "__"}, Case{"\xFF\xFEok", "__ok"},
                          Case{"日本", "__"}, Case{"A-z_9", "A-z_9"}})
        EXPECT_EQ(sanitize_save_name(c.name), c.expected) << c.name;
    EXPECT_EQ(sanitize_save_name(std::string(500, 'a')).size(), kMaxSaveNameBytes);
    // Pins the limit to a number: 300 slashes become underscores and are cut to 200.
    EXPECT_EQ(sanitize_save_name(std::string(300, '/')), std::string(200, '_'));
}

// The folder is looked up in the order APPDATA, XDG_DATA_HOME, HOME, and the variables are read on
// each call, so the test can change them between two calls. The steps build on each other: each
// one keeps the values set before it.
TEST_F(SaveData, PathFollowsTheDataFolderVariables) {
    EXPECT_EQ(save_path("Spiel"), saves() / "Spiel.json");
    // Whatever the name, the file lies directly in the saves folder.
    for (const std::string& name : std::vector<std::string>{"../x", "/abs/path", std::string("a\0/..", 5), "..", "é/../.."})
        EXPECT_EQ(save_path(name)->parent_path(), saves()) << name;
    ::setenv("APPDATA", "/tmp/appdata-test", 1);
    // XDG_DATA_HOME still holds the temporary folder here, so this result shows that APPDATA wins
    // when both are usable.
    EXPECT_EQ(save_path("a"), fs::path("/tmp/appdata-test/Quorizel/saves/a.json"));
    // Empty or relative values count as unset, in the same order.
    ::setenv("APPDATA", "", 1);
    EXPECT_EQ(save_path("a"), saves() / "a.json");
    ::setenv("APPDATA", "relative", 1);
    EXPECT_EQ(save_path("a"), saves() / "a.json");
    ::setenv("XDG_DATA_HOME", "", 1);
    ::setenv("HOME", "/home/tester", 1);
    // Only the HOME fallback adds ".local/share"; the other two variables name the data folder
    // itself.
    EXPECT_EQ(save_path("a"), fs::path("/home/tester/.local/share/Quorizel/saves/a.json"));
    ::setenv("XDG_DATA_HOME", "rel/ative", 1);
    EXPECT_EQ(save_path("a"), fs::path("/home/tester/.local/share/Quorizel/saves/a.json"));
    ::unsetenv("HOME");
    // With HOME gone, APPDATA relative and XDG_DATA_HOME relative, no usable folder is left and
    // the optional path is empty.
    EXPECT_FALSE(save_path("a"));
    write_save("a", {{"k", "1"}});  // no path: nothing happens
    EXPECT_TRUE(load_save("a").empty());
}

TEST_F(SaveData, WriteThenLoadRoundTrips) {
    // The values are plain texts to the file format. They include quotes and backslashes, an empty
    // text, a line break and a control character, so the round trip only holds if escaping and
    // unescaping match.
    SaveMap m{{"score", "12"}, {"name", "\"Zoë \\\"Q\\\"\""}, {"leer", ""}, {"zeile", "a\nb\x01"}};
    write_save("Mein Spiel!", m);
    fs::path file = saves() / "Mein_Spiel_.json";
    ASSERT_TRUE(fs::exists(file));
    std::string text = read_file(file);
    EXPECT_EQ(text.substr(0, 2), "{\"");
    // The value "a\nb\x01" contains a line break, so this also shows that it is written as an
    // escape and not as a raw byte.
    EXPECT_EQ(text.find('\n'), std::string::npos);  // compact
    EXPECT_EQ(load_save("Mein Spiel!"), m);
    EXPECT_EQ(std::distance(fs::directory_iterator(saves()), fs::directory_iterator()), 1);  // no temporary left
    // A write replaces the whole file and merges nothing: "name", "leer" and "zeile" are gone
    // after this one.
    write_save("Mein Spiel!", {{"score", "13"}});
    EXPECT_EQ(load_save("Mein Spiel!"), (SaveMap{{"score", "13"}}));
}

// A save is one flat JSON object whose values are all strings. Anything else gives an empty map,
// never a part of the data: in {"a":"1"}x the pair before the stray x is dropped too. Each case
// that should load has at least one key, so empty() is enough to tell the outcomes apart.
TEST_F(SaveData, MalformedFilesLoadEmpty) {
    struct Case {
        std::string content;
        bool loads;
    };
    for (const Case& c : {Case{"{\"a\":\"1\"} \t\r\n", true}, Case{"{\"b\":\"\"}", true}, Case{"[\"a\"]", false},
                          Case{"{\"a\":1}", false}, Case{"{\"a\":\"1\"}x", false}, Case{"{\"a\":\"1\",}", false},
                          Case{"{\"a\":\"\xFF\"}", false}, Case{"{\"a\":\"\\ud800\"}", false}, Case{"", false},
                          Case{"{\"a\":\"1\"", false}, Case{std::string(1000, '{'), false}})
    {
        write_file(saves() / "f.json", c.content);
        EXPECT_EQ(load_save("f").empty(), !c.loads) << c.content.substr(0, 40);
    }
    EXPECT_EQ(parse_save("{\"a\":\"\\u00e9\\ud83d\\ude00\"}").at("a"), "é😀");
    // A file beyond the size limit is not read at all.
    std::string huge = "{\"a\":\"" + std::string(kMaxSaveFileBytes, 'x') + "\"}";
    // The text is well-formed and the quotes and braces put it 8 bytes over the limit, so the size
    // alone decides that it is refused.
    write_file(saves() / "huge.json", huge);
    EXPECT_TRUE(load_save("huge").empty());
    EXPECT_TRUE(load_save("missing").empty());
}

// Makes two writes fail in different ways. The read-only folder stops an ordinary user but not
// root, while a non-empty folder in the place of the target file stops both, so at least one
// warning appears under either account.
TEST_F(SaveData, FailedWriteWarnsAndKeepsTheOldSave) {
    write_save("s", {{"k", "1"}});
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    qz::log::add_sink(sink);
    // A folder that cannot be written to (root can write anywhere, so replace the file by a folder too).
    fs::permissions(saves(), fs::perms::owner_read | fs::perms::owner_exec);
    write_save("s", {{"k", "2"}});
    fs::permissions(saves(), fs::perms::owner_all);
    fs::create_directories(saves() / "t.json" / "inner");
    write_save("t", {{"k", "3"}});
    // The sink writes into the local stream, so it has to leave the logger before that stream goes
    // out of scope.
    qz::log::remove_sink(sink);
    EXPECT_NE(out.str().find("Spielstand konnte nicht gespeichert werden: "), std::string::npos);
    // Root ignores the folder's permissions, so its second write succeeds and "2" is the right
    // answer there. For other users the first save has to survive.
    EXPECT_EQ(load_save("s").at("k"), geteuid() == 0 ? "2" : "1");
    EXPECT_TRUE(fs::is_directory(saves() / "t.json"));
    // Looks for leftovers of a failed write, whose names would have something after ".json". The
    // folder "t.json" itself does not match, because no second dot follows.
    for (const auto& entry : fs::directory_iterator(saves()))
        EXPECT_EQ(entry.path().filename().string().find(".json."), std::string::npos) << entry.path();
}

// The writer keeps to the same limit as the reader, measured on the finished text. The second map
// holds 8388609 quotes, about half the limit, but each is escaped to two bytes, which makes
// 16777218 bytes against 16777216 allowed.
TEST_F(SaveData, DataBeyondWhatTheReaderTakesIsNotWritten) {
    write_save("s", {{"k", "1"}});
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    qz::log::add_sink(sink);
    const std::string refused = "Spielstand konnte nicht gespeichert werden: " + (saves() / "s.json").string() +
                                ": zu groß (höchstens 16777216 Bytes)";
    // Too large as it stands, and too large once its quotes are escaped.
    for (const SaveMap& m : {SaveMap{{"k", std::string(kMaxSaveFileBytes, 'x')}},
                             SaveMap{{"k", std::string(kMaxSaveFileBytes / 2 + 1, '"')}}}) {
        // Empties the captured log so that the warning found below belongs to this write and not
        // to the previous case.
        out.str("");
        write_save("s", m);
        EXPECT_NE(out.str().find(refused), std::string::npos) << out.str();
        EXPECT_EQ(load_save("s"), (SaveMap{{"k", "1"}}));
    }
    qz::log::remove_sink(sink);
}

TEST_F(SaveData, AnUnreadableSaveIsMovedAsideBeforeTheFirstWrite) {
    const fs::path file = saves() / "f.json", bak = saves() / "f.json.bak";
    // Three ways for a file to be unreadable: not JSON, a value that is not a string, and valid
    // JSON over the size limit. Each round rewrites both files and uses a new Runtime, since the
    // move happens once per loaded name.
    for (const std::string& content : {std::string("kaputt"), std::string("{\"a\":1}"),
                                       "{\"a\":\"" + std::string(kMaxSaveFileBytes, 'x') + "\"}"}) {
        write_file(file, content);
        write_file(bak, "älter");
        Runtime rt;
        rt.world = test::make_world(test::doc_with_root({}));
        rt.set_save_name("f");
        EXPECT_TRUE(rt.world->save_data.empty());
        rt.write_changed_save();  // nothing changed: the file stays as it is
        EXPECT_EQ(read_file(file), content);

        std::ostringstream out;
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
        qz::log::add_sink(sink);
        // Changing the map alone writes nothing; the save_dirty flag is what write_changed_save
        // looks at, so both are set together.
        rt.world->save_data = {{"neu", "1"}};
        rt.world->save_dirty = true;
        rt.write_changed_save();
        qz::log::remove_sink(sink);
        EXPECT_EQ(read_file(bak), content);  // the older copy is replaced
        EXPECT_EQ(load_save("f"), (SaveMap{{"neu", "1"}}));
        EXPECT_NE(out.str().find("Spielstand " + file.string() + " war nicht lesbar und wurde nach " + bak.string() +
                                 " verschoben"),
                  std::string::npos)
            << out.str();
        // Once only: later writes leave the copy alone.
        rt.world->save_data = {{"neu", "2"}};
        // If the file were moved aside again here, the copy would hold {"neu":"1"} and the
        // original content would be lost.
        rt.world->save_dirty = true;
        rt.write_changed_save();
        EXPECT_EQ(read_file(bak), content);
        EXPECT_EQ(load_save("f"), (SaveMap{{"neu", "2"}}));
    }
}

// set_save_name replaces the map with the file's content and does not merge, so "alt" disappears.
// Loading does not count as a change, which is why the flag stays clear.
TEST_F(SaveData, RuntimeLoadsOnSaveNameAndWritesChangesOnce) {
    write_save("Film", {{"hoch", "5"}});
    Runtime rt;
    rt.world = test::make_world(test::doc_with_root({}));
    rt.world->save_data = {{"alt", "1"}};
    rt.write_changed_save();  // not dirty: nothing
    rt.set_save_name("Film");
    EXPECT_EQ(rt.world->save_data, (SaveMap{{"hoch", "5"}}));
    EXPECT_FALSE(rt.world->save_dirty);
    rt.world->save_data["hoch"] = "6";
    rt.world->save_dirty = true;
    rt.write_changed_save();
    EXPECT_FALSE(rt.world->save_dirty);
    EXPECT_EQ(load_save("Film").at("hoch"), "6");
    Runtime unnamed;
    unnamed.world = test::make_world(test::doc_with_root({}));
    unnamed.world->save_dirty = true;
    unnamed.write_changed_save();  // no name: the flag still clears
    EXPECT_FALSE(unnamed.world->save_dirty);
}

// A number with a fraction or an exponent becomes a float even when it is whole, as 1e2 does;
// others become integers while they fit. 9223372036854775808 is one more than the largest signed
// 64-bit value, so it turns into a float and does not wrap.
TEST(DataToValue, Conversions) {
    auto v = data_to_value(" {\"n\": null, \"t\": true, \"i\": -12, \"f\": 2.5, \"e\": 1e2, \"s\": \"ä\\n\", \"a\": [1, [2]]} ");
    ASSERT_TRUE(v);
    const auto& m = v->as_map();
    EXPECT_TRUE(m.at("n").is_unit());
    EXPECT_TRUE(m.at("t").as_bool());
    EXPECT_EQ(m.at("i").as_int(), -12);
    EXPECT_EQ(m.at("f").as_float(), 2.5);
    EXPECT_TRUE(m.at("e").is_float());
    EXPECT_EQ(m.at("s").as_string(), "ä\n");
    EXPECT_EQ(m.at("a").as_array()[1].as_array()[0].as_int(), 2);
    EXPECT_TRUE(data_to_value("9223372036854775808")->is_float());  // beyond 64 bits
    for (std::string bad : {"", "1 2", "[1,]", "{\"a\"}", "'a'", "01", "\"\xC3\"", "nul", "[", "1.", "-"})
        EXPECT_FALSE(data_to_value(bad)) << bad;
    // Arrays and objects may nest 128 deep, and the 129th level is refused.
    EXPECT_TRUE(data_to_value(std::string(128, '[') + std::string(128, ']')));
    EXPECT_FALSE(data_to_value(std::string(129, '[') + std::string(129, ']')));
    // A plain value inside the deepest level adds no level of its own.
    EXPECT_TRUE(data_to_value(std::string(128, '[') + "1" + std::string(128, ']')));
    // Objects count towards the same limit as arrays: 127 arrays and one object make exactly 128
    // levels.
    EXPECT_TRUE(data_to_value(std::string(127, '[') + "{\"a\":\"b\"}" + std::string(127, ']')));
    EXPECT_FALSE(data_to_value(std::string(100000, '[')));
}

TEST(ValueToData, ScriptValuesAsJson) {
    qz::script::Engine engine;
    qz::script::Map map;
    // "b" goes in before "a", yet the expected text below lists "a" first, so the output follows
    // key order and not insertion order.
    map.emplace("b", Value(true));
    map.emplace("a", Value(int64_t(3)));
    qz::script::FnPtr plain("f"), curried("g");
    curried.curried_mut().push_back(Value(int64_t(1)));
    struct Case {
        Value value;
        std::string json;
    };
    // Kinds without a JSON form of their own get a near one: NaN becomes null, a character a
    // string, a blob an array of numbers, and a function pointer its name. With curried arguments
    // it becomes an array that starts with the name, as in ["g",1].
    for (const Case& c : {Case{Value(), "null"}, Case{Value(false), "false"}, Case{Value(int64_t(1200)), "1200"},
                          Case{Value(2.5), "2.5"}, Case{Value(2.0), "2.0"}, Case{Value(std::nan("")), "null"},
                          Case{Value("a\"b"), "\"a\\\"b\""}, Case{Value::character(U'é'), "\"é\""},
                          Case{Value(qz::script::Array{Value(int64_t(1)), Value("x")}), "[1,\"x\"]"},
                          Case{Value::blob({1, 255}), "[1,255]"}, Case{Value(map), "{\"a\":3,\"b\":true}"},
                          Case{Value(plain), "\"f\""}, Case{Value(curried), "[\"g\",1]"}}) {
        auto text = value_to_data(c.value, &engine);
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, c.json);
    }
    // Written values read back as the same kinds (a whole float stays a float).
    EXPECT_TRUE(data_to_value(*value_to_data(Value(2.0), &engine))->is_float());
    Value deep;
    // Each pass wraps the previous value in one more array. 200 levels exceed the limit, so the
    // result is empty instead of a cut-off text.
    for (int i = 0; i < 200; ++i) deep = Value(qz::script::Array{deep});
    EXPECT_FALSE(value_to_data(deep, &engine));
    // 128 levels with a value inside are written, and read back.
    Value levels(int64_t(1));
    for (int i = 0; i < 128; ++i) levels = Value(qz::script::Array{levels});
    // Writer and reader have to agree on the depth: a value that could be written but not read
    // back would lose the player's data.
    auto written = value_to_data(levels, &engine);
    ASSERT_TRUE(written);
    EXPECT_TRUE(data_to_value(*written));
}

}  // namespace
