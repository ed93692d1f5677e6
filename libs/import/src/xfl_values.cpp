// Reading XFL values: numbers, counts, colours, alphas, flags and texts of attributes, and the XML lookups
// by local name that every XFL reader uses.

#include "xfl_import.h"

#include <qz/core/color.h>
#include <qz/core/text.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qz::import {
namespace {

// The decimal exponent of the first significant digit of a number that matched the number syntax: positive
// for a value from_chars found too large, negative for one too small.
std::int64_t magnitude(std::string_view text) {
    // While scanning, lead follows the place of the first significant digit: "1234" gives 3,
    // "0.001" gives -3. Only the sign and size of the result matter to parse_xfl_number, not the
    // digits themselves.
    std::int64_t lead = 0, exponent = 0;
    bool significant = false, after_point = false;
    std::size_t i = text.starts_with('-') ? 1 : 0;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        char ch = text[i];
        if (ch == '.') {
            after_point = true;
        } else if (significant) {
            // Each digit between the first significant one and the point lifts the number by one
            // power of ten; digits after the point no longer change it.
            if (!after_point) ++lead;
        } else if (ch != '0') {
            significant = true;
            if (after_point) --lead;
        } else if (after_point) {
            // A zero right after the point pushes the first significant digit one place down;
            // leading zeros before the point match no branch and count for nothing.
            --lead;
        }
    }
    // Only zeros were read, so the written exponent has no meaning: "0e999" is still zero.
    if (!significant) return 0;
    if (i < text.size()) {
        std::string_view e = text.substr(i + 1);
        bool negative = e.starts_with('-');
        if (e.starts_with('-') || e.starts_with('+')) e.remove_prefix(1);
        // The cap keeps a very long exponent from overflowing: at most 1'000'000'000 * 10 + 9 is
        // formed before min cuts it back, which fits 64 bits.
        for (char ch : e)
            exponent = std::min<std::int64_t>(exponent * 10 + (ch - '0'), 1'000'000'000);
        if (negative) exponent = -exponent;
    }
    return lead + exponent;
}

std::string valid_text(std::string_view bytes) {
    return is_valid_utf8(bytes) ? std::string(bytes) : utf8_lossy(bytes);
}

} // namespace

std::optional<double> parse_xfl_number(std::string_view text) {
    std::string_view body = text;
    // from_chars takes a minus but no plus, so the plus is cut off by hand. Without the second
    // check "+-5" would then pass as -5.
    if (body.starts_with('+')) {
        body.remove_prefix(1);
        if (body.starts_with('-')) return std::nullopt;
    }
    if (body.empty()) return std::nullopt;
    double value = 0;
    auto [end, error] =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // The whole text has to be a number: "12px" and "3 " stop early and are refused. An
    // out-of-range number also moves end past its last digit, so trailing characters are caught
    // before the range is looked at.
    if (end != body.data() + body.size()) return std::nullopt;
    // from_chars reports too large and too small with the same error and leaves value untouched,
    // so magnitude decides: "1e400" has 400 and is refused, "-1e-400" has -400 and becomes -0.0.
    if (error == std::errc::result_out_of_range) {
        if (magnitude(body) > 0) return std::nullopt;
        return body.starts_with('-') ? -0.0 : 0.0;
    }
    // from_chars also reads "inf" and "nan" without an error; they are refused here, so callers
    // only ever get finite numbers.
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    return value;
}

double xfl_number(pugi::xml_node node, const char* name, double fallback) {
    pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) return fallback;
    // An attribute that is there but doesn't parse gets the same fallback as a missing one, so
    // callers can't tell the two apart.
    return parse_xfl_number(attribute.value()).value_or(fallback);
}

std::uint32_t xfl_u32(double value) {
    // Written as a negation so that NaN ends here too, along with zero and negatives.
    if (!(value > 0)) return 0;
    // Converting a double beyond the range of the integer type is undefined, so the limit is
    // tested before the cast. Below it the fraction is dropped: 2.9 becomes 2.
    if (value >= 4294967295.0) return UINT32_MAX;
    return std::uint32_t(value);
}

std::uint32_t xfl_count(pugi::xml_node node, const char* name) {
    return xfl_u32(xfl_number(node, name, 0));
}

Rgba xfl_color(pugi::xml_node node, const char* name) {
    Rgba color{0, 0, 0, 255};
    // A missing or unreadable colour stays opaque black. Alpha in the parsed colour is dropped,
    // since xfl_alpha reads it from an attribute of its own.
    if (pugi::xml_attribute attribute = node.attribute(name))
        if (std::optional<Rgba> parsed = parse_hex_color(attribute.value()))
            color = {parsed->r, parsed->g, parsed->b, 255};
    return color;
}

std::uint8_t xfl_alpha(pugi::xml_node node, const char* name) {
    // Rounded before clamping: 0.5 gives 127.5 and so 128. A missing attribute means opaque, and
    // the clamp keeps values such as 1.2 or -1 within the byte.
    double alpha = std::round(xfl_number(node, name, 1.0) * 255);
    return std::uint8_t(std::clamp(alpha, 0.0, 255.0));
}

bool xfl_flag(pugi::xml_node node, const char* name, std::string_view word) {
    pugi::xml_attribute attribute = node.attribute(name);
    // The match is exact and case-sensitive; a missing attribute is false even when word is empty.
    return attribute && std::string_view(attribute.value()) == word;
}

std::string xfl_text(pugi::xml_node node, const char* name, std::string_view fallback) {
    pugi::xml_attribute attribute = node.attribute(name);
    // The fallback is returned as it is; only text from the document goes through the UTF-8 check.
    // An attribute that is present but empty gives an empty string, not the fallback.
    if (!attribute) return std::string(fallback);
    return valid_text(attribute.value());
}

std::string_view xfl_local_name(pugi::xml_node node) {
    std::string_view name = node.name();
    std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node xfl_child(pugi::xml_node node, std::string_view name) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && xfl_local_name(child) == name) return child;
    return {};
}

std::vector<pugi::xml_node> xfl_children(pugi::xml_node node, std::string_view name) {
    std::vector<pugi::xml_node> children;
    xfl_each_child(node, name, [&](pugi::xml_node child) { children.push_back(child); });
    return children;
}

pugi::xml_node xfl_descendant(pugi::xml_node node, std::string_view name) {
    // Walks the subtree depth first in document order with a single cursor, so the nesting depth
    // of the input costs no call stack. The start node itself is not tested.
    pugi::xml_node at = node.first_child();
    while (at) {
        if (at.type() == pugi::node_element && xfl_local_name(at) == name) return at;
        if (pugi::xml_node child = at.first_child()) {
            at = child;
            continue;
        }
        // Climbs from a finished branch to the nearest ancestor that has a next sibling. Stopping
        // at node keeps the search from running on into the siblings of the start node.
        while (at != node && !at.next_sibling())
            at = at.parent();
        if (at == node) break;
        at = at.next_sibling();
    }
    return {};
}

std::string xfl_node_text(pugi::xml_node node) {
    std::string text;
    // Only text directly below node counts; text inside child elements is left out. The pieces are
    // joined first and checked for UTF-8 as a whole.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
    return is_valid_utf8(text) ? text : utf8_lossy(text);
}

} // namespace qz::import
