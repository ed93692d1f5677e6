// Commands that turn selected elements into other elements or carry elements somewhere else: group,
// ungroup, break apart, convert to a symbol, place a library symbol or image, the element clipboard and
// keyframe sounds.
//
// The commands that remove elements before they add new ones take their members only from unlocked
// layers (an element there would stay and be copied) and ask the receiving layer first, so that a refusal
// changes nothing.

#include "state_p.h"

#include "qz/editor/edit_rules.h"
#include "qz/editor/translation.h"

#include "qz/core/element_edit.h"
#include "qz/core/timeline_edit.h"

#include <algorithm>
#include <cmath>

namespace qz::editor {

using namespace detail;

namespace {

std::vector<StageItem> selected_on_unlocked_layers(const EditorState& s) {
    std::vector<StageItem> items = s.selected_items();
    const Timeline& t = s.current_timeline();
    std::erase_if(items, [&](const StageItem& item) {
        const Layer* l = find_layer(t, item.layer);
        return !l || l->locked;
    });
    return items;
}

// The elements and all their descendants.
std::uint64_t element_count(const std::vector<Element>& elements) {
    std::uint64_t n = 0;
    auto count = [&](const Element&) { ++n; };
    qz::detail::for_each_element_in(elements, count);
    return n;
}

bool breakable(const Document& d, const Element& e) {
    if (e.is<Group>()) return true;
    if (const Instance* i = e.get<Instance>()) return d.find_symbol(i->symbol) != nullptr;
    if (const Bitmap* b = e.get<Bitmap>()) {
        const Asset* a = d.find_asset(b->asset);
        return a && a->image();
    }
    return false;
}

// One selected element and what takes its place on top of a layer.
struct Replacement {
    std::uint64_t element = 0;
    std::uint64_t layer = 0;
    std::vector<Element> parts;
};

// Removes the replaced elements in one pass, then adds each one's parts on top of its layer, in order; the
// parts become the selection when there are any. Removing them one by one would cost the whole frame once
// per element.
void replace_elements(EditorState& s, std::vector<Replacement> list) {
    if (list.empty()) return;
    s.selection.clear();
    for (const Replacement& r : list) s.selection.push_back(r.element);
    s.delete_selection();
    std::vector<std::uint64_t> added;
    for (Replacement& r : list) {
        s.current_layer = r.layer;
        for (Element& part : r.parts) {
            added.push_back(part.id);
            s.add_element(std::move(part));
        }
    }
    if (!added.empty()) s.selection = std::move(added);
}

// A new element of the kind at (x, y) on top of the current layer.
void place(EditorState& s, double x, double y, ElementKind kind) {
    auto id = take_ids(s);
    if (!id) return;
    Element e;
    e.id = *id;
    e.transform.x = x;
    e.transform.y = y;
    e.kind = std::move(kind);
    s.pending_change = true;
    s.add_element(std::move(e));
}

}  // namespace

void EditorState::group() {
    std::vector<StageItem> items = selected_on_unlocked_layers(*this);
    if (items.empty()) return;
    const std::uint64_t layer = items.front().layer;
    if (layer_refuses(*this, layer)) return;
    std::vector<Element> members;
    for (StageItem& item : items)
        if (item.layer == layer) members.push_back(std::move(item.element));
    // Made from the copies first: a group nested too deeply, or no id left, refuses before anything goes.
    auto g = group_elements(document, members);
    if (!g) {
        status = tr(g.error().message);
        return;
    }
    selection.clear();
    for (const Element& m : members) selection.push_back(m.id);
    delete_selection();
    current_layer = layer;
    pending_change = true;
    add_element(std::move(*g));
}

void EditorState::ungroup() {
    // The parts are made before anything is removed; when the ids run out on the way, the ids the earlier
    // parts took go back and nothing changes.
    const std::uint64_t free_id = document.next_id;
    std::vector<Replacement> list;
    for (const StageItem& item : selected_on_unlocked_layers(*this)) {
        if (!item.element.is<Group>() || layer_refuses(*this, item.layer)) continue;
        auto parts = qz::break_apart(document, item.element);
        if (!parts) {
            document.next_id = free_id;
            status = tr(parts.error().message);
            return;
        }
        list.push_back({item.element.id, item.layer, *parts ? std::move(**parts) : std::vector<Element>{}});
    }
    if (list.empty()) return;
    pending_change = true;
    replace_elements(*this, std::move(list));
}

void EditorState::break_apart() {
    std::vector<StageItem> items = selected_on_unlocked_layers(*this);
    std::erase_if(items, [&](const StageItem& item) { return !breakable(document, item.element); });
    if (items.empty() || layer_refuses(*this, current_layer)) return;
    // Every part goes to the current layer, whichever layer held the element. Many instances of a big
    // symbol would multiply into more parts than memory holds: past the budget the rest stay as they are.
    // As in ungroup, ids that run out on the way refuse the whole command.
    const std::uint64_t free_id = document.next_id;
    std::vector<Replacement> list;
    std::uint64_t left = kBreakApartElementBudget;
    for (const StageItem& item : items) {
        auto parts = qz::break_apart(document, item.element);
        if (!parts) {
            document.next_id = free_id;
            status = tr(parts.error().message);
            return;
        }
        if (!*parts) continue;
        const std::uint64_t n = element_count(**parts);
        if (n > left) break;
        left -= n;
        list.push_back({item.element.id, current_layer, std::move(**parts)});
    }
    replace_elements(*this, std::move(list));
}

void EditorState::convert_to_symbol(std::string name, SymbolKind kind) {
    std::vector<StageItem> items = selected_on_unlocked_layers(*this);
    if (items.empty() || layer_refuses(*this, current_layer)) return;
    std::vector<Element> members;
    std::vector<std::uint64_t> ids;
    for (StageItem& item : items) {
        ids.push_back(item.element.id);
        members.push_back(std::move(item.element));
    }
    // Made from the copies first: content nested too deeply, or no id left, refuses before anything goes.
    auto converted = qz::convert_to_symbol(document, std::move(members), std::move(name), kind);
    if (!converted) {
        status = tr(converted.error().message);
        return;
    }
    selection = std::move(ids);
    delete_selection();
    pending_change = true;
    add_element(std::move(converted->instance));
}

void EditorState::place_symbol(std::uint64_t symbol, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y) || refuse_nesting(*this, symbol)) return;
    place(*this, x, y, Instance{symbol, 0, LoopMode::Loop});
}

void EditorState::place_bitmap(std::uint64_t asset, double x, double y) {
    const Asset* a = document.find_asset(asset);
    if (!a || !a->image() || !std::isfinite(x) || !std::isfinite(y)) return;
    place(*this, x, y, Bitmap{asset});
}

void EditorState::drop_library_item(const LibraryItem& item, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (item.kind == LibraryItem::Kind::Symbol) return place_symbol(item.id, x, y);
    const Asset* a = document.find_asset(item.id);
    if (!a) return;
    if (a->sound()) attach_sound(item.id);
    else place_bitmap(item.id, x, y);
}

void EditorState::copy() {
    clipboard.clear();
    for (StageItem& item : selected_items()) clipboard.push_back(std::move(item.element));
    status = trf("{} Element(e) kopiert", clipboard.size());
}

void EditorState::paste(bool in_place) {
    if (clipboard.empty()) return;
    // Every copy takes its ids, also one that is then refused; when they run out, none is pasted.
    const std::uint64_t free_id = document.next_id;
    std::vector<Element> copies;
    for (const Element& original : clipboard) {
        auto fresh = duplicate(document, original);
        if (!fresh) {
            document.next_id = free_id;
            status = tr(fresh.error().message);
            return;
        }
        copies.push_back(std::move(*fresh));
    }
    pending_change = true;
    std::vector<std::uint64_t> added;
    for (Element& copy : copies) {
        // A group holding an instance would nest the symbol in itself just as the instance would.
        std::vector<std::uint64_t> placed;
        collect_group_instances(copy, placed);
        if (std::any_of(placed.begin(), placed.end(), [&](std::uint64_t s) { return refuse_nesting(*this, s); }))
            continue;
        if (!in_place) {
            copy.transform.x += 10;
            copy.transform.y += 10;
        }
        added.push_back(copy.id);
        add_element(std::move(copy));
    }
    selection = std::move(added);
}

void EditorState::attach_sound(std::uint64_t asset) {
    Layer* layer = find_layer(timeline_mut(), current_layer);
    if (!layer) return;
    auto& ks = layer->keyframes;
    auto at = std::find_if(ks.begin(), ks.end(), [&](const Keyframe& k) { return k.start == current_frame; });
    const std::size_t i = at != ks.end() ? std::size_t(at - ks.begin()) : insert_keyframe(*layer, current_frame, false);
    Keyframe& k = ks[i];
    if (k.sound) k.sound->asset = asset;
    else k.sound = FrameSound{asset, SoundSync::Event, 1, 1.0f};
    status = tr("Sound dem Schlüsselbild zugewiesen");
}

}  // namespace qz::editor
