#pragma once
// The process's audio output over SDL_mixer, shared by every engine. Each started sound owns one
// mixer channel; an effect on that channel applies the sound's gain times its engine's main gain
// (both may exceed 1) and ramps every change, pause and stop over 10 ms.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <SDL_mixer.h>

#include "qz/audio/audio_engine.h"
#include "qz/core/result.h"

namespace qz::audio::detail {

// Gains above this are treated as this (+60 dB), so that no volume turns samples into infinities.
inline constexpr float max_gain = 1000.0f;

// Decibels → linear gain; −60 dB and below are silence.
float db_to_gain(float db);

struct Channel;

class MixerOutput {
public:
    // The shared output, opened on first use; null with `error` set when no output can be opened.
    static std::shared_ptr<MixerOutput> acquire(std::string& error);
    ~MixerOutput();

    int rate() const { return rate_; }
    int channels() const { return channels_; }

    // Starts a chunk on a free channel. `main_gain` must outlive the sound.
    Result<SoundHandle> start(Mix_Chunk* chunk, bool loop, float gain, const std::atomic<float>* main_gain);
    PlaybackState state(const SoundHandle& handle) const;
    // With `fade` the sound ramps out over 10 ms; without it stops at once.
    void stop(const SoundHandle& handle, bool fade);
    void pause(const SoundHandle& handle);
    void resume(const SoundHandle& handle);

    // The most samples one chunk can hold (SDL_mixer counts its bytes in an int).
    std::size_t max_samples() const;
    // True when the decoded samples are in the output's format already.
    bool plays_as_is(const DecodedSound& sound) const;
    // Converts decoded samples to the output's rate and channels, at most `max_samples`.
    Result<std::vector<float>> convert(const DecodedSound& sound) const;

private:
    MixerOutput(int rate, int channels);
    Channel* live(const SoundHandle& handle) const;

    int rate_;
    int channels_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Channel>> mix_channels_;
};

}  // namespace qz::audio::detail
