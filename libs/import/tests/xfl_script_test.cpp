// Frame scripts of XFL files: the timeline statements become calls, the rest is kept as comments under
// the header, and whatever the text, the result compiles, so that the frame's converted calls run.

#include "xfl_import.h"
#include <qz/script/engine.h>

#include <gtest/gtest.h>

namespace qz::import {
namespace {

// Passes frame script texts through `convert_frame_script`, and single statements through
// `convert_source_call`, and compares the results character by character. Results of the first are
// also compiled by a script engine, since text that matches its expectation could still be invalid
// script. The expected texts share this header, which must equal the converter's own line exactly;
// it stands between the converted calls and the lines kept as comments, and is absent when no line
// is kept.
const std::string kHeader = "// --- Original-Script (nicht automatisch konvertiert) ---";

void expect_compiles(const std::string& script) {
    // A new engine for each script, so nothing compiled for one case can help or hinder the next.
    script::Engine engine;
    auto ast = engine.compile(script);
    EXPECT_TRUE(ast) << script << "\n" << (ast ? "" : ast.error().message);
}

TEST(XflScript, ConvertsTheTimelineStatementsAndKeepsTheRest) {
    struct Case {
        const char* name;
        std::string text;
        std::string script;
    } cases[] = {
        {"stop", "stop();", "stop();"},
        {"semicolon added", "this.play()", "play();"},
        {"frame steps", "nextFrame();\nprevFrame();\nthis.stop();", "next_frame();\nprev_frame();\nstop();"},
        {"label", "gotoAndPlay('intro');", "goto_and_play(\"intro\");"},
        {"two semicolons", "gotoAndStop(5);;", "goto_and_stop(5);"},
        {"no arguments", "gotoAndStop()", "goto_and_stop();"},
        {"negative and fractional numbers", "gotoAndStop(-1)\ntrace(2.5)", "goto_and_stop(-1);\ntrace(2.5);"},
        {"double-quoted text", "trace(\"don't\")", "trace(\"don't\");"},
        {"text needing escapes", "trace('a\"b')", "trace(\"a\\\"b\");"},
        {"blank before the parenthesis", "gotoAndStop (5)", kHeader + "\n// gotoAndStop (5)"},
        {"longer name", "traceLog(x)", kHeader + "\n// traceLog(x)"},
        {"method of another object", "this.gotoAndStop(3)", kHeader + "\n// this.gotoAndStop(3)"},
        {"converted first", "stop();\nvar a = 1;\nplay();",
         "stop();\nplay();\n" + kHeader + "\n// var a = 1;"},
        {"empty statements vanish", ";;\n\n   \nstop()", "stop();"},
        {"white space only", " \t\r\n\u3000 ", ""},
        {"indentation kept", "if (a) {\n    stop();\n    a = 2;\n}",
         "stop();\n" + kHeader + "\n// if (a) {\n//     a = 2;\n// }"},
        {"windows line breaks", "stop();\r\nvar x = 2;\r\n", "stop();\n" + kHeader + "\n// var x = 2;"},
        {"unicode spaces around", "\u2003stop();\u00A0\n\u3000play()\u2029", "stop();\nplay();"},
        // Arguments that are more than one literal stay unconverted rather than become live code.
        {"an apostrophe inside", "trace('don't');\nstop();", "stop();\n" + kHeader + "\n// trace('don't');"},
        {"an expression", "gotoAndPlay(frame + 1)", kHeader + "\n// gotoAndPlay(frame + 1)"},
        {"two arguments", "gotoAndPlay('Szene 2', 1)", kHeader + "\n// gotoAndPlay('Szene 2', 1)"},
        {"a backslash", "trace('a\\'b')", kHeader + "\n// trace('a\\'b')"},
        {"blanks inside", "gotoAndStop( 5 )", kHeader + "\n// gotoAndStop( 5 )"},
        {"code after the call", "trace(1); quit()", kHeader + "\n// trace(1); quit()"},
        {"half a number", "gotoAndStop(5.)", kHeader + "\n// gotoAndStop(5.)"},
    };
    // Converted calls move ahead of the kept lines: `stop(); var a = 1; play();` on three lines
    // gives both calls, then the header, then the commented variable. A call inside an `if` block
    // is lifted out too, and runs whatever the condition says.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string script = convert_frame_script(c.text);
        EXPECT_EQ(script, c.script);
        expect_compiles(script);
    }
}

// Tests the matcher for one call by itself, with the source name and the new name given by the
// caller. `std::nullopt` means the statement is not exactly that call, and success adds the
// semicolon that the statement lacks.
TEST(XflScript, SourceCallsNeedTheNameAndBothParentheses) {
    struct Case {
        std::string_view statement;
        std::optional<std::string> result;
    } cases[] = {
        {"gotoAndStop(7)", "goto_and_stop(7);"},
        {"gotoAndStop", std::nullopt},
        {"gotoAndStop(", std::nullopt},
        {"gotoAndStop)", std::nullopt},
        {"gotoAndStop(7", std::nullopt},
        {"gotoAndStop\"x\"", std::nullopt},
        {"gotoAndStop('')", "goto_and_stop(\"\");"},
        {"gotoAndStop('\u00e4\u4e2d')", "goto_and_stop(\"\u00e4\u4e2d\");"},
        {"gotoAndStop(\"a'b\")", "goto_and_stop(\"a'b\");"},
        {"gotoAndStop('a\"b')", "goto_and_stop(\"a\\\"b\");"},
        {"gotoAndStop('x\")", std::nullopt},
        {"gotoAndStop(')", std::nullopt},
        {"gotoAndStop(-)", std::nullopt},
        {"gotoAndStop(1e3)", std::nullopt},
    };
    // Quotes must pair up with the same character, and the lone `'` cannot open and close at once.
    // A number needs a digit, so `-` fails, and an exponent as in `1e3` is refused. Text comes out
    // double-quoted, so only an inner double quote gains a backslash.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(convert_source_call(c.statement, "gotoAndStop", "goto_and_stop"), c.result);
    }
}

TEST(XflScript, EveryLineThatIsKeptStaysAComment) {
    // Whatever a kept line holds, it ends at its line break: the script language's comments run to a
    // line feed, and the lines are split there.
    std::string text = "stop();\nvar s = \"*/ play(); /*\";\n/* x\rgotoAndPlay(2) */\n\x01\xff\xfe\n}";
    // The bare carriage return does not split the line, so the `gotoAndPlay(2)` after it stays in
    // the same comment instead of becoming a call. The bytes 01, FF and FE come through unchanged
    // although they are no valid UTF-8.
    std::string script = convert_frame_script(text);
    EXPECT_EQ(script,
              "stop();\n" + kHeader +
                  "\n// var s = \"*/ play(); /*\";\n// /* x\rgotoAndPlay(2) */\n// \x01\xff\xfe\n// }");
    expect_compiles(script);
}

} // namespace
} // namespace qz::import
