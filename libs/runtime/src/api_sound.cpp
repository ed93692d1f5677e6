// Sound and save-data functions: sound commands for the host's audio engine with the world's tracked
// sounds kept up to date, and the save map of JSON texts.

#include "api_p.h"

#include <algorithm>
#include <cmath>

namespace qz::runtime::api {

// Registers the script functions that play and stop sounds, set the volume and keep save data.
// Sound calls don't touch the audio engine here: they update the world's `tracked_sounds` and
// queue commands in `sound_commands`, and `sound_playing` answers from the tracked set alone. Save
// calls work on the in-memory `save_data` map, keep `save_bytes` in step with its entries and set
// `save_dirty`. Both halves report a failed lookup or a refused value as a world warning, not as a
// script error.
void register_sound(const Api& api) {
    auto W = api.world;
    auto E = &api.engine;
    const Param S = Param::String, I = Param::Int, F = Param::Float, A = Param::Any;

    // play_sound and loop_sound share their bodies; only the number of plays differs (0 = endless).
    for (std::uint32_t plays : {1u, 0u}) {
        std::string name = plays ? "play_sound" : "loop_sound";
        auto play = [W](const std::string& sound, float volume, std::uint32_t n) {
            const Asset* asset = W->document->find_sound(sound);
            if (!asset) {
                W->warn(fmt::format("Fehler: Sound \"{}\" nicht in der Bibliothek", sound));
                // Id 0 tells the script that nothing was started.
                return Value(std::int64_t(0));
            }
            return Value(std::int64_t(W->start_sound(asset->id, volume, n, TrackedSound{})));
        };
        // Limits the volume to 0 to 4, so 7.5 becomes 4 and -1 becomes 0. `fmax` returns its other
        // operand for NaN, so NaN becomes 0 and never reaches the mixer.
        auto clamp_volume = [](double v) { return std::fmin(std::fmax(float(v), 0.0f), 4.0f); };
        api.fn(name, {S}, [play, plays](Args a) -> Ret { return play(text(a, 0), 1.0f, plays); });
        api.fn(name, {S, F}, [play, plays, clamp_volume](Args a) -> Ret {
            return play(text(a, 0), clamp_volume(a[1]->as_float()), plays);
        });
        api.fn(name, {S, I}, [play, plays, clamp_volume](Args a) -> Ret {
            return play(text(a, 0), clamp_volume(double(a[1]->as_int())), plays);
        });
    }
    api.fn("stop_sound", {I}, [W](Args a) -> Ret {
        auto id = std::uint64_t(a[0]->as_int());
        // The command is queued only when the id was still tracked, so stopping an ended or
        // unknown sound, or calling it twice, has no effect.
        if (W->tracked_sounds.erase(id)) W->sound_commands.push_back(audio::SoundCommand::Stop{id});
        return Value();
    });
    api.fn("stop_sound", {S}, [W](Args a) -> Ret {
        // Stopping by name goes through the asset, so it isn't limited to one id as the form above
        // is.
        if (const Asset* asset = W->document->find_sound(text(a, 0))) W->stop_asset_sounds(asset->id);
        return Value();
    });
    api.fn("stop_all_sounds", {}, [W](Args) -> Ret {
        W->tracked_sounds.clear();
        W->sound_commands.push_back(audio::SoundCommand::StopAll{});
        return Value();
    });
    api.fn("sound_playing", {I}, [W](Args a) -> Ret {
        return Value(W->tracked_sounds.contains(std::uint64_t(a[0]->as_int())));
    });
    api.fn("sound_playing", {S}, [W](Args a) -> Ret {
        const Asset* asset = W->document->find_sound(text(a, 0));
        if (!asset) return Value(false);
        // One asset can be playing several times under different ids; a single tracked entry is
        // enough for true.
        for (const auto& [id, t] : W->tracked_sounds)
            if (t.asset == asset->id) return Value(true);
        return Value(false);
    });
    api.fn("set_volume", {F}, [W](Args a) -> Ret {
        // The overall volume ends at 1, unlike the 0 to 4 of a single sound. NaN becomes 0 here
        // too.
        float v = float(std::fmin(std::fmax(a[0]->as_float(), 0.0), 1.0));
        W->sound_commands.push_back(audio::SoundCommand::SetVolume{v});
        return Value();
    });
    api.fn("set_volume", {I}, [W](Args a) -> Ret {
        // An integer acts as a switch: 1 or 50 gives full volume, 0 or a negative number gives
        // silence.
        W->sound_commands.push_back(audio::SoundCommand::SetVolume{a[0]->as_int() > 0 ? 1.0f : 0.0f});
        return Value();
    });

    api.fn("save_data", {S, A}, [W, E](Args a) -> Ret {
        std::string key = text(a, 0);
        // The value is converted before anything is changed, so one that has no data form leaves
        // the old entry and the byte count as they were.
        auto json = value_to_data(*a[1], E);
        if (!json) {
            W->warn(fmt::format("Fehler: save_data(\"{}\"): {}", key, json.error().message));
            return Value();
        }
        // Beyond what a save file may hold the data could never be written; refused here, at its cause.
        auto old = W->save_data.find(key);
        std::size_t replaced = old == W->save_data.end() ? 0 : save_entry_bytes(old->first, old->second);
        // The new total leaves out the entry being replaced: with 1000 bytes held, an old entry of
        // 200 and a new one of 300, it is 1100. The `min` keeps the unsigned subtraction from
        // wrapping below zero.
        std::size_t bytes = W->save_bytes - std::min(W->save_bytes, replaced) + save_entry_bytes(key, *json);
        if (bytes > kMaxSaveFileBytes) {
            W->warn(fmt::format("Fehler: save_data(\"{}\"): Spielstand zu groß (höchstens {} Bytes)", key,
                                kMaxSaveFileBytes));
            return Value();
        }
        // From here on the save can't be refused, so count, map and dirty flag change together.
        // `bytes` had to be worked out earlier because the next line moves `key` and the data
        // away.
        W->save_bytes = bytes;
        W->save_data.insert_or_assign(std::move(key), std::move(*json));
        W->save_dirty = true;
        return Value();
    });
    auto load = [W](const std::string& key, Value fallback) -> Value {
        auto it = W->save_data.find(key);
        if (it == W->save_data.end()) return fallback;
        auto v = data_to_value(it->second);
        // Stored data that can't be turned back into a value is treated like a missing key and
        // gives the fallback.
        return v ? std::move(*v) : fallback;
    };
    api.fn("load_data", {S}, [load](Args a) -> Ret { return load(text(a, 0), Value()); });
    api.fn("load_data", {S, A}, [load](Args a) -> Ret { return load(text(a, 0), a[1]->deref()); });
    api.fn("has_data", {S}, [W](Args a) -> Ret { return Value(W->save_data.contains(text(a, 0))); });
    api.fn("delete_data", {S}, [W](Args a) -> Ret {
        if (auto it = W->save_data.find(text(a, 0)); it != W->save_data.end()) {
            // The entry's size must be taken before `erase`, which invalidates the iterator.
            W->save_bytes -= std::min(W->save_bytes, save_entry_bytes(it->first, it->second));
            W->save_data.erase(it);
        }
        W->save_dirty = true;
        return Value();
    });
}

}  // namespace qz::runtime::api
