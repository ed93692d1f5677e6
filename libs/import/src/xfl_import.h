#pragma once
// FLA (zip form) and XFL import: the files of an FLA archive, or of an XFL folder packed into a zip, become a
// document. "DOMDocument.xml" gives the stage, the library media and symbols and the scenes; the timeline,
// element and shape readers all write into one `XflContext` that lives for the import.
//
// The XML is read with pugixml, which knows no namespaces: elements are matched by their local name (the
// part after the last ":"), attributes by their exact name, so that a prefixed attribute never matches.
// Ids: everything made takes the document's `next_id` at the moment it is made, so ids follow the order of
// making: bitmap and sound assets, symbols, the symbols' layers and elements, then per scene its layers and
// elements followed (from the second scene on) by the scene itself.
//
// Sections: values and XML lookups · container and document · timelines · frame scripts · elements ·
// shapes and fills.

#include <qz/core/affine.h>
#include <qz/core/load_budget.h>
#include <qz/core/model.h>
#include <qz/core/result.h>
#include "edges.h"
#include <qz/import/image.h>
#include <qz/import/import.h>

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qz::import {

// ---- values and XML lookups ----

// A number as the files write it: an optional sign, digits, a fraction and an exponent, nothing around it.
// Not-a-number, the infinities and values past the double range are no number; values too close to 0 for
// a double read as 0.
std::optional<double> parse_xfl_number(std::string_view text);
// The attribute as a number, or `fallback` when it is missing or no number.
double xfl_number(pugi::xml_node node, const char* name, double fallback);
// Truncated towards zero into 0 … 2^32 − 1.
std::uint32_t xfl_u32(double value);
// A count or index attribute: its number through `xfl_u32`, 0 when missing or no number.
std::uint32_t xfl_count(pugi::xml_node node, const char* name);
// The red, green and blue of a colour attribute, with alpha 255 (an alpha in the text is ignored); opaque
// black when missing or unreadable.
Rgba xfl_color(pugi::xml_node node, const char* name);
// An alpha attribute (0 … 1) as a byte, rounded half away from zero and clamped; 255 when missing.
std::uint8_t xfl_alpha(pugi::xml_node node, const char* name);
// Whether the attribute's text is exactly `word`.
bool xfl_flag(pugi::xml_node node, const char* name, std::string_view word);
// The attribute's text, or `fallback` when it is missing. Always valid UTF-8: character references can
// spell code points that UTF-8 cannot hold, and those become U+FFFD.
std::string xfl_text(pugi::xml_node node, const char* name, std::string_view fallback = {});

// The element's name after its last ":".
std::string_view xfl_local_name(pugi::xml_node node);
// The first child element of that local name, or an empty node.
pugi::xml_node xfl_child(pugi::xml_node node, std::string_view name);
// The first element of that local name below `node`, in document order; walked without recursion, since
// files nest as deep as they like.
pugi::xml_node xfl_descendant(pugi::xml_node node, std::string_view name);
// All PCDATA and CDATA children joined (a script holding "]]>" comes as several CDATA sections), as valid
// UTF-8.
std::string xfl_node_text(pugi::xml_node node);

// Calls `fn` for each child element of that local name, in order.
template <class Fn> void xfl_each_child(pugi::xml_node node, std::string_view name, Fn&& fn) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && xfl_local_name(child) == name) fn(child);
}
// The child elements of that local name, in order.
std::vector<pugi::xml_node> xfl_children(pugi::xml_node node, std::string_view name);

// ---- container and document ----

// What one import holds to, whatever its file says: entries of the archive, and the bytes that its entries,
// stored bitmaps, decoded images, raw sounds and symbol files unpack to.
inline constexpr std::size_t kMaxXflEntries = 100'000;
inline constexpr std::uint64_t kMaxXflUnpacked = std::uint64_t{1} << 30;

// Paths of the archive (backslashes turned into slashes, folders left out) to their bytes; a later entry of
// a path replaces an earlier one.
using XflArchive = std::unordered_map<std::string, SharedBytes>;
// A source of the document's files: a path to the file's bytes (shared, never copied), or none.
using XflFileLookup = std::function<std::optional<SharedBytes>(const std::string& path)>;

// The archive map of a zip held in `data`. Fails with the zip reader's errors, "FLA-Archiv hat mehr als
// 100000 Einträge" or "FLA-Archiv ist entpackt größer als 1 GiB"; the entries' bytes are taken from
// `unpacked` as they are inflated.
Result<XflArchive> read_xfl_archive(ByteView data, LoadBudget& unpacked);
// The exact path in the map.
std::optional<SharedBytes> xfl_file_lookup(const XflArchive& archive, const std::string& path);

// The document of "DOMDocument.xml" and the files it names, all read through `lookup`. Fails without a
// "DOMDocument.xml" ("DOMDocument.xml fehlt – keine gültige XFL/FLA-Datei"), with the XML reader's error
// when it is no XML, and with "FLA-Archiv ist entpackt größer als 1 GiB" when what the media and symbol
// files unpack to exceeds `unpacked`; everything else degrades with a warning.
Result<ImportResult> read_xfl_document(const XflFileLookup& lookup, LoadBudget& unpacked);
// The same within a fresh `kMaxXflUnpacked`.
Result<ImportResult> read_xfl_document(const XflFileLookup& lookup);

// Everything the readers share during one import. The three maps are keyed by the item names as the XML
// writes them (library folders included); a repeated name takes the later id.
struct XflContext {
    Document document;
    std::unordered_map<std::string, std::uint64_t> symbols;
    std::unordered_map<std::string, std::uint64_t> bitmaps;
    std::unordered_map<std::string, std::uint64_t> sounds;
    Warnings warnings;

    // The next id of the document.
    std::uint64_t take_id() { return document.next_id++; }
    void warn(std::string text) { warnings.insert(std::move(text)); }
};

// The lossless bitmaps of the archive's "bin/" folder: a 26-byte header (03 05, the size, whether the
// pixels are premultiplied and whether they are a chain of zlib chunks), then A, R, G, B per pixel. The size
// is checked before anything is inflated, and a chain inflates into exactly width × height × 4 bytes, taken
// from `unpacked` as they come. The error texts only tell why; the import turns every failure into the
// item's warning.
Result<DecodedImage> decode_stored_bitmap(ByteView data, LoadBudget* unpacked = nullptr);

// ---- timelines ----

// No keyframe reaches past this frame (twelve hours at 24 frames per second).
inline constexpr std::uint32_t kMaxXflFrames = 1u << 20;

// The layers of a "DOMTimeline", topmost first, every layer stretched to the timeline's last frame.
std::vector<Layer> read_xfl_timeline(XflContext& c, pugi::xml_node timeline);

// The "x" and "y" of each child element "Point", 0 where missing or no number.
std::vector<Point> read_xfl_points(pugi::xml_node node);

// ---- frame scripts ----

// A frame's script text in the script language: the simple timeline statements converted, first; every
// other line kept under the header "// --- Original-Script (nicht automatisch konvertiert) ---" as a comment.
std::string convert_frame_script(std::string_view text);

// `script_name(arguments);` for a statement `source_name(arguments)` whose arguments are nothing, one
// number or one string literal without backslashes; none for anything else, which would need a real
// translation.
std::optional<std::string> convert_source_call(std::string_view statement, std::string_view source_name,
                                               std::string_view script_name);

// ---- elements ----

// Groups are flattened; members inside more groups than this are left out.
inline constexpr int kMaxXflGroupDepth = 64;

// Appends what one element node yields (nothing, one element, or a group's members) to `out`.
void read_xfl_elements(XflContext& c, pugi::xml_node node, std::vector<Element>& out);

// The node's "matrix"/"Matrix" (a, b, c, d, tx, ty), the identity without one.
Affine parse_xfl_matrix(pugi::xml_node node);

// ---- shapes and fills ----

// Appends the shape elements of a "DOMShape" (one per fill style used, by index, then one per stroke
// style) or of a "DOMOvalObject" or "DOMRectangleObject" (one). Paths, paints and stroke widths are mapped
// by the element matrix `m`; the elements' transforms stay the identity.
void read_xfl_shape(XflContext& c, pugi::xml_node node, const Affine& m, std::vector<Element>& out);

// The paint described by the holder's first element child, none when it has none.
std::optional<Paint> read_xfl_fills(XflContext& c, pugi::xml_node holder);

// One number of an edge string in 1/32 twips: decimal, or "#" hexadecimal with a 1/256 fraction after a
// "." and a 24-bit sign when it has six or more digits; none when it is no number.
std::optional<std::int64_t> parse_xfl_edge_number(std::string_view token);

// Walks an edge string ("!" move, "|" or "/" line, "[" or "]" quadratic; "S" and its digits are passed
// over) into the collector, whose pen and styles it continues from.
void read_xfl_edges(EdgeCollector& edges, std::string_view text);

} // namespace qz::import
