#pragma once
// Sound playback for a document: decodes sound assets once, plays them through the process's audio
// output (mixed on the audio library's own thread) and tracks them by sound id. Without an audio
// device the engine is silent; decoding, durations and waveforms still work.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qz/audio/decode.h"
#include "qz/audio/sound_command.h"
#include "qz/core/model.h"

namespace qz::audio {

// Linear factor → decibels: −60 dB at or below 0.0001, else 20·log10(v), never below −60 dB.
float volume_to_db(float volume);

// The mixer's handle of one started sound. It keeps the samples alive that the mixer may still read.
struct SoundHandle {
    int channel = -1;               // −1: a sound that has nothing to play and counts as stopped
    std::uint64_t generation = 0;   // which start on that channel
    std::shared_ptr<const void> samples;
};

enum class PlaybackState { Playing, Pausing, Paused, Stopping, Stopped };

// One sound started by `AudioEngine::play`.
struct PlayingSound {
    SoundHandle handle;
    std::uint64_t asset = 0;
    float volume = 1;                // linear
    std::uint32_t plays_left = 0;    // starts still to come after the current play
};

struct Waveform {
    std::vector<float> peaks;  // one per bucket
    double seconds = 0;
};

class AudioEngine {
public:
    // Opens the default audio output; without one the engine is silent and `last_error` says why.
    AudioEngine();
    ~AudioEngine();
    AudioEngine(AudioEngine&&) noexcept;
    AudioEngine& operator=(AudioEngine&&) noexcept;

    // Executes the commands in order.
    void apply_commands(const Document& document, std::vector<SoundCommand> commands);
    // Starts a sound asset under `id` (replacing a sound tracked under it); `plays` 0 loops until stopped.
    void play(const Document& document, std::uint64_t id, std::uint64_t asset, float volume, std::uint32_t plays);
    // Fades the sound out over 10 ms and forgets it; unknown ids are ignored.
    void stop(std::uint64_t id);
    void stop_all();
    // Pauses or resumes every tracked sound (10 ms ramps). Sounds started later and excerpts are not affected.
    void set_paused(bool paused);
    // Restarts ended sounds that have plays left; returns the ids of the sounds that ended, in id order.
    std::vector<std::uint64_t> update(const Document& document);

    // The decoded sound of an asset (decoded once per asset and buffer), or null when it cannot be decoded.
    std::shared_ptr<const DecodedSound> decode_sound(const Document& document, std::uint64_t asset);
    std::optional<double> sound_duration(const Document& document, std::uint64_t asset);
    // Plays seconds [start, start + length) of the sound once, untracked.
    void play_excerpt(const Document& document, std::uint64_t asset, double start, double length, float volume);
    // Peaks of `buckets` equal parts of the sound, and its length.
    std::optional<Waveform> waveform(const Document& document, std::uint64_t asset, std::size_t buckets);

    bool has_output() const;
    bool is_playing(std::uint64_t id) const;
    PlaybackState playback_state(std::uint64_t id) const;
    const std::map<std::uint64_t, PlayingSound>& playing() const;

    const std::optional<std::string>& last_error() const;
    // The last error for the host to show, leaving none.
    std::optional<std::string> take_last_error();

    // Ids for sounds that the editor starts itself: the first is 2^48, so they never meet a movie's ids.
    std::uint64_t next_editor_sound_id();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qz::audio
