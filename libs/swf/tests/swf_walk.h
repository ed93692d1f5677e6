#pragma once
// Reads a whole SWF file the way the importer does, for tests, the fuzz target, the benchmark and
// the dump program: unpack, the header, every tag parsed, the tags of every top-level sprite
// (nested sprites come back unparsed and are not entered), and every action of every DoAction
// and button.

#include <qz/swf/actions.h>
#include <qz/swf/tags.h>
#include <qz/swf/unpack.h>

#include <variant>

namespace qz::swf::testing {

struct WalkCounts {
    size_t tags = 0, sprite_tags = 0, actions = 0;
    bool truncated = false; // a tag list ended at a tag that ran past its bytes
};

// Calls `on_tag(tag, record)` for every tag of an unpacked body and `on_action(action)` for every
// action; the first failure ends the walk with that error. Records point into `body`.
template <class OnTag, class OnAction>
Result<WalkCounts> walk_body(ByteView body, uint8_t version, OnTag&& on_tag, OnAction&& on_action) {
    auto header = read_header(body);
    if (!header) return unexpected(header.error());
    WalkCounts counts;
    auto read_actions = [&](ByteView bytes) {
        ActionReader reader(bytes, version);
        while (auto a = reader.next()) {
            ++counts.actions;
            on_action(*a);
        }
    };
    auto walk = [&](TagCursor cursor, auto& self) -> Result<void> {
        while (auto t = cursor.next()) {
            ++(t->in_sprite ? counts.sprite_tags : counts.tags);
            auto record = parse_tag(*t);
            if (!record) return unexpected(record.error());
            on_tag(*t, *record);
            if (const auto* a = std::get_if<DoAction>(&*record)) read_actions(a->actions);
            if (const auto* b = std::get_if<DefineButton>(&*record))
                for (const auto& block : b->actions)
                    read_actions(block.actions);
            if (const auto* s = std::get_if<DefineSprite>(&*record)) {
                auto inner = self(TagCursor::sprite(*s), self);
                if (!inner) return inner;
            }
        }
        counts.truncated = counts.truncated || cursor.truncated();
        return {};
    };
    auto done = walk(TagCursor::top_level(body, *header), walk);
    if (!done) return unexpected(done.error());
    return counts;
}

// Unpacks and walks a whole file; records are gone when it returns.
inline Result<WalkCounts> walk_file(ByteView file) {
    auto unpacked = unpack(file);
    if (!unpacked) return unexpected(unpacked.error());
    return walk_body(
        unpacked->body(), unpacked->version, [](const Tag&, const TagRecord&) {}, [](const Action&) {});
}

} // namespace qz::swf::testing
