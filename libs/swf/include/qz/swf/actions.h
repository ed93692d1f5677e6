#pragma once
// Reads the actions of a DoAction tag (or of a button) one at a time.

#include <qz/swf/bit_reader.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qz::swf {

namespace action {
enum Code : uint8_t {
    End = 0x00,
    NextFrame = 0x04,
    PreviousFrame = 0x05,
    Play = 0x06,
    Stop = 0x07,
    GotoFrame = 0x81,
    GotoLabel = 0x8C,
};
} // namespace action

// The action's name without the "Action" prefix ("GetVariable"), or "Unknown" for an opcode the
// format does not define.
std::string_view action_name(uint8_t opcode);

struct Action {
    uint8_t opcode = 0;
    ByteView body;         // opcodes from 0x80 carry a length and a body
    uint16_t frame = 0; // GotoFrame: the frame index, counted from 0
    std::string label;  // GotoLabel: undecoded
    size_t offset = 0;  // of the opcode within the bytes
};

class ActionReader {
  public:
    // `version` is the file's SWF version, which decides how the caller decodes strings.
    ActionReader(ByteView bytes, uint8_t version) : bytes_(bytes), version_(version) {}

    // The next action; none at End, at the end of the bytes, or at an action whose length runs
    // past the bytes or whose operands do not fit its body (then `broken` is true).
    std::optional<Action> next();
    bool broken() const { return broken_; }
    uint8_t version() const { return version_; }

  private:
    ByteView bytes_;
    size_t pos_ = 0;
    uint8_t version_ = 0;
    bool done_ = false, broken_ = false;
};

} // namespace qz::swf
