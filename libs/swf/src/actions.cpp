// The action reader and the names of the SWF actions.

#include <qz/swf/actions.h>

#include <array>
#include <cstring>

namespace qz::swf {
namespace {

// Names action opcodes and splits a block of action bytes into single actions. `action_name` looks
// a byte up in a full table built from the sparse list below. `ActionReader::next` walks the bytes
// from `pos_` and hands out one action per call, until an end or a malformed action sets `done_`,
// after which each call gives none.
struct NamedAction {
    uint8_t opcode;
    std::string_view name;
};

// Order is free, since each entry is stored by its opcode; if an opcode came twice, the later
// entry would win.
constexpr NamedAction action_names[] = {
    {0x04, "NextFrame"},
    {0x05, "PreviousFrame"},
    {0x06, "Play"},
    {0x07, "Stop"},
    {0x08, "ToggleQuality"},
    {0x09, "StopSounds"},
    {0x0A, "Add"},
    {0x0B, "Subtract"},
    {0x0C, "Multiply"},
    {0x0D, "Divide"},
    {0x0E, "Equals"},
    {0x0F, "Less"},
    {0x10, "And"},
    {0x11, "Or"},
    {0x12, "Not"},
    {0x13, "StringEquals"},
    {0x14, "StringLength"},
    {0x15, "StringExtract"},
    {0x17, "Pop"},
    {0x18, "ToInteger"},
    {0x1C, "GetVariable"},
    {0x1D, "SetVariable"},
    {0x20, "SetTarget2"},
    {0x21, "StringAdd"},
    {0x22, "GetProperty"},
    {0x23, "SetProperty"},
    {0x24, "CloneSprite"},
    {0x25, "RemoveSprite"},
    {0x26, "Trace"},
    {0x27, "StartDrag"},
    {0x28, "EndDrag"},
    {0x29, "StringLess"},
    {0x2A, "Throw"},
    {0x2B, "CastOp"},
    {0x2C, "ImplementsOp"},
    {0x30, "RandomNumber"},
    {0x31, "MBStringLength"},
    {0x32, "CharToAscii"},
    {0x33, "AsciiToChar"},
    {0x34, "GetTime"},
    {0x35, "MBStringExtract"},
    {0x36, "MBCharToAscii"},
    {0x37, "MBAsciiToChar"},
    {0x3A, "Delete"},
    {0x3B, "Delete2"},
    {0x3C, "DefineLocal"},
    {0x3D, "CallFunction"},
    {0x3E, "Return"},
    {0x3F, "Modulo"},
    {0x40, "NewObject"},
    {0x41, "DefineLocal2"},
    {0x42, "InitArray"},
    {0x43, "InitObject"},
    {0x44, "TypeOf"},
    {0x45, "TargetPath"},
    {0x46, "Enumerate"},
    {0x47, "Add2"},
    {0x48, "Less2"},
    {0x49, "Equals2"},
    {0x4A, "ToNumber"},
    {0x4B, "ToString"},
    {0x4C, "PushDuplicate"},
    {0x4D, "StackSwap"},
    {0x4E, "GetMember"},
    {0x4F, "SetMember"},
    {0x50, "Increment"},
    {0x51, "Decrement"},
    {0x52, "CallMethod"},
    {0x53, "NewMethod"},
    {0x54, "InstanceOf"},
    {0x55, "Enumerate2"},
    {0x60, "BitAnd"},
    {0x61, "BitOr"},
    {0x62, "BitXor"},
    {0x63, "BitLShift"},
    {0x64, "BitRShift"},
    {0x65, "BitURShift"},
    {0x66, "StrictEquals"},
    {0x67, "Greater"},
    {0x68, "StringGreater"},
    {0x69, "Extends"},
    {0x81, "GotoFrame"},
    {0x83, "GetUrl"},
    {0x87, "StoreRegister"},
    {0x88, "ConstantPool"},
    {0x8A, "WaitForFrame"},
    {0x8B, "SetTarget"},
    {0x8C, "GotoLabel"},
    {0x8D, "WaitForFrame2"},
    {0x8E, "DefineFunction2"},
    {0x8F, "Try"},
    {0x94, "With"},
    {0x96, "Push"},
    {0x99, "Jump"},
    {0x9A, "GetUrl2"},
    {0x9B, "DefineFunction"},
    {0x9D, "If"},
    {0x9E, "Call"},
    {0x9F, "GotoFrame2"},
};

} // namespace

std::string_view action_name(uint8_t opcode) {
    // Built once, on the first call. With 256 slots every `uint8_t` is a valid index, and the
    // views stay usable because they point to string literals.
    static const auto table = [] {
        std::array<std::string_view, 256> names;
        names.fill("Unknown");
        for (const auto& a : action_names)
            names[a.opcode] = a.name;
        return names;
    }();
    return table[opcode];
}

std::optional<Action> ActionReader::next() {
    // Running out of bytes without an End action counts as a normal end, so `broken_` stays false.
    if (done_ || pos_ >= bytes_.size() || bytes_[pos_] == action::End) {
        done_ = true;
        return std::nullopt;
    }
    // `pos_` stays at the broken action, and the partly filled `a` is dropped.
    auto stop_broken = [&] {
        done_ = broken_ = true;
        return std::nullopt;
    };
    Action a;
    a.offset = pos_;
    a.opcode = bytes_[pos_];
    size_t at = pos_ + 1;
    // Opcodes below 0x80 are a single byte; the others carry a u16 length and a body.
    if (a.opcode >= 0x80) {
        if (bytes_.size() - at < 2) return stop_broken();
        size_t length = size_t(bytes_[at]) | size_t(bytes_[at + 1]) << 8;
        at += 2;
        // Compared with the bytes left, which cannot wrap because `at` is never past the end.
        if (length > bytes_.size() - at) return stop_broken();
        // A view into the reader's bytes, not a copy.
        a.body = bytes_.subspan(at, length);
        at += length;
        if (a.opcode == action::GotoFrame) {
            if (length < 2) return stop_broken();
            // Little-endian: body bytes 05 01 give 0x0105, frame 261.
            a.frame = uint16_t(a.body[0] | a.body[1] << 8);
        } else if (a.opcode == action::GotoLabel) {
            // The search stays inside the body, so an empty or unterminated label is broken.
            const void* nul = std::memchr(a.body.data(), 0, a.body.size());
            if (!nul) return stop_broken();
            a.label.assign(reinterpret_cast<const char*>(a.body.data()),
                           static_cast<const uint8_t*>(nul) - a.body.data());
        }
    }
    // Moves by the declared length, so body bytes after the frame number or the label's zero are
    // skipped.
    pos_ = at;
    return a;
}

} // namespace qz::swf
