#pragma once
// The flat list a frame is drawn from: what the display list produces and the renderer and SVG writer draw.

#include "qz/core/affine.h"
#include "qz/core/model.h"

#include <array>
#include <memory>
#include <variant>
#include <vector>

namespace qz {

// The drawing context accumulated down the walk over a frame.
struct DrawState {
    Affine matrix;                             // local space → root coordinates
    std::array<float, 3> color_mul{1, 1, 1};   // shown channel = mul · c + add
    std::array<float, 3> color_add{0, 0, 0};   // in 0..255 units
    float alpha = 1;
    bool outline = false;                      // shapes drawn as thin outlines only
    bool operator==(const DrawState&) const = default;
};

// The part of an element that an item draws (its shape or its text box): the element's own value where that
// lives on until the frame is drawn, else a value the item holds itself. A reference does not own the value:
// whoever made the item keeps it alive and unchanged (the document and timeline a list was built from) or
// lends its ownership (a value shared among the items of one frame). Copies of an item share the value;
// nothing changes it through the item. Compared by value; a default one is the empty value and allocates
// nothing.
template <class T> class ItemRef {
public:
    ItemRef() = default;
    // Holds `value` itself.
    ItemRef(T value) : value_(std::make_shared<const T>(std::move(value))) {}
    // Refers to `value`, kept alive by `owner`, or, with none, by whoever made the item.
    static ItemRef refer(const T& value, std::shared_ptr<const void> owner = {}) {
        ItemRef r;
        r.value_ = std::shared_ptr<const T>(std::move(owner), &value);
        return r;
    }

    const T& operator*() const { return value_ ? *value_ : empty(); }
    const T* operator->() const { return &**this; }
    bool operator==(const ItemRef& o) const { return **this == *o; }

private:
    static const T& empty() {
        static const T none{};
        return none;
    }
    std::shared_ptr<const T> value_;  // null: the empty value
};

using ShapeRef = ItemRef<Shape>;
using TextRef = ItemRef<TextBox>;

struct RenderItem {
    struct Shape {
        ShapeRef shape;
        Affine matrix;
        std::array<float, 3> color_mul{1, 1, 1};
        std::array<float, 3> color_add{0, 0, 0};
        float alpha = 1;
        bool outline = false;
        bool operator==(const Shape&) const = default;
    };
    struct Text {
        TextRef text;
        Affine matrix;
        std::array<float, 3> color_mul{1, 1, 1};
        std::array<float, 3> color_add{0, 0, 0};
        float alpha = 1;
        bool operator==(const Text&) const = default;
    };
    struct Bitmap {
        std::uint64_t asset = 0;
        Affine matrix;
        std::array<float, 3> color_mul{1, 1, 1};
        std::array<float, 3> color_add{0, 0, 0};
        float alpha = 1;
        bool operator==(const Bitmap&) const = default;
    };
    // Opens a composited group; `scale` is sqrt|det| of the parent state's matrix.
    struct GroupBegin {
        std::vector<Filter> filters;
        BlendMode blend = BlendMode::Normal;
        double scale = 1;
        bool operator==(const GroupBegin&) const = default;
    };
    struct GroupEnd {
        bool operator==(const GroupEnd&) const = default;
    };
    // Opens a clip by a path in root coordinates.
    struct ClipBegin {
        Path path;
        bool operator==(const ClipBegin&) const = default;
    };
    struct ClipEnd {
        bool operator==(const ClipEnd&) const = default;
    };

    std::variant<Shape, Text, Bitmap, GroupBegin, GroupEnd, ClipBegin, ClipEnd> value;

    template <class T> RenderItem(T v) requires(!std::is_same_v<T, RenderItem>) : value(std::move(v)) {}
    template <class T> bool is() const { return std::holds_alternative<T>(value); }
    template <class T> const T* get() const { return std::get_if<T>(&value); }
    template <class T> T* get() { return std::get_if<T>(&value); }
    bool operator==(const RenderItem&) const = default;
};

// Whether every GroupBegin and ClipBegin is closed by an end of its own kind, properly nested, as the display
// list always leaves them (checks of tests and fuzzers).
inline bool groups_and_clips_paired(const std::vector<RenderItem>& items) {
    std::vector<bool> open;  // true: a group, false: a clip
    for (const RenderItem& item : items) {
        if (item.is<RenderItem::GroupBegin>() || item.is<RenderItem::ClipBegin>()) {
            open.push_back(item.is<RenderItem::GroupBegin>());
        } else if (item.is<RenderItem::GroupEnd>() || item.is<RenderItem::ClipEnd>()) {
            if (open.empty() || open.back() != item.is<RenderItem::GroupEnd>()) return false;
            open.pop_back();
        }
    }
    return open.empty();
}

// Upper bound of the copies a group's filters draw of its content, the content itself included: a shadow or a
// blur pass draws up to 29 blurred copies, a glow up to two such passes.
inline double filter_replays(const std::vector<Filter>& filters) {
    constexpr double kCopies = 29;
    double n = 1;
    bool blurred = false;
    for (const Filter& f : filters) {
        if (f.get<Filter::DropShadow>()) n += kCopies;
        else if (f.get<Filter::Glow>()) n += 2 * kCopies;
        else blurred = true;
    }
    return blurred ? n + kCopies : n;
}

}  // namespace qz
