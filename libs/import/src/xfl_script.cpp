// XFL frame scripts: the simple timeline statements of the source tool's script become calls of the
// script language; every other line is kept, commented out, under a header so that the author sees what
// still needs porting.

#include "swf_import.h"
#include "xfl_import.h"

#include <qz/core/text.h>

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace qz::import {
namespace {

// The script language's number literals: an optional "-", digits, optionally "." and digits.
bool plain_number(std::string_view text) {
    if (text.starts_with('-')) text.remove_prefix(1);
    std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    auto digits = [](std::string_view s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    };
    if (!digits(whole)) return false;
    return point == std::string_view::npos || digits(text.substr(point + 1));
}

// '…' or "…" holding neither a backslash nor its own quote: the contents.
std::optional<std::string_view> plain_string(std::string_view text) {
    if (text.size() < 2 || (text.front() != '\'' && text.front() != '"') || text.back() != text.front())
        return std::nullopt;
    std::string_view inside = text.substr(1, text.size() - 2);
    if (inside.find('\\') != std::string_view::npos || inside.find(text.front()) != std::string_view::npos)
        return std::nullopt;
    return inside;
}

} // namespace

std::optional<std::string> convert_source_call(std::string_view statement, std::string_view source_name,
                                               std::string_view script_name) {
    if (!statement.starts_with(source_name) || statement.size() == source_name.size()) return std::nullopt;
    std::string_view rest = statement.substr(source_name.size());
    if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') return std::nullopt;
    std::string_view arguments = rest.substr(1, rest.size() - 2);
    // Anything more than a literal would be copied into live code unconverted, where it may not even parse
    // and would then stop the whole frame script.
    if (arguments.empty() || plain_number(arguments)) return fmt::format("{}({});", script_name, arguments);
    if (std::optional<std::string_view> text = plain_string(arguments))
        return fmt::format("{}({});", script_name, script_string_literal(*text));
    return std::nullopt;
}

std::string convert_frame_script(std::string_view text) {
    text = trim_unicode_space(text);
    if (text.empty()) return {};
    std::vector<std::string> converted;
    std::vector<std::string_view> kept;
    for (std::size_t begin = 0; begin <= text.size();) {
        std::size_t end = std::min(text.find('\n', begin), text.size());
        std::string_view line = text.substr(begin, end - begin);
        begin = end + 1;
        if (line.ends_with('\r') && end < text.size()) line.remove_suffix(1);

        std::string_view statement = trim_unicode_space(line);
        while (statement.ends_with(';'))
            statement.remove_suffix(1);
        statement = trim_unicode_space(statement);
        if (statement.empty()) continue;
        if (statement == "stop()" || statement == "this.stop()") {
            converted.emplace_back("stop();");
        } else if (statement == "play()" || statement == "this.play()") {
            converted.emplace_back("play();");
        } else if (statement == "nextFrame()") {
            converted.emplace_back("next_frame();");
        } else if (statement == "prevFrame()") {
            converted.emplace_back("prev_frame();");
        } else if (auto call = convert_source_call(statement, "gotoAndStop", "goto_and_stop")) {
            converted.push_back(std::move(*call));
        } else if (auto call = convert_source_call(statement, "gotoAndPlay", "goto_and_play")) {
            converted.push_back(std::move(*call));
        } else if (auto call = convert_source_call(statement, "trace", "trace")) {
            converted.push_back(std::move(*call));
        } else {
            kept.push_back(line);
        }
    }
    std::string out;
    auto add = [&](std::string_view line) {
        if (!out.empty()) out += '\n';
        out += line;
    };
    for (const std::string& line : converted)
        add(line);
    if (!kept.empty()) {
        add("// --- Original-Script (nicht automatisch konvertiert) ---");
        for (std::string_view line : kept)
            add(fmt::format("// {}", line));
    }
    return out;
}

} // namespace qz::import
