// The character dictionary's side of the SWF import: display entries become elements, SWF matrices
// become transforms, SWF filters become document filters, buttons become four-state timelines, and export
// names name symbols.

#include <qz/core/geom.h>
#include "swf_import.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace qz::import {

// Looks up character ids in the converter's dictionary and builds elements from what it finds, so
// a character has to be defined before a placement or button that shows it is converted. Buttons
// go through the same path as other placements: each record becomes a temporary display entry,
// which the id-taking overload of `element_from_entry` passes on to the overload that only reads
// the converter. Ids and warnings go into the shared `SwfConverter`, so the order of calls decides
// the ids. Export names change library symbols in place.
Transform transform_from_matrix(const Affine& m) {
    return from_affine(m);
}

BlendMode blend_from_swf(std::uint8_t value) {
    switch (value) {
    case 3:
        return BlendMode::Multiply;
    case 4:
        return BlendMode::Screen;
    case 5:
        return BlendMode::Lighten;
    case 6:
        return BlendMode::Darken;
    case 7:
        return BlendMode::Difference;
    case 8:
        return BlendMode::Add;
    case 13:
        return BlendMode::Overlay;
    case 14:
        return BlendMode::HardLight;
    // Also takes 0, which `button_layers` passes for a record without a blend mode.
    default:
        return BlendMode::Normal;
    }
}

std::optional<Element> element_from_entry(SwfConverter& c, const DisplayEntry& entry) {
    // Checked before `take_id`, so an unknown character uses up no id.
    if (!c.characters.contains(entry.character)) return std::nullopt;
    return element_from_entry(c, entry, entry.matrix, c.take_id());
}

std::optional<Element> element_from_entry(const SwfConverter& c, const DisplayState& entry, const Affine& matrix,
                                          std::uint64_t id) {
    auto found = c.characters.find(entry.character);
    if (found == c.characters.end()) return std::nullopt;
    Element e;
    if (const auto* symbol = std::get_if<SwfCharacter::Symbol>(&found->second.value)) {
        Instance instance;
        instance.symbol = symbol->id;
        // A morph shape shows the frame its ratio stands for and does not play.
        if (auto morph = c.morph_frames.find(entry.character); morph != c.morph_frames.end()) {
            // Dividing by 65535 lets the largest ratio reach the stored frame exactly. With 63
            // stored, ratio 0 gives frame 0, 32768 gives 31.5005 and so frame 32, and 65535 gives
            // 63.
            double frame = std::round(double(morph->second) * entry.ratio / 65535.0);
            instance.first_frame = std::uint32_t(std::clamp(frame, 0.0, 4294967295.0));
            instance.loop_mode = LoopMode::SingleFrame;
        }
        e.kind = instance;
        e.transform = transform_from_matrix(matrix);
    } else {
        // The variant has just two alternatives, so an entry that is no symbol must be a text
        // field and `std::get` cannot throw here.
        const auto& field = std::get<SwfCharacter::EditText>(found->second.value);
        e.kind = field.text;
        Affine m = matrix;
        // The offset is in the field's own space, so it passes through the matrix's linear part
        // before it joins the translation. At scale 2 without rotation, an offset of (3, 4) moves
        // the box by (6, 8).
        m.e += m.a * field.offset_x + m.c * field.offset_y;
        m.f += m.b * field.offset_x + m.d * field.offset_y;
        e.transform = transform_from_matrix(m);
    }
    e.id = id;
    e.name = entry.name;
    e.filters = entry.filters;
    e.tint = entry.tint;
    e.color = entry.colour;
    e.alpha = entry.alpha;
    e.blend = entry.blend;
    return e;
}

std::vector<Filter> convert_filters(SwfConverter& c, const std::vector<swf::Filter>& filters) {
    auto fixed = [](std::int32_t v) { return v / 65536.0; };
    auto rgba = [](const swf::Rgba& v) { return Rgba{v.r, v.g, v.b, v.a}; };
    std::vector<Filter> out;
    for (const swf::Filter& f : filters) {
        // The document filters take one blur value, so the two axes are averaged: 4 and 8 become
        // 6.
        double blur = (fixed(f.blur_x) + fixed(f.blur_y)) / 2;
        float strength = float(f.strength / 256.0);
        switch (f.kind) {
        case swf::FilterKind::DropShadow: {
            if (f.inner) c.warn("Innere Schatten werden als normale Schatten importiert");
            // The angle is in radians. The polar offset becomes x and y: distance 10 at angle 0
            // gives (10, 0).
            double distance = fixed(f.distance), angle = fixed(f.angle);
            out.push_back(Filter::DropShadow{rgba(f.color), distance * std::cos(angle),
                                             distance * std::sin(angle), blur, strength});
            break;
        }
        case swf::FilterKind::Blur:
            out.push_back(Filter::Blur{blur});
            break;
        case swf::FilterKind::Glow:
            out.push_back(Filter::Glow{rgba(f.color), blur, strength});
            break;
        case swf::FilterKind::GradientGlow: {
            // The gradient's last colour stands for the whole gradient; the empty case needs its
            // own colour because `back()` requires an element.
            Rgba color = f.gradient.empty() ? Rgba{255, 255, 255, 255} : rgba(f.gradient.back().color);
            out.push_back(Filter::Glow{color, blur, strength});
            break;
        }
        case swf::FilterKind::Bevel:
        case swf::FilterKind::GradientBevel:
            c.warn("Abschrägungs-Filter werden nicht importiert");
            break;
        case swf::FilterKind::ColorMatrix:
        case swf::FilterKind::Convolution:
            c.warn("Farbmatrix- und Faltungsfilter werden nicht importiert");
            break;
        }
    }
    return out;
}

std::vector<Layer> button_layers(SwfConverter& c, const std::vector<swf::ButtonRecord>& records) {
    // `std::greater` makes the loop below run from the highest depth down, and records of one
    // depth keep their order. The pointers refer into `records`, which must stay unchanged
    // meanwhile.
    std::map<std::uint16_t, std::vector<const swf::ButtonRecord*>, std::greater<>> by_depth;
    for (const swf::ButtonRecord& r : records)
        by_depth[r.depth].push_back(&r);
    std::vector<Layer> layers;
    layers.reserve(by_depth.size());
    for (const auto& [depth, list] : by_depth) {
        Layer layer;
        // Taken before the ids of the layer's elements.
        layer.id = c.take_id();
        layer.name = fmt::format("Tiefe {}", depth);
        // Up, over, down, hit test.
        for (std::uint32_t state = 0; state < 4; ++state) {
            // Pushed even when no record matches, so each layer has all four states.
            Keyframe k;
            k.start = state;
            k.duration = 1;
            for (const swf::ButtonRecord* r : list) {
                // Bit n stands for state n: 0b1001 shows the record in up and hit test. A record
                // in several states gives each its own element with its own id.
                if (!(r->states & (1u << state))) continue;
                // The ratio stays 0, so a morph shape in a button shows its frame 0.
                DisplayEntry entry;
                entry.matrix = swf_matrix(r->matrix);
                const swf::ColorTransform& ct = r->color_transform;
                // 256 is 1.0 in 8.8 fixed point. A transform that leaves red, green and blue alone
                // keeps `colour` unset; alpha travels separately in `entry.alpha`.
                if (ct.red_mult != 256 || ct.green_mult != 256 || ct.blue_mult != 256 || ct.red_add != 0 ||
                    ct.green_add != 0 || ct.blue_add != 0)
                    entry.colour =
                        ColorTransform{{float(ct.red_mult / 256.0), float(ct.green_mult / 256.0),
                                        float(ct.blue_mult / 256.0)},
                                       {float(ct.red_add), float(ct.green_add), float(ct.blue_add)}};
                entry.alpha = float(ct.alpha_mult / 256.0);
                entry.filters = convert_filters(c, r->filters);
                entry.blend = blend_from_swf(r->blend_mode.value_or(0));
                entry.character = r->character_id;
                // An unknown character drops just this record from the state.
                if (auto e = element_from_entry(c, entry)) k.elements.push_back(std::move(*e));
            }
            layer.keyframes.push_back(std::move(k));
        }
        layers.push_back(std::move(layer));
    }
    return layers;
}

void apply_export_name(SwfConverter& c, std::uint16_t character, const std::string& name) {
    auto found = c.characters.find(character);
    if (found == c.characters.end()) return;
    const auto* ref = std::get_if<SwfCharacter::Symbol>(&found->second.value);
    Symbol* symbol = ref ? c.find_symbol(ref->id) : nullptr;
    if (!symbol) return;
    symbol->name = name;
    // "ui.menu.Start" keeps its full text as the name and gets the linkage "Start"; a name ending
    // in a dot gets an empty linkage.
    std::size_t dot = name.rfind('.');
    symbol->linkage = dot == std::string::npos ? name : name.substr(dot + 1);
}

} // namespace qz::import
