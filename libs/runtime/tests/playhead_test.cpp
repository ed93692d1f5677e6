// Playheads advancing, looping, jumping and switching scenes; keyframe sounds as sound commands.

#include "world_fixture.h"

#include <gtest/gtest.h>

using namespace qz;
using namespace qz::runtime;
using namespace qz::runtime::test;

namespace {

// Drives a World directly through advance, populate_frame, goto_frame, goto_scene,
// update_frame_sounds and end_frame, and checks the state they leave behind. advance moves the
// playheads and queues the ids of instances that entered a frame in pending_frames; populate_frame
// then fits the children to the new frame, so tests that look for children call it after the step.
// Sounds go a separate way: update_frame_sounds turns keyframes starting on the current frame into
// sound_commands and tracked_sounds, and end_frame stops streams whose span was left or whose
// instance stopped.
Scene scene(std::uint64_t id, std::string name, std::uint32_t frames) {
    Scene s;
    s.id = id;
    s.name = std::move(name);
    s.timeline.layers = {layer(id * 10, {key(0, frames)})};
    return s;
}

TEST(Playhead, RootLoopsInASingleScene) {
    auto w = make_world(doc_with_root({layer(1, {key(0, 3)})}));
    w->pending_frames.clear();
    w->advance();
    w->advance();
    EXPECT_EQ(w->get(1)->frame, 2u);
    w->advance();
    EXPECT_EQ(w->get(1)->frame, 0u);
    EXPECT_TRUE(w->get(1)->playing);
    EXPECT_EQ(w->pending_frames, (std::vector<std::uint64_t>{1, 1, 1}));
}

// Neither the root nor the clip inside it has a second frame, so a step stays on frame 0 and does
// not count as entering it.
TEST(Playhead, OneFrameClipNeverPends) {
    auto w = make_world(doc_with_root({layer(1, {key(0, 1, {instance_el(2, 5, "c")})})}, {square_symbol(5, "C")}));
    w->pending_frames.clear();
    w->advance();
    EXPECT_TRUE(w->pending_frames.empty());
}

// Scene 0 is the document's own root timeline and d.scenes follow from index 1. The four steps
// lead to scene 1, to scene 2, to its frame 1 and back to scene 0, so a one-frame root does move
// on when other scenes exist.
TEST(Playhead, ScenesFollowEachOtherAndWrap) {
    Document d = doc_with_root({layer(1, {key(0, 1)})});
    d.scenes = {scene(7, "Zwei", 1), scene(8, "Drei", 2)};
    auto w = make_world(d);
    w->advance();
    EXPECT_EQ(w->scene_index, 1u);
    EXPECT_EQ(w->get(1)->timeline, TimelineRef::scene(7));
    w->advance();
    EXPECT_EQ(w->scene_index, 2u);
    w->advance();  // frame 1 of the two-frame scene
    EXPECT_EQ(w->scene_index, 2u);
    EXPECT_EQ(w->get(1)->frame, 1u);
    w->advance();
    EXPECT_EQ(w->scene_index, 0u);
    EXPECT_EQ(w->get(1)->frame, 0u);
    EXPECT_TRUE(w->get(1)->playing);
    EXPECT_EQ(w->find_scene("Drei"), 2u);
    EXPECT_FALSE(w->find_scene("drei"));
}

TEST(Playhead, GotoSceneClearsRootChildrenAndFocus) {
    Document d = doc_with_root({layer(1, {key(0, 1, {instance_el(2, 5, "c")})})}, {square_symbol(5, "C")});
    d.scenes = {scene(7, "Zwei", 4)};
    auto w = make_world(d);
    // A script-made child of the root holds the focus, so the switch has to clear a reference to
    // an object it destroys.
    auto made = w->create_instance(1, "C");
    w->focus = *made;
    w->remove(*w->find(1, "c"));
    // Scene 1 has 4 frames, so the requested 99 is cut to the last index, 3.
    w->goto_scene(1, 99, false);
    EXPECT_TRUE(w->get(1)->children.empty());
    EXPECT_FALSE(w->get(*made));
    EXPECT_FALSE(w->focus);
    EXPECT_TRUE(w->get(1)->removed.empty());
    EXPECT_EQ(w->get(1)->frame, 3u);
    EXPECT_FALSE(w->get(1)->playing);
    EXPECT_EQ(w->pending_frames.back(), 1u);
    w->goto_scene(5, 0, true);  // beyond the list: nothing
    EXPECT_EQ(w->scene_index, 1u);
    w->goto_scene(0, 0, true);
    w->populate_frame(1);
    EXPECT_TRUE(w->find(1, "c"));  // removal records went with the scene switch
}

TEST(Playhead, GotoNumbersAndLabels) {
    // Frames 0 and 1 belong to the first keyframe, 2 to 4 to the second, so the last index is 4
    // and the label stands for frame 2.
    Layer l = layer(1, {key(0, 2), key(2, 3)});
    l.keyframes[1].label = "ende";
    auto w = make_world(doc_with_root({l}));
    w->pending_frames.clear();
    w->goto_frame(1, std::uint32_t{100}, false);
    EXPECT_EQ(w->get(1)->frame, 4u);
    EXPECT_FALSE(w->get(1)->playing);
    w->goto_frame(1, std::uint32_t{4}, true);  // the current frame: only the flag
    EXPECT_TRUE(w->get(1)->playing);
    EXPECT_EQ(w->pending_frames.size(), 1u);
    w->goto_frame(1, std::string("ende"), false);
    EXPECT_EQ(w->get(1)->frame, 2u);
    // An unknown label changes neither the frame nor the playing flag, even though playing is
    // requested here, and leaves one log line.
    w->goto_frame(1, std::string("fehlt"), true);
    EXPECT_EQ(w->get(1)->frame, 2u);
    EXPECT_FALSE(w->get(1)->playing);
    ASSERT_EQ(w->log_lines.size(), 1u);
    EXPECT_EQ(w->log_lines[0], "Fehler: Label \"fehlt\" nicht gefunden");
}

TEST(Playhead, GraphicFramesFollowTheParent) {
    Symbol g = symbol(5, "G", SymbolKind::Graphic, {layer(50, {key(0, 5)})});
    Symbol b = symbol(6, "B", SymbolKind::Button, {layer(60, {key(0, 4)})});
    struct Case {
        LoopMode mode;
        std::uint32_t first;
        std::uint32_t expected;
    };
    // The span starts at frame 2 and the root stands on 6, so the offset is 4. Loop gives (2 + 4)
    // % 5 = 1, PlayOnce stops at the last frame with min(2 + 4, 4) = 4, and SingleFrame stays on
    // 2.
    for (Case c : {Case{LoopMode::Loop, 2, 1}, Case{LoopMode::PlayOnce, 2, 4}, Case{LoopMode::SingleFrame, 2, 2}}) {
        Document d = doc_with_root({layer(1, {key(0, 2), key(2, 8, {instance_el(3, 5, "g", 0, 0, c.first, c.mode)})}),
                                    layer(2, {key(0, 10, {instance_el(4, 6, "b")})})},
                                   {g, b});
        auto w = make_world(d);
        w->goto_frame(1, std::uint32_t{6}, false);  // 4 frames into the span
        w->populate_frame(1);
        std::uint64_t gid = *w->find(1, "g");
        EXPECT_EQ(w->get(gid)->frame, c.expected) << int(c.mode);
        // A jump on the graphic itself does not last: populating the parent derives the frame from
        // the parent again.
        w->goto_frame(gid, std::uint32_t{0}, false);
        w->populate_frame(1);
        EXPECT_EQ(w->get(gid)->frame, c.expected);
        std::uint64_t bid = *w->find(1, "b");
        w->get(bid)->button_state = 2;
        w->populate_frame(1);
        EXPECT_EQ(w->get(bid)->frame, 2u);
    }
}

TEST(Playhead, GraphicFrameCountsTheTimelineTheInstancePlays) {
    // A later span keeps the element id but names another symbol: the instance keeps playing the first.
    Symbol five = symbol(5, "Fuenf", SymbolKind::Graphic, {layer(50, {key(0, 5)})});
    // Only 2 frames long: if the frame were cut to this symbol, the SingleFrame value 4 would come
    // out as 1.
    Symbol two = symbol(6, "Zwei", SymbolKind::Graphic, {layer(60, {key(0, 2)})});
    Document d = doc_with_root({layer(1, {key(0, 1, {instance_el(3, 5, "g", 0, 0, 4, LoopMode::SingleFrame)}),
                                          key(1, 1, {instance_el(3, 6, "g", 0, 0, 4, LoopMode::SingleFrame)})})},
                               {five, two});
    auto w = make_world(d);
    std::uint64_t gid = *w->find(1, "g");
    w->advance();
    w->populate_frame(1);
    ASSERT_EQ(*w->find(1, "g"), gid);
    EXPECT_EQ(w->get(gid)->symbol, 5u);
    EXPECT_EQ(w->get(gid)->frame, 4u);
}

// Both elements share the symbol and the name, yet identity goes by element id: the old instance
// is destroyed and its x override does not pass to the new one.
TEST(Playhead, NewElementIdGivesNewInstance) {
    Document d = doc_with_root({layer(1, {key(0, 1, {instance_el(3, 5, "c")}), key(1, 1, {instance_el(4, 5, "c")})})},
                               {square_symbol(5, "C")});
    auto w = make_world(d);
    std::uint64_t first = *w->find(1, "c");
    w->get(first)->x = 50;
    w->advance();
    w->populate_frame(1);
    std::uint64_t second = *w->find(1, "c");
    EXPECT_NE(first, second);
    EXPECT_FALSE(w->get(first));
    EXPECT_FALSE(w->get(second)->x);
}

// The tick steps and populates in one walk: the same tree, frames and entered frames as stepping every
// playhead first and populating after, over clips that come and go, nest, sit below a script-made object
// (no timeline of its own) and past the population's depth, a jump, and a change of scene.
TEST(Playhead, OneWalkStepsAndPopulatesAsTheTwoInTurn) {
    Symbol inner = symbol(6, "Innen", SymbolKind::MovieClip, {layer(60, {key(0, 2), key(2, 1, {instance_el(61, 5, "tief")})})});
    Symbol outer = symbol(7, "Aussen", SymbolKind::MovieClip,
                          {layer(70, {key(0, 1, {instance_el(71, 6, "a")}), key(1, 2, {instance_el(72, 6, "b"), instance_el(73, 5)})})});
    // Contains itself, so populating it would never end without a depth limit.
    Symbol self = symbol(8, "Selbst", SymbolKind::MovieClip, {layer(80, {key(0, 2, {instance_el(81, 8, "s")})})});
    // Layer 5 makes the root five frames long. The clip named o changes its element id at frame 2
    // and is absent on frame 4, while i stays on all five.
    Document d = doc_with_root({layer(1, {key(0, 2, {instance_el(2, 7, "o"), instance_el(3, 8)}), key(2, 2, {instance_el(4, 7, "o")})}),
                                layer(5, {key(0, 5, {instance_el(9, 6, "i")})})},
                               {square_symbol(5, "C", SymbolKind::MovieClip, 10, 3), inner, outer, self});
    Scene second;
    second.id = 30;
    second.name = "Zwei";
    second.timeline.layers = {layer(31, {key(0, 3, {instance_el(32, 7, "o2")})})};
    d.scenes = {second};

    // Writes id:parent@frame[children] for each instance, then the queued ids. Ids take part, so
    // both worlds must also create instances in the same sequence. Queued ids without a living
    // instance are skipped, since stepping everything first can queue a clip that the populating
    // afterwards removes.
    auto dump = [](const World& w, const std::vector<std::uint64_t>& pending) {
        std::string out;
        for (const auto& [id, o] : w.instances) {
            out += std::to_string(id) + ":" + std::to_string(o.parent.value_or(0)) + "@" + std::to_string(o.frame) + "[";
            for (std::uint64_t c : o.children) out += std::to_string(c) + ",";
            out += "] ";
        }
        out += "| pending";
        for (std::uint64_t id : pending)
            if (w.get(id)) out += " " + std::to_string(id);
        return out;
    };
    auto apart = make_world(d), walk = make_world(d);
    for (World* w : {apart.get(), walk.get()}) {
        std::uint64_t empty = w->create_empty(1);
        ASSERT_TRUE(w->create_instance(empty, "Innen"));
        std::uint64_t chain = *w->create_instance(1, "C");
        for (int i = 0; i < 50; ++i) chain = *w->create_instance(chain, "C");  // deeper than populations go
    }
    // The first scene lasts 5 frames and the second 3, so 12 steps pass through both, come back
    // and reach the last frame of the first again.
    for (int tick = 0; tick < 12; ++tick) {
        SCOPED_TRACE(tick);
        // Before this step the root is on frame 3 of the first scene, where i still exists. Its
        // symbol has 3 frames, so the jump is cut to index 2.
        if (tick == 3)
            for (World* w : {apart.get(), walk.get()}) w->goto_frame(*w->find(1, "i"), std::uint32_t{3}, true);
        apart->pending_frames.clear();
        walk->pending_frames.clear();
        apart->advance();
        apart->populate_frame(1);
        walk->advance_and_populate();
        EXPECT_EQ(dump(*walk, walk->pending_frames), dump(*apart, apart->pending_frames));
        EXPECT_EQ(walk->instances.size(), apart->instances.size());
        EXPECT_EQ(walk->scene_index, apart->scene_index);
    }
}

TEST(Playhead, KeyframeSoundsBecomeCommands) {
    // The asset defaults to 9, so the Stop keyframe in layer 2 is aimed at the Event sound of
    // layer 1 and not at asset 11, which its own layer started.
    auto with_sound = [](Keyframe k, SoundSync sync, float volume = 1, std::uint64_t asset = 9) {
        k.sound = FrameSound{asset, sync, 2, volume};
        return k;
    };
    Document d = doc_with_root({
        layer(1, {with_sound(key(0, 2), SoundSync::Event, 7.5f), key(2, 1)}),
        layer(2, {with_sound(key(0, 1), SoundSync::Start, 1, 11), with_sound(key(1, 1), SoundSync::Start, 1, 11),
                  with_sound(key(2, 1), SoundSync::Stop)}),
        layer(3, {with_sound(key(0, 2), SoundSync::Stream, 1, 10), key(2, 1)}),
        layer(4, {with_sound(key(0, 3), SoundSync::Event, 1, 404)}),  // no such asset
    });
    d.assets = {sound_asset(9, "piep.wav"), sound_asset(10, "musik.ogg"), sound_asset(11, "start.wav")};
    auto w = make_world(d);
    w->update_frame_sounds(1);
    using Play = SoundCommand::Play;
    // Four keyframes with a sound start on frame 0, but the one naming asset 404 yields no command
    // and uses up no id: the Plays are numbered 1 to 3.
    ASSERT_EQ(w->sound_commands.size(), 3u);
    EXPECT_EQ(w->sound_commands[0], SoundCommand(Play{1, 9, 4.0f, 2}));  // volume clamped to 4
    EXPECT_EQ(w->sound_commands[1], SoundCommand(Play{2, 11, 1.0f, 2}));
    EXPECT_EQ(w->sound_commands[2], SoundCommand(Play{3, 10, 1.0f, 2}));
    EXPECT_EQ(w->tracked_sounds.at(3), (TrackedSound{true, 1, 3, 0, 10}));
    w->sound_commands.clear();
    w->update_frame_sounds(1);  // re-entered: the Start and Stream sounds are still tracked
    ASSERT_EQ(w->sound_commands.size(), 1u);  // only the Event sound again
    EXPECT_EQ(w->sound_commands[0], SoundCommand(Play{4, 9, 4.0f, 2}));
    w->end_frame();  // still inside the stream's span
    EXPECT_TRUE(w->tracked_sounds.contains(3));

    w->sound_commands.clear();
    w->advance();
    w->update_frame_sounds(1);  // frame 1: a second Start of asset 11 while it is tracked plays nothing
    // The Event sound is not repeated either: frame 1 lies inside the span of its keyframe, and
    // the sound is triggered on the span's first frame.
    EXPECT_TRUE(w->sound_commands.empty());
    w->advance();
    w->update_frame_sounds(1);  // frame 2: Stop of asset 9 stops every sound of it
    w->end_frame();             // the stream's span is left
    std::size_t stops = 0;
    for (const auto& c : w->sound_commands) stops += std::holds_alternative<SoundCommand::Stop>(c.value);
    EXPECT_EQ(stops, 3u);  // both sounds of asset 9 and the stream
    ASSERT_EQ(w->tracked_sounds.size(), 1u);
    EXPECT_TRUE(w->tracked_sounds.contains(2));  // Start sounds end by themselves
}

// Being inside the span is not enough to keep a stream alive: end_frame also requires its instance
// to be playing.
TEST(Playhead, StreamStopsWhenItsInstanceStops) {
    Keyframe k = key(0, 5);
    k.sound = FrameSound{9, SoundSync::Stream, 1, 1};
    Document d = doc_with_root({layer(1, {k})});
    d.assets = {sound_asset(9, "s")};
    auto w = make_world(d);
    w->update_frame_sounds(1);
    w->goto_frame(1, std::uint32_t{2}, false);  // inside the span, but no longer playing
    w->end_frame();
    EXPECT_TRUE(w->tracked_sounds.empty());
    EXPECT_EQ(w->sound_commands.back(), SoundCommand(SoundCommand::Stop{1}));
}

TEST(Playhead, SoundAssetWithoutBytesIsLeftToTheEngine) {
    // Decoding is the audio engine's business: the world queues the command, the engine stays silent.
    Keyframe k = key(0, 1);
    k.sound = FrameSound{9, SoundSync::Event, 1, 1};
    Document d = doc_with_root({layer(1, {k})});
    Asset empty = sound_asset(9, "leer");
    // An asset with zero bytes still counts as present, so its command is queued, unlike the one
    // for the unknown asset 404 above.
    empty.set_data(make_bytes());
    d.assets = {empty};
    auto w = make_world(d);
    w->update_frame_sounds(1);
    ASSERT_EQ(w->sound_commands.size(), 1u);
    EXPECT_EQ(w->sound_commands[0], SoundCommand(SoundCommand::Play{1, 9, 1.0f, 1}));
}

}  // namespace
