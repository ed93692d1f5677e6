// The action reader: operands of the two actions that carry them, names of the others, and where
// reading stops.

#include <qz/swf/actions.h>

#include "swf_writer.h"

#include <gtest/gtest.h>

namespace qz::swf {
namespace {

using testing::ActionWriter;

// Drains the reader and returns what it gave. The second argument of ActionReader is fixed at 8
// here. The extra next() after the loop checks that a reader that has stopped stays stopped, so
// every test using this helper covers that too.
std::vector<Action> read_all(ByteView bytes, bool* broken = nullptr) {
    ActionReader r(bytes, 8);
    std::vector<Action> out;
    while (auto a = r.next())
        out.push_back(*a);
    // Taken before the extra next() below, so it reports the state in which the loop itself ended.
    if (broken) *broken = r.broken();
    EXPECT_FALSE(r.next());
    return out;
}

std::vector<std::string_view> names(const std::vector<Action>& actions) {
    std::vector<std::string_view> out;
    for (const auto& a : actions)
        out.push_back(action_name(a.opcode));
    return out;
}

TEST(ActionReader, ReadsOperandsAndNames) {
    const uint8_t push_body[] = {0x00, 'x', 0x00};
    auto bytes = ActionWriter()
                     .goto_frame(9)
                     .op(action::Play)
                     .goto_label("say \"hi\"")
                     .op(0x96, push_body) // Push
                     .op(0x1C)            // GetVariable
                     .op(0x3D)            // CallFunction
                     .op(0x17)            // Pop
                     .op(0x16)            // undefined
                     .op(0xA0, {})        // undefined, with a length
                     .op(action::Stop)
                     .end()
                     .op(action::NextFrame) // after End: never read
                     .take();
    // Starts as true so that the check for false also proves that read_all wrote it.
    bool broken = true;
    auto actions = read_all(bytes, &broken);
    EXPECT_FALSE(broken);
    // Undefined opcodes are still returned as actions: 0x16 is a single byte, and 0xA0 has its top
    // bit set and so carries a length the reader can step over. End yields no entry, which leaves
    // ten names.
    EXPECT_EQ(names(actions),
              (std::vector<std::string_view>{"GotoFrame", "Play", "GotoLabel", "Push", "GetVariable",
                                             "CallFunction", "Pop", "Unknown", "Unknown", "Stop"}));
    EXPECT_EQ(actions[0].frame, 9);
    EXPECT_EQ(actions[2].label, "say \"hi\"");
    EXPECT_EQ(std::vector<uint8_t>(actions[3].body.begin(), actions[3].body.end()),
              std::vector<uint8_t>(std::begin(push_body), std::end(push_body)));
    EXPECT_EQ(actions[0].offset, 0u);
    // GotoFrame takes five bytes: the opcode, a 16-bit length and a 16-bit frame. Play therefore
    // starts at offset 5.
    EXPECT_EQ(actions[1].offset, 5u);
}

TEST(ActionReader, StopsAtWhatDoesNotFit) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t read;
        bool broken;
    };
    // Running out of bytes between two actions is a normal end; running out inside one is broken.
    // The declared length bounds the operands: GotoLabel with length 2 sees only 'a' and 'b', so
    // the 0x06 behind them can't help. Spare operand bytes are skipped: with length 3 the frame
    // takes two, the 9 is passed over and 0x06 is read next.
    const Case cases[] = {
        {"empty", {}, 0, false},
        {"only End", {0x00}, 0, false},
        {"no End", {0x07, 0x06}, 2, false},
        {"length cut", {0x07, 0x81, 0x02}, 1, true},
        {"length past the bytes", {0x07, 0x96, 0x05, 0x00, 1, 2}, 1, true},
        {"GotoFrame without its frame", {0x07, 0x81, 0x01, 0x00, 9, 0x06}, 1, true},
        {"GotoLabel without NUL", {0x07, 0x8C, 0x02, 0x00, 'a', 'b', 0x06}, 1, true},
        {"GotoFrame with extra bytes", {0x81, 0x03, 0x00, 4, 0, 9, 0x06}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool broken = false;
        EXPECT_EQ(read_all(c.bytes, &broken).size(), c.read);
        EXPECT_EQ(broken, c.broken);
    }
}

TEST(ActionReader, NamesOfTheTable) {
    struct Case {
        uint8_t opcode;
        std::string_view name;
    };
    // The last three samples are codes without a name. End (0x00) is among them.
    for (const auto& c :
         {Case{0x04, "NextFrame"}, Case{0x05, "PreviousFrame"}, Case{0x08, "ToggleQuality"},
          Case{0x26, "Trace"}, Case{0x31, "MBStringLength"}, Case{0x47, "Add2"}, Case{0x69, "Extends"},
          Case{0x83, "GetUrl"}, Case{0x8E, "DefineFunction2"}, Case{0x9A, "GetUrl2"},
          Case{0x9F, "GotoFrame2"}, Case{0x00, "Unknown"}, Case{0x2D, "Unknown"}, Case{0xFF, "Unknown"}}) {
        // The cast makes a failure print the number; a uint8_t would be printed as a character.
        EXPECT_EQ(action_name(c.opcode), c.name) << int(c.opcode);
    }
    // The exact total catches a name added or lost outside the samples above. The counter is an
    // int because a uint8_t would wrap to 0 before reaching 256.
    size_t defined = 0;
    for (int op = 0; op < 256; ++op)
        defined += action_name(uint8_t(op)) != "Unknown";
    EXPECT_EQ(defined, 99u); // every action up to SWF 8, GotoFrame to With
}

} // namespace
} // namespace qz::swf
