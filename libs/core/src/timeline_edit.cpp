// Timeline edit operations on the keyframe spans of one layer.
//
// Frame arithmetic runs in 64 bits and is clamped where it is stored: a start is at most 2^32 − 1, a
// duration at most 2^32 − 1, and a layer's end (start + duration of its last span) at most 2^32.

#include "qz/core/timeline_edit.h"

#include "qz/core/tween.h"

#include <algorithm>
#include <iterator>

namespace qz {

namespace {

constexpr std::uint64_t kEndLimit = std::uint64_t(1) << 32;

std::uint64_t end_of(const Keyframe& k) { return std::uint64_t(k.start) + k.duration; }

std::uint64_t end_of(const Layer& layer) { return layer.keyframes.empty() ? 0 : end_of(layer.keyframes.back()); }

std::uint32_t to_u32(std::uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : std::uint32_t(v); }

Keyframe blank_keyframe(std::uint64_t start, std::uint64_t duration) {
    Keyframe k;
    k.start = to_u32(start);
    k.duration = to_u32(duration);
    return k;
}

bool starts_at(const Layer& layer, std::uint64_t frame) {
    return std::any_of(layer.keyframes.begin(), layer.keyframes.end(),
                       [&](const Keyframe& k) { return k.start == frame; });
}

// Index of the first keyframe starting at `frame`, or the size of the list.
std::size_t index_starting_at(const Layer& layer, std::uint64_t frame) {
    auto it = std::find_if(layer.keyframes.begin(), layer.keyframes.end(),
                           [&](const Keyframe& k) { return k.start == frame; });
    return std::size_t(it - layer.keyframes.begin());
}

void ensure_normal_form(Layer& layer) {
    if (!is_normal_form(layer)) layer.normalize_keyframes();
}

// The elements shown at `frame` with tweens applied but without motion-guide placement.
std::vector<Element> baked_elements(const Layer& layer, std::uint64_t frame) {
    return elements_at(layer, to_u32(frame));
}

}  // namespace

bool is_normal_form(const Layer& layer) {
    const auto& ks = layer.keyframes;
    if (ks.empty()) return true;
    if (ks.front().start != 0) return false;
    for (std::size_t i = 0; i < ks.size(); ++i) {
        if (ks[i].duration == 0) return false;
        if (i + 1 == ks.size()) break;
        if (ks[i + 1].start < ks[i].start) return false;
        std::uint32_t gap = ks[i + 1].start - ks[i].start;
        if (ks[i].duration != std::max<std::uint32_t>(gap, 1)) return false;
    }
    return true;
}

std::size_t insert_keyframe(Layer& layer, std::uint32_t frame, bool blank) {
    ensure_normal_form(layer);
    auto& ks = layer.keyframes;
    const std::uint64_t end = end_of(layer);
    // In normal form every frame below the end lies in a span.
    if (auto found = keyframe_index_at(layer, frame); found && frame < end) {
        std::size_t i = *found;
        if (ks[i].start == frame) {
            if (blank) ks[i].elements.clear();
            return i;
        }
        Keyframe k;
        k.start = frame;
        k.duration = to_u32(end_of(ks[i]) - frame);
        if (!blank) {
            k.elements = baked_elements(layer, frame);
            k.tween = ks[i].tween;
        }
        ks[i].duration = frame - ks[i].start;
        ks.insert(ks.begin() + std::ptrdiff_t(i) + 1, std::move(k));
        return i + 1;
    }

    std::vector<Element> elements;
    if (!blank && !ks.empty()) elements = baked_elements(layer, end - 1);
    if (!ks.empty()) {
        if (end < frame) ks.back().duration = frame - ks.back().start;
    } else if (frame > 0) {
        // Frames before the new keyframe stay blank; at frame 0 the new keyframe is the whole layer.
        ks.push_back(blank_keyframe(0, frame));
    }
    Keyframe k = blank_keyframe(frame, 1);
    k.elements = std::move(elements);
    ks.push_back(std::move(k));
    layer.normalize_keyframes();
    return ks.size() - 1;
}

void remove_frame(Layer& layer, std::uint32_t frame) {
    ensure_normal_form(layer);
    auto index = keyframe_index_at(layer, frame);
    if (!index) return;
    auto& ks = layer.keyframes;
    if (ks[*index].duration < 2) {
        if (ks.size() == 1) return;
        ks.erase(ks.begin() + std::ptrdiff_t(*index));
    } else {
        ks[*index].duration -= 1;
    }
    for (Keyframe& k : ks)
        if (k.start > frame) k.start -= 1;
    layer.normalize_keyframes();
}

void remove_frames(Layer& layer, std::uint32_t first, std::uint32_t last) {
    ensure_normal_form(layer);
    if (first > last) return;
    if (layer.keyframes.empty() || first >= end_of(layer)) return;
    last = to_u32(std::min<std::uint64_t>(last, end_of(layer) - 1));

    if (first != 0 && !starts_at(layer, first)) insert_keyframe(layer, first, false);
    const std::uint64_t after = std::uint64_t(last) + 1;
    if (after < end_of(layer) && !starts_at(layer, after)) insert_keyframe(layer, std::uint32_t(after), false);

    auto& ks = layer.keyframes;
    std::erase_if(ks, [&](const Keyframe& k) { return first <= k.start && k.start <= last; });
    const std::uint32_t removed = last - first + 1;
    for (Keyframe& k : ks)
        if (k.start > last) k.start -= removed;
    if (ks.empty()) ks.push_back(blank_keyframe(0, 1));
    layer.normalize_keyframes();
}

void insert_frames(Layer& layer, std::uint32_t frame, std::uint32_t count) {
    ensure_normal_form(layer);
    auto& ks = layer.keyframes;
    if (ks.empty()) {
        ks.push_back(blank_keyframe(0, std::uint64_t(frame) + 1));
        return;
    }
    const std::uint64_t end = end_of(layer);
    if (frame >= end) {
        ks.back().duration = to_u32(std::uint64_t(frame) + 1 - ks.back().start);
        return;
    }
    // The span that grows is the last one holding the frame: where two keyframes share a start, the
    // first has one frame only and growing it would break the normal form.
    std::size_t grow = 0;
    for (std::size_t i = 0; i < ks.size(); ++i)
        if (ks[i].start <= frame && frame < end_of(ks[i])) grow = i;
    // A span that skipped the fix-up may already reach past the last frame: then there is no room at all.
    const std::uint64_t room = end >= kEndLimit ? 0 : kEndLimit - end;
    std::uint64_t n = std::min<std::uint64_t>({count, room, UINT32_MAX - ks[grow].duration});
    for (Keyframe& k : ks)
        if (k.start > frame) k.start += std::uint32_t(n);
    ks[grow].duration += std::uint32_t(n);
}

bool move_keyframe(Layer& layer, std::uint32_t from, std::uint32_t to) {
    ensure_normal_form(layer);
    auto& ks = layer.keyframes;
    std::size_t i = index_starting_at(layer, from);
    if (i == 0 || i == ks.size()) return false;
    Keyframe& prev = ks[i - 1];
    Keyframe& k = ks[i];
    const std::uint64_t lo = std::uint64_t(prev.start) + 1;
    if (i + 1 == ks.size()) {
        std::uint64_t target = std::max<std::uint64_t>(to, lo);
        if (target == from) return false;
        prev.duration = to_u32(target - prev.start);
        k.start = std::uint32_t(target);
        k.duration = to_u32(std::min<std::uint64_t>(k.duration, kEndLimit - target));
        return true;
    }
    const std::uint64_t end = end_of(k);
    const std::uint64_t hi = end - 1;
    if (lo > hi) return false;
    std::uint64_t target = std::clamp<std::uint64_t>(to, lo, hi);
    if (target == from) return false;
    prev.duration = to_u32(target - prev.start);
    k.start = std::uint32_t(target);
    k.duration = to_u32(end - target);
    // Only where the next keyframe shares this one's start does this change anything.
    layer.normalize_keyframes();
    return true;
}

void clear_keyframe(Layer& layer, std::uint32_t frame) {
    ensure_normal_form(layer);
    auto& ks = layer.keyframes;
    std::size_t i = index_starting_at(layer, frame);
    if (i == ks.size()) return;
    if (i == 0) {
        ks[0].elements.clear();
        ks[0].script.clear();
        return;
    }
    ks[i - 1].duration = to_u32(std::uint64_t(ks[i - 1].duration) + ks[i].duration);
    ks.erase(ks.begin() + std::ptrdiff_t(i));
    // Only where keyframes share a start does this change anything: the merged span then ends there.
    layer.normalize_keyframes();
}

std::vector<Keyframe> copy_frames(const Layer& layer, std::uint32_t first, std::uint32_t last) {
    std::vector<Keyframe> out;
    const auto& ks = layer.keyframes;
    if (ks.empty() || first > last || first >= end_of(layer)) return out;
    const std::uint64_t stop = std::min<std::uint64_t>(std::uint64_t(last) + 1, end_of(layer));
    for (std::size_t i = 0; i < ks.size(); ++i) {
        const Keyframe& k = ks[i];
        if (end_of(k) <= first || k.start >= stop) continue;
        const std::uint64_t s = std::max<std::uint64_t>(k.start, first);
        Keyframe c = k;
        c.start = std::uint32_t(s - first);
        c.duration = to_u32(std::min(end_of(k), stop) - s);
        if (k.start < first) {
            c.elements = baked_elements(layer, first);
            c.label.clear();
            c.script.clear();
            c.sound.reset();
            if (!(i + 1 < ks.size() && ks[i + 1].start < stop)) c.tween.reset();
        }
        out.push_back(std::move(c));
    }
    return out;
}

void paste_frames(Layer& layer, std::uint32_t at, const std::vector<Keyframe>& keyframes, std::uint32_t length) {
    ensure_normal_form(layer);
    if (length == 0) return;
    auto& ks = layer.keyframes;
    const std::uint64_t c = std::min(std::uint64_t(at) + length, kEndLimit);
    if (ks.empty()) ks.push_back(blank_keyframe(0, c));
    else if (end_of(layer) < c) ks.back().duration = to_u32(c - ks.back().start);

    if (at != 0 && !starts_at(layer, at) && at < end_of(layer)) insert_keyframe(layer, at, false);
    if (!starts_at(layer, c) && c < end_of(layer)) insert_keyframe(layer, std::uint32_t(c), false);

    std::erase_if(ks, [&](const Keyframe& k) { return at <= k.start && k.start < c; });
    for (const Keyframe& k : keyframes) {
        // A pasted keyframe never reaches past the last frame.
        const std::uint64_t start = std::uint64_t(k.start) + at;
        if (start >= kEndLimit) continue;
        Keyframe copy = k;
        copy.start = std::uint32_t(start);
        copy.duration = to_u32(std::min<std::uint64_t>(k.duration, kEndLimit - start));
        ks.push_back(std::move(copy));
    }
    if (!starts_at(layer, at)) ks.push_back(blank_keyframe(at, c - at));
    layer.normalize_keyframes();

    // A pasted span reaching past the range is cut at its end, the rest continuing as a plain keyframe.
    for (std::size_t i = 0; i < ks.size(); ++i) {
        if (!(ks[i].start < c && end_of(ks[i]) > c)) continue;
        Keyframe rest = blank_keyframe(c, end_of(ks[i]) - c);
        rest.elements = ks[i].elements;
        ks[i].duration = std::uint32_t(c - ks[i].start);
        ks.push_back(std::move(rest));
        layer.normalize_keyframes();
        break;
    }
}

}  // namespace qz
