// XFL timelines: a "DOMTimeline" into layers with their kinds and folder, guide and mask links, each
// "DOMFrame" into a keyframe with its label, sound, tween, script and elements; tweened elements paired
// with the next keyframe's by id; every layer stretched to the timeline's end.

#include "xfl_import.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace qz::import {
namespace {

constexpr const char* kFramesCut = "Bildangaben über 1048576 Bilder wurden gekürzt";

// "parentLayerIndex": an optional "+" and decimal digits, nothing else, within 64 bits.
std::optional<std::uint64_t> layer_index(pugi::xml_node layer) {
    pugi::xml_attribute attribute = layer.attribute("parentLayerIndex");
    if (!attribute) return std::nullopt;
    std::string_view text = attribute.value();
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        if (value > (UINT64_MAX - std::uint64_t(ch - '0')) / 10) return std::nullopt;
        value = value * 10 + std::uint64_t(ch - '0');
    }
    return value;
}

std::string_view layer_type(pugi::xml_node layer) {
    pugi::xml_attribute attribute = layer.attribute("layerType");
    return attribute ? std::string_view(attribute.value()) : "normal";
}

// A number of at least 1 as a u32.
std::uint32_t at_least_one(pugi::xml_node node, const char* name, double fallback) {
    return xfl_u32(std::fmax(xfl_number(node, name, fallback), 1));
}

std::int32_t saturate_i32(double v) {
    if (std::isnan(v)) return 0;
    return std::int32_t(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
}

std::optional<FrameSound> frame_sound(const XflContext& c, pugi::xml_node frame) {
    if (!frame.attribute("soundName")) return std::nullopt;
    auto it = c.sounds.find(xfl_text(frame, "soundName"));
    if (it == c.sounds.end()) return std::nullopt;
    FrameSound sound;
    sound.asset = it->second;
    std::string_view sync = frame.attribute("soundSync").value();
    sound.sync = sync == "start"    ? SoundSync::Start
                 : sync == "stop"   ? SoundSync::Stop
                 : sync == "stream" ? SoundSync::Stream
                                    : SoundSync::Event;
    sound.loops = xfl_flag(frame, "soundLoopMode", "loop") ? 0 : at_least_one(frame, "soundLoop", 1);
    sound.volume = 1;
    return sound;
}

std::optional<TweenSpec> frame_tween(XflContext& c, pugi::xml_node frame) {
    std::string_view type = frame.attribute("tweenType").value();
    if (type == "motion object")
        c.warn("Neue Bewegungs-Tweens (motion object) werden statisch importiert; klassische Tweens "
               "funktionieren");
    if (type != "shape" && type != "motion") return std::nullopt;
    TweenSpec tween;
    std::int64_t turns = saturate_i32(xfl_number(frame, "motionTweenRotateTimes", 1));
    std::string_view rotate = frame.attribute("motionTweenRotate").value();
    if (rotate == "clockwise") tween.spins = std::int32_t(turns);
    if (rotate == "counter-clockwise") tween.spins = std::int32_t(std::min<std::int64_t>(-turns, INT32_MAX));
    tween.orient = xfl_flag(frame, "motionTweenOrientToPath", "true");
    if (pugi::xml_node ease = xfl_descendant(frame, "CustomEase")) {
        std::vector<Point> points = read_xfl_points(ease);
        if (points.size() == 4)
            tween.curve = std::array<float, 4>{float(points[1].x), float(points[1].y), float(points[2].x),
                                               float(points[2].y)};
    }
    tween.ease = float(xfl_number(frame, "acceleration", 0));
    return tween;
}

// The frame's own script: the first "script" outside the frame's "elements". The instances there (buttons
// above all) carry handlers of their own, which are no script of the frame.
pugi::xml_node frame_script(pugi::xml_node frame) {
    for (pugi::xml_node child = frame.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        std::string_view name = xfl_local_name(child);
        if (name == "elements") continue;
        if (name == "script") return child;
        if (pugi::xml_node script = xfl_descendant(child, "script")) return script;
    }
    return {};
}

Keyframe read_frame(XflContext& c, pugi::xml_node frame) {
    Keyframe k;
    std::uint32_t start = xfl_u32(xfl_number(frame, "index", 0));
    std::uint32_t duration = at_least_one(frame, "duration", 1);
    // Frames past the limit would make layers that later loops walk frame by frame.
    if (start >= kMaxXflFrames || duration > kMaxXflFrames - start) {
        start = std::min(start, kMaxXflFrames - 1);
        duration = std::min(duration, kMaxXflFrames - start);
        c.warn(kFramesCut);
    }
    k.start = start;
    k.duration = duration;
    k.label = xfl_text(frame, "name");
    k.sound = frame_sound(c, frame);
    k.tween = frame_tween(c, frame);
    if (pugi::xml_node script = frame_script(frame)) k.script = convert_frame_script(xfl_node_text(script));
    for (pugi::xml_node e = xfl_child(frame, "elements").first_child(); e; e = e.next_sibling())
        if (e.type() == pugi::node_element) read_xfl_elements(c, e, k.elements);
    return k;
}

// Each tweened keyframe's shapes and instances give their ids to the first unpaired element of the same
// sort in the next keyframe (a shape for a shape, an instance of the same symbol for an instance), which is
// how the display list matches them. The candidates of each sort are taken in order, so a pointer per sort
// finds the first unpaired one.
void pair_tweens(std::vector<Keyframe>& keyframes) {
    for (std::size_t i = 0; i + 1 < keyframes.size(); ++i) {
        if (!keyframes[i].tween) continue;
        std::vector<Element>& next = keyframes[i + 1].elements;
        std::vector<std::size_t> shapes;
        std::unordered_map<std::uint64_t, std::vector<std::size_t>> instances;
        for (std::size_t j = 0; j < next.size(); ++j) {
            if (next[j].is<Shape>())
                shapes.push_back(j);
            else if (const Instance* in = next[j].get<Instance>())
                instances[in->symbol].push_back(j);
        }
        std::size_t next_shape = 0;
        std::unordered_map<std::uint64_t, std::size_t> next_instance;
        for (const Element& a : keyframes[i].elements) {
            if (a.is<Shape>()) {
                if (next_shape < shapes.size()) next[shapes[next_shape++]].id = a.id;
            } else if (const Instance* in = a.get<Instance>()) {
                auto it = instances.find(in->symbol);
                if (it == instances.end()) continue;
                std::size_t& taken = next_instance[in->symbol];
                if (taken < it->second.size()) next[it->second[taken++]].id = a.id;
            }
        }
    }
}

} // namespace

std::vector<Point> read_xfl_points(pugi::xml_node node) {
    std::vector<Point> points;
    xfl_each_child(node, "Point", [&](pugi::xml_node p) {
        points.push_back({xfl_number(p, "x", 0), xfl_number(p, "y", 0)});
    });
    return points;
}

std::vector<Layer> read_xfl_timeline(XflContext& c, pugi::xml_node timeline) {
    std::vector<Layer> result;
    pugi::xml_node layers = xfl_child(timeline, "layers");
    if (!layers) return result;
    const std::vector<pugi::xml_node> entries = xfl_children(layers, "DOMLayer");
    std::vector<std::uint64_t> ids;
    ids.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        ids.push_back(c.take_id());
    auto parent_of = [&](pugi::xml_node layer) -> std::optional<std::size_t> {
        std::optional<std::uint64_t> index = layer_index(layer);
        if (index && *index < entries.size()) return std::size_t(*index);
        return std::nullopt;
    };

    result.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        pugi::xml_node entry = entries[i];
        std::string_view type = layer_type(entry);
        // One empty keyframe from frame 0: what folders and layers without frames keep.
        Layer layer = Layer::with_name(ids[i], xfl_text(entry, "name", "Ebene"), 1);
        layer.visible = !xfl_flag(entry, "visible", "false");
        layer.locked = xfl_flag(entry, "locked", "true");

        std::optional<std::size_t> parent = parent_of(entry);
        // A parent without a "layerType" is an ordinary layer, never a mask.
        std::string_view parent_type = parent ? entries[*parent].attribute("layerType").value() : "";
        if (type == "folder")
            layer.kind = LayerKind::Folder;
        else if (type == "guide")
            layer.kind = LayerKind::Guide;
        else if (type == "mask")
            layer.kind = LayerKind::Mask;
        else
            layer.kind = parent_type == "mask" ? LayerKind::Masked : LayerKind::Normal;
        if (parent) {
            auto folder_above = [&](std::size_t at) -> std::optional<std::uint64_t> {
                std::optional<std::size_t> up = parent_of(entries[at]);
                if (up && std::string_view(entries[*up].attribute("layerType").value()) == "folder")
                    return ids[*up];
                return std::nullopt;
            };
            if (parent_type == "folder") {
                layer.parent = ids[*parent];
            } else if (parent_type == "guide") {
                layer.guide = ids[*parent];
                layer.parent = folder_above(*parent);
            } else if (parent_type == "mask") {
                layer.parent = folder_above(*parent);
            }
        }

        if (layer.kind == LayerKind::Folder) {
            layer.collapsed = xfl_flag(entry, "open", "false");
            result.push_back(std::move(layer));
            continue;
        }
        std::vector<Keyframe> keyframes;
        xfl_each_child(xfl_child(entry, "frames"), "DOMFrame",
                       [&](pugi::xml_node frame) { keyframes.push_back(read_frame(c, frame)); });
        pair_tweens(keyframes);
        if (!keyframes.empty()) layer.keyframes = std::move(keyframes);
        layer.normalize_keyframes();
        result.push_back(std::move(layer));
    }

    std::uint64_t end = 0;
    for (const Layer& layer : result)
        end = std::max<std::uint64_t>(end, std::uint64_t(layer.keyframes.back().start) +
                                               layer.keyframes.back().duration);
    for (Layer& layer : result) {
        Keyframe& last = layer.keyframes.back();
        if (std::uint64_t(last.start) + last.duration < end) last.duration = std::uint32_t(end - last.start);
    }
    return result;
}

} // namespace qz::import
