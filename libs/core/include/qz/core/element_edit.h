#pragma once
// Edit operations that restructure elements: convert to a symbol, group, break apart, duplicate under fresh
// ids, move through a matrix, and the walks and copies built on them. None of them touches a timeline's
// spans: the caller puts the returned elements into a keyframe.
//
// Every new symbol, layer and element takes `Document::next_id`, which then grows by one. An operation that
// needs more ids than are left, or would nest groups past `kMaxGroupDepth`, fails and changes nothing.
// `clone_elements`, `collect_group_instances` and `Document::for_each_element` are in the model.

#include "qz/core/affine.h"
#include "qz/core/model.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qz {

// Most elements (children included) one `break_apart` returns; past it nothing more is added.
inline constexpr std::uint64_t kBreakApartElementBudget = 1'000'000;

// The middle of the box around every element's local box (`element_bounds`) mapped by its matrix;
// (0, 0) for no elements.
Point selection_center(const Document& document, const std::vector<Element>& elements);

// The error of a command that would nest groups past `kMaxGroupDepth`.
inline constexpr const char* kGroupsTooDeep = "Zu tief verschachtelte Gruppen";

// How many groups enclose the deepest element of `elements` once the list lies inside `parent_depth` groups
// (0: directly in a keyframe). A group of shapes in a keyframe gives 1; an empty group encloses nothing.
// Documents whose elements all stay within `kMaxGroupDepth` save and read back.
std::size_t group_depth(const std::vector<Element>& elements, std::size_t parent_depth = 0);

struct ConvertedSymbol {
    std::uint64_t symbol = 0;
    Element instance;  // placed at the old selection centre; the caller puts it in place of the elements
};

// Moves the elements into a new symbol (appended to the library) whose origin is their selection centre;
// ids in order: symbol, its layer, the instance. The elements then lie directly in the symbol's keyframe,
// so their own groups must stay within `kMaxGroupDepth` (else `kGroupsTooDeep`).
Result<ConvertedSymbol> convert_to_symbol(Document& document, std::vector<Element> elements, std::string name,
                                          SymbolKind kind);

// The elements as the children of a new group placed at their selection centre. `parent_depth` counts the
// groups that will enclose the new group; `kGroupsTooDeep` when its content would pass `kMaxGroupDepth`.
Result<Element> group_elements(Document& document, std::vector<Element> elements, std::size_t parent_depth = 0);

// The parts of an instance (the shown frame of every layer but folders and guides, last layer first), of a
// group (its children) or of a bitmap (a rectangle filled with it), in the element's parent space and under
// fresh ids. None for shapes, texts, a missing symbol and a missing or non-image asset.
// Fails only when the ids run out.
Result<std::optional<std::vector<Element>>> break_apart(Document& document, const Element& element);

// A deep copy under fresh ids: the element first, then every descendant of a group, depth first.
Result<Element> duplicate(Document& document, const Element& element);

// Each element's matrix becomes m × its matrix.
void transform_elements(std::vector<Element>& elements, const Affine& m);

// A child of `parent` (whose matrix is `parent_matrix`) moved into the parent's space: fresh ids for it and
// its descendants, the matrices composed, alpha multiplied, the parent's tint and colour transform taken
// where the child has none. Filters and blend stay the child's.
Result<Element> to_parent_space(const Affine& parent_matrix, const Element& parent, Document& document,
                                Element child);

// A deep copy of a list of layers (ids unchanged).
inline std::vector<Layer> clone_layers(const std::vector<Layer>& layers) { return layers; }

// How many instance elements in the document (inside groups too) name the symbol.
std::uint32_t symbol_use_count(const Document& document, std::uint64_t symbol);

}  // namespace qz
