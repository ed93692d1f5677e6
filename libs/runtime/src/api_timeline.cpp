// Timeline and scene functions: playheads of the current object or of an `Obj`, scene switches of the
// root, stage values and the handles `me`, `root`, `parent`. Frame numbers are counted from 1 here.

#include "api_p.h"

namespace qz::runtime::api {

// Registers the script functions that move playheads, switch scenes and hand out object handles.
// Forms without an `Obj` act on `current_object()`, the object whose script is running, and look
// it up at each call. Scripts count frames from 1 while the world counts from 0, so each number is
// shifted on its way in or out. Frame and scene changes are passed to the world's `goto_frame` and
// `goto_scene`; only the play flag is written directly.
void register_timeline(const Api& api) {
    auto W = api.world;
    const Param O = api.O(), I = Param::Int, S = Param::String;

    auto set_playing = [W](std::uint64_t id, bool on) {
        // The shared body of `stop` and `play`: a missing object is ignored without a warning.
        if (WorldObject* o = W->get(id)) o->playing = on;
        return Value();
    };
    api.fn("stop", {}, [W, set_playing](Args) -> Ret { return set_playing(W->current_object(), false); });
    api.fn("stop", {O}, [set_playing](Args a) -> Ret { return set_playing(id_of(a, 0), false); });
    api.fn("play", {}, [W, set_playing](Args) -> Ret { return set_playing(W->current_object(), true); });
    api.fn("play", {O}, [set_playing](Args a) -> Ret { return set_playing(id_of(a, 0), true); });

    api.fn("next_frame", {}, [W](Args) -> Ret {
        std::uint64_t id = W->current_object();
        const WorldObject* o = W->get(id);
        std::uint32_t f = o ? o->frame : 0;
        // The check at the largest frame number keeps `f + 1` from wrapping round to frame 0. The
        // last argument is the play flag, so stepping also halts the playhead.
        W->goto_frame(id, f == UINT32_MAX ? f : f + 1, false);
        return Value();
    });
    api.fn("prev_frame", {}, [W](Args) -> Ret {
        std::uint64_t id = W->current_object();
        const WorldObject* o = W->get(id);
        std::uint32_t f = o ? o->frame : 0;
        // Frame 0 stays where it is, since subtracting from an unsigned 0 would give a huge frame
        // number. Like `next_frame`, this halts the playhead.
        W->goto_frame(id, f == 0 ? 0 : f - 1, false);
        return Value();
    });
    api.fn("current_frame", {}, [W](Args) -> Ret {
        const WorldObject* o = W->get(W->current_object());
        // Stored frame 0 reads as 1, and 0 means that the current object no longer exists.
        return Value(o ? std::int64_t(o->frame) + 1 : std::int64_t(0));
    });
    api.fn("total_frames", {}, [W](Args) -> Ret { return Value(std::int64_t(W->total_frames(W->current_object()))); });

    // goto_and_play and goto_and_stop share their bodies; only the play flag differs.
    for (bool play : {true, false}) {
        std::string name = play ? "goto_and_play" : "goto_and_stop";
        api.fn(name, {I}, [W, play](Args a) -> Ret {
            // `frame_index` turns the script's number into the world's frame index; the forms with
            // a string pass the text on for `goto_frame` to resolve.
            W->goto_frame(W->current_object(), frame_index(a[0]->as_int()), play);
            return Value();
        });
        api.fn(name, {S}, [W, play](Args a) -> Ret {
            W->goto_frame(W->current_object(), text(a, 0), play);
            return Value();
        });
        api.fn(name, {O, I}, [W, play](Args a) -> Ret {
            W->goto_frame(id_of(a, 0), frame_index(a[1]->as_int()), play);
            return Value();
        });
        api.fn(name, {O, S}, [W, play](Args a) -> Ret {
            W->goto_frame(id_of(a, 0), text(a, 1), play);
            return Value();
        });
    }

    auto goto_scene = [W](const std::string& name, std::uint32_t frame) {
        // An unknown scene name only warns, and the current scene stays.
        if (auto i = W->find_scene(name)) W->goto_scene(*i, frame, true);
        else W->warn(fmt::format("Fehler: Szene \"{}\" nicht gefunden", name));
        return Value();
    };
    // The 0 is already a world index, the first frame, so it doesn't go through `frame_index`.
    api.fn("goto_scene", {S}, [goto_scene](Args a) -> Ret { return goto_scene(text(a, 0), 0); });
    api.fn("goto_scene", {S, I}, [goto_scene](Args a) -> Ret {
        return goto_scene(text(a, 0), frame_index(a[1]->as_int()));
    });
    api.fn("next_scene", {}, [W](Args) -> Ret {
        std::size_t c = W->document->scene_list().size();
        // Scenes don't wrap round: with 3 scenes and index 2, the test 3 < 3 fails and nothing
        // happens. Adding on the left also keeps the test right for an empty list, where `c - 1`
        // would wrap.
        if (W->scene_index + 1 < c) W->goto_scene(W->scene_index + 1, 0, true);
        return Value();
    });
    api.fn("prev_scene", {}, [W](Args) -> Ret {
        // The test keeps the unsigned index from wrapping below the first scene.
        if (W->scene_index > 0) W->goto_scene(W->scene_index - 1, 0, true);
        return Value();
    });
    api.fn("current_scene", {}, [W](Args) -> Ret {
        auto list = W->document->scene_list();
        // The index is checked against the list as it is now; outside it the name is empty.
        return W->scene_index < list.size() ? Value(list[W->scene_index].second) : Value("");
    });

    api.fn("stage_width", {}, [W](Args) -> Ret { return Value(W->document->width); });
    api.fn("stage_height", {}, [W](Args) -> Ret { return Value(W->document->height); });
    api.fn("fps", {}, [W](Args) -> Ret { return Value(W->document->fps); });
    auto T = api.obj_type;
    api.fn("me", {}, [W, T](Args) -> Ret { return obj_value(T, W->current_object()); });
    api.fn("root", {}, [W, T](Args) -> Ret { return obj_value(T, W->root); });
    api.fn("parent", {}, [W, T](Args) -> Ret {
        const WorldObject* o = W->get(W->current_object());
        // An object without a parent, or one that is gone, gives a handle with id 0 instead of an
        // error.
        return obj_value(T, o && o->parent ? *o->parent : 0);
    });
}

}  // namespace qz::runtime::api
