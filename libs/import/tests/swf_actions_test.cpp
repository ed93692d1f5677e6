// SWF actions as frame scripts: the timeline actions as calls, the rest named in a comment, labels as
// string literals that no label can break out of, and every generated script compiling.

#include "swf_movie.h"

#include <qz/script/engine.h>

namespace qz::import::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace action = swf::action;

// Expected once per conversion, however many actions were left out: the row with five unconverted
// actions still gives a single warning.
const char* kPartial =
    "Komplexe SWF-Aktionen wurden nur teilweise konvertiert (siehe Kommentare in den Frame-Scripts)";

// Only compiles the script and does not run it, so calls such as `stop()` need no player behind
// them. An empty script has to pass too, since a list holding just the end action converts to one.
void expect_compiles(const std::string& script) {
    script::Engine engine;
    auto ast = engine.compile(script);
    EXPECT_TRUE(ast) << script << "\n" << (ast ? "" : ast.error().message);
}

// Frame numbers shift by one on the way: `goto_frame(9)` becomes `goto_and_stop(10)`. Skipped
// actions are named once each and in alphabetical order, after the calls, so the two Push actions
// of the fourth row appear as one name at the end of the comment.
TEST(SwfActions, TimelineActionsBecomeCallsTheRestAComment) {
    // The payload of a Push action: type 0 for a string, then the text `a` with its closing NUL.
    const Bytes push = {0, 'a', 0};
    Bytes cut = ActionWriter().op(action::Stop).take();
    // The two bytes after the opcode are the length, low byte first: 10 bytes are announced and
    // one follows. The conversion keeps the `stop()` before it and gives no warning.
    cut.insert(cut.end(), {0x96, 10, 0, 0, 'x'}); // a Push whose length runs past the bytes
    struct Case {
        const char* name;
        Bytes actions;
        const char* script;
        bool partial;
    } cases[] = {
        {"stop", ActionWriter().op(action::Stop).end().take(), "stop();", false},
        {"gotoAndPlay", ActionWriter().goto_frame(9).op(action::Play).end().take(),
         "goto_and_stop(10);\nplay();", false},
        {"frame steps", ActionWriter().op(action::NextFrame).op(action::PreviousFrame).take(),
         "next_frame();\nprev_frame();", false},
        {"a call left to port",
         ActionWriter()
             .op(0x96, push)
             .op(0x1C)
             .op(0x96, push)
             .op(0x3D)
             .op(0x17)
             .op(action::Stop)
             .end()
             .take(),
         "stop();\n// Nicht konvertierte SWF-Befehle: CallFunction, GetVariable, Pop, Push", true},
        {"an undefined opcode", ActionWriter().op(0x01).op(action::Play).take(),
         "play();\n// Nicht konvertierte SWF-Befehle: Unknown", true},
        {"only the end action", ActionWriter().end().take(), "", false},
        {"the end action ends the list", ActionWriter().op(action::Stop).end().op(action::Play).take(),
         "stop();", false},
        {"a last action that runs past the tag", cut, "stop();", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new converter for each row, because warnings collect in it and would otherwise carry
        // over to the next comparison.
        SwfConverter conv;
        conv.version = 8;
        std::string script = convert_swf_actions(conv, c.actions);
        EXPECT_EQ(script, c.script);
        EXPECT_EQ(conv.warnings, c.partial ? Warnings{kPartial} : Warnings{});
        expect_compiles(script);
    }
}

// A label ends up inside a string literal of the script; whatever its bytes, the literal holds exactly
// the label's text.
TEST(SwfActions, LabelsCannotBreakOutOfTheirLiteral) {
    // The last two columns check different things: `line` is the exact source text of the call,
    // `text` is what the literal must evaluate to when the script runs.
    struct Case {
        std::uint8_t version;
        std::string label; // the file's bytes
        std::string text;  // as decoded
        std::string line;
    } cases[] = {
        {8, "intro", "intro", R"(goto_and_stop("intro");)"},
        {8, "a\"b", "a\"b", R"(goto_and_stop("a\"b");)"},
        {8, "ende\\", "ende\\", R"(goto_and_stop("ende\\");)"},
        {8, "\\\"); quit(); //", "\\\"); quit(); //", R"(goto_and_stop("\\\"); quit(); //");)"},
        {8, "a\nb\rc\td", "a\nb\rc\td", R"(goto_and_stop("a\nb\rc\td");)"},
        {8, "\x01\x1F\x7F", "\x01\x1F\x7F", R"(goto_and_stop("\u0001\u001f\u007f");)"},
        {8, "\\b", "\\b", R"(goto_and_stop("\\b");)"},
        {8, "Spiel\xE4", "Spiel\uFFFD", "goto_and_stop(\"Spiel\uFFFD\");"},
        {5, "Spiel\xE4\x80\x81", "Spielä€\u0081", "goto_and_stop(\"Spielä€\u0081\");"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SwfConverter conv;
        conv.version = c.version;
        // The encoding follows the movie's version. In version 8 a lone E4 byte is invalid UTF-8
        // and becomes U+FFFD. In version 5 every byte is a character of its own: E4 80 81 gives ä,
        // € and U+0081, although the same three bytes would be one valid UTF-8 character.
        conv.text_encoding = swf_text_encoding(c.version);
        std::string script = convert_swf_actions(conv, ActionWriter().goto_label(c.label).end().take());
        EXPECT_EQ(script, c.line);
        expect_compiles(script);
        script::Engine engine;
        // The literal is compiled as a whole script, so running it yields the string itself. This
        // proves that the engine reads the escapes back to the label's text, which comparing
        // source text alone cannot show.
        auto ast = engine.compile(script_string_literal(c.text));
        ASSERT_TRUE(ast);
        script::Scope scope;
        auto value = engine.run(**ast, scope);
        ASSERT_TRUE(value) << value.error().to_string();
        EXPECT_EQ(engine.to_display(*value), c.text);
    }
}

TEST(SwfActions, ScriptsOfOneFrameJoin) {
    const Bytes stop = ActionWriter().op(action::Stop).end().take();
    const Bytes play = ActionWriter().op(action::Play).end().take();
    // Converts to an empty string. In the third frame it comes before a `stop()`, and the joined
    // script must not begin with a line break because of it.
    const Bytes empty = ActionWriter().end().take();
    MovieWriter m;
    m.add(swf::DoAction{stop}).add(swf::DoAction{play}).show_frame();
    m.add(swf::DoAction{empty}).show_frame();
    m.add(swf::DoAction{empty}).add(swf::DoAction{stop}).show_frame();
    ImportResult r = import_movie(m);
    // The layer with the scripts is expected first among the root layers, and `at` throws if the
    // import made no layer at all.
    const Layer& actions = r.document.root.layers.at(0);
    EXPECT_EQ(actions.name, "Aktionen");
    ASSERT_EQ(actions.keyframes.size(), 3u);
    EXPECT_EQ(actions.keyframes[0].script, "stop();\nplay();");
    EXPECT_EQ(actions.keyframes[1].script, ""); // an empty script still marks its frame
    EXPECT_EQ(actions.keyframes[2].script, "stop();");
    EXPECT_TRUE(r.warnings.empty());
}

} // namespace
} // namespace qz::import::test
