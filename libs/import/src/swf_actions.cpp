// SWF frame actions as script text: the timeline actions become calls, everything else is named in a
// comment line so that the author sees what is left to port.

#include "swf_import.h"
#include <qz/swf/actions.h>

#include <fmt/format.h>

#include <set>

namespace qz::import {

std::string script_string_literal(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (char ch : text) {
        switch (ch) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
                out += fmt::format("\\u{:04x}", static_cast<unsigned char>(ch));
            else
                out += ch;
        }
    }
    out += '"';
    return out;
}

std::string convert_swf_actions(SwfConverter& c, ByteView actions) {
    swf::ActionReader reader(actions, c.version);
    std::vector<std::string> lines;
    std::set<std::string_view> unconverted;
    // Reading stops at End, at the end of the bytes and at an action that cannot be read; what came before
    // counts.
    while (std::optional<swf::Action> a = reader.next()) {
        switch (a->opcode) {
        case swf::action::GotoFrame:
            lines.push_back(fmt::format("goto_and_stop({});", a->frame + 1));
            break;
        case swf::action::GotoLabel:
            lines.push_back(fmt::format("goto_and_stop({});", script_string_literal(c.decode(a->label))));
            break;
        case swf::action::NextFrame:
            lines.emplace_back("next_frame();");
            break;
        case swf::action::PreviousFrame:
            lines.emplace_back("prev_frame();");
            break;
        case swf::action::Play:
            lines.emplace_back("play();");
            break;
        case swf::action::Stop:
            lines.emplace_back("stop();");
            break;
        default:
            unconverted.insert(swf::action_name(a->opcode));
        }
    }
    if (!unconverted.empty()) {
        c.warn(
            "Komplexe SWF-Aktionen wurden nur teilweise konvertiert (siehe Kommentare in den Frame-Scripts)");
        lines.push_back(fmt::format("// Nicht konvertierte SWF-Befehle: {}", fmt::join(unconverted, ", ")));
    }
    return fmt::format("{}", fmt::join(lines, "\n"));
}

} // namespace qz::import
