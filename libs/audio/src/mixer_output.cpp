// SDL_mixer plays chunks on channels; everything else (gain above 1, main volume, 10 ms ramps for
// volume, pause and stop) happens in a per-channel effect on the mixer thread. The UI thread talks to
// that effect only through atomics, and through SDL_mixer's calls, which take the mixer's lock.
//
// SDL_mixer removes a channel's effects whenever its sound ends or is halted; the effect's done hook
// marks the channel finished then. A channel is reused only once SDL_mixer reports it idle, and every
// start bumps its generation, so an old handle never reaches a newer sound.

#include "mixer_output.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <SDL.h>

namespace qz::audio::detail {

namespace {

constexpr int requested_rate = 44100;
constexpr int requested_channels = 2;
constexpr int chunk_frames = 512;
constexpr int initial_channels = 16;
constexpr int max_channels = 256;
constexpr int ramp_ms = 10;

enum Mode : int { Playing, Pausing, Paused, Stopping };

}  // namespace

struct Channel {
    int index = 0;
    int out_channels = 2;
    int ramp_frames = 441;

    // Written by the UI thread under the output's mutex.
    std::uint64_t generation = 0;
    // Shared with the mixer thread.
    std::atomic<bool> finished{true};
    std::atomic<float> gain{1};
    std::atomic<int> mode{Playing};
    const std::atomic<float>* main_gain = nullptr;

    // Mixer thread only (set by the UI thread while the channel is idle).
    float current = 1, from = 1, target = 1;
    int ramp_left = 0;
};

namespace {

void SDLCALL channel_effect(int chan, void* stream, int len, void* udata) {
    Channel& c = *static_cast<Channel*>(udata);
    int mode = c.mode.load(std::memory_order_acquire);
    float target = mode == Playing ? c.gain.load(std::memory_order_relaxed) *
                                         c.main_gain->load(std::memory_order_relaxed)
                                   : 0.0f;
    if (target != c.target) {
        c.from = c.current;
        c.target = target;
        c.ramp_left = c.ramp_frames;
    }
    auto* samples = static_cast<float*>(stream);
    const int frames = len / static_cast<int>(sizeof(float)) / c.out_channels;
    if (c.ramp_left == 0 && c.current == 1.0f) return;
    for (int i = 0; i < frames; ++i) {
        if (c.ramp_left > 0) {
            --c.ramp_left;
            c.current = c.target + (c.from - c.target) * (static_cast<float>(c.ramp_left) / c.ramp_frames);
        }
        for (int k = 0; k < c.out_channels; ++k) samples[i * c.out_channels + k] *= c.current;
    }
    // Faded out: hold the position. This runs under the mixer's lock, so a resume that the UI thread
    // sends after seeing Paused reaches SDL_mixer after this pause.
    if (mode == Pausing && c.ramp_left == 0) {
        int expected = Pausing;
        if (c.mode.compare_exchange_strong(expected, Paused)) Mix_Pause(chan);
    }
}

void SDLCALL channel_done(int, void* udata) {
    static_cast<Channel*>(udata)->finished.store(true, std::memory_order_release);
}

std::mutex shared_mutex;
std::weak_ptr<MixerOutput> shared_output;

}  // namespace

float db_to_gain(float db) {
    if (!(db > -60.0f)) return 0.0f;
    return std::fmin(std::pow(10.0f, db / 20.0f), max_gain);
}

std::shared_ptr<MixerOutput> MixerOutput::acquire(std::string& error) {
    std::lock_guard lock(shared_mutex);
    if (auto out = shared_output.lock()) return out;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    // No format changes allowed: SDL converts for the device, and the effect always sees float frames.
    if (Mix_OpenAudioDevice(requested_rate, AUDIO_F32SYS, requested_channels, chunk_frames, nullptr, 0) != 0) {
        error = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    int rate = requested_rate, channels = requested_channels;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    std::shared_ptr<MixerOutput> out(new MixerOutput(rate, channels));
    shared_output = out;
    return out;
}

MixerOutput::MixerOutput(int rate, int channels) : rate_(rate), channels_(channels) {}

MixerOutput::~MixerOutput() {
    std::lock_guard lock(shared_mutex);
    Mix_CloseAudio();  // halts every channel before the channel records go
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Channel* MixerOutput::live(const SoundHandle& h) const {
    if (h.channel < 0 || static_cast<std::size_t>(h.channel) >= mix_channels_.size()) return nullptr;
    Channel* c = mix_channels_[static_cast<std::size_t>(h.channel)].get();
    if (c->generation != h.generation || c->finished.load(std::memory_order_acquire)) return nullptr;
    return c;
}

Result<SoundHandle> MixerOutput::start(Mix_Chunk* chunk, bool loop, float gain, const std::atomic<float>* main_gain) {
    std::lock_guard lock(mutex_);
    int index = -1;
    for (std::size_t i = 0; i < mix_channels_.size() && index < 0; ++i)
        if (!Mix_Playing(static_cast<int>(i))) index = static_cast<int>(i);
    if (index < 0) {
        int have = static_cast<int>(mix_channels_.size());
        int want = std::min(max_channels, std::max(initial_channels, have * 2));
        if (want <= have) return fail("kein freier Mixerkanal");
        Mix_AllocateChannels(want);
        for (int i = have; i < want; ++i) {
            auto c = std::make_unique<Channel>();
            c->index = i;
            c->out_channels = channels_;
            c->ramp_frames = std::max(1, rate_ * ramp_ms / 1000);
            mix_channels_.push_back(std::move(c));
        }
        index = have;
    }
    Channel& c = *mix_channels_[static_cast<std::size_t>(index)];
    // The channel is idle, so the mixer thread does not touch it until the effect is registered.
    ++c.generation;
    c.finished.store(false);
    c.gain.store(std::fmin(gain, max_gain));
    c.mode.store(Playing);
    c.main_gain = main_gain;
    c.current = c.from = c.target = c.gain.load() * main_gain->load();
    c.ramp_left = 0;
    // The effect goes on before the sound starts, so that not one buffer plays without it.
    if (!Mix_RegisterEffect(index, channel_effect, channel_done, &c)) {
        c.finished.store(true);
        return fail(Mix_GetError());
    }
    if (Mix_PlayChannel(index, chunk, loop ? -1 : 0) < 0) {
        std::string error = Mix_GetError();
        Mix_UnregisterAllEffects(index);
        c.finished.store(true);
        return fail(error);
    }
    return SoundHandle{index, c.generation, nullptr};
}

PlaybackState MixerOutput::state(const SoundHandle& handle) const {
    std::lock_guard lock(mutex_);
    Channel* c = live(handle);
    if (!c) return PlaybackState::Stopped;
    switch (c->mode.load()) {
    case Pausing: return PlaybackState::Pausing;
    case Paused: return PlaybackState::Paused;
    case Stopping: return PlaybackState::Stopping;
    default: return PlaybackState::Playing;
    }
}

void MixerOutput::stop(const SoundHandle& handle, bool fade) {
    std::lock_guard lock(mutex_);
    Channel* c = live(handle);
    if (!c) return;
    int old = c->mode.exchange(Stopping);
    // A paused channel is silent already and its expiry would wait for a resume: halt it now.
    if (!fade || old == Paused) Mix_HaltChannel(c->index);
    else Mix_ExpireChannel(c->index, ramp_ms);
}

void MixerOutput::pause(const SoundHandle& handle) {
    std::lock_guard lock(mutex_);
    if (Channel* c = live(handle)) {
        int expected = Playing;
        c->mode.compare_exchange_strong(expected, Pausing);
    }
}

void MixerOutput::resume(const SoundHandle& handle) {
    std::lock_guard lock(mutex_);
    Channel* c = live(handle);
    if (!c) return;
    int old = c->mode.load();
    while ((old == Pausing || old == Paused) && !c->mode.compare_exchange_weak(old, Playing)) {
    }
    if (old == Paused) Mix_Resume(c->index);
}

std::size_t MixerOutput::max_samples() const {
    return static_cast<std::size_t>(INT_MAX) / sizeof(float) / static_cast<std::size_t>(channels_) *
           static_cast<std::size_t>(channels_);
}

bool MixerOutput::plays_as_is(const DecodedSound& sound) const {
    return static_cast<int>(sound.channels) == channels_ && static_cast<int>(sound.sample_rate) == rate_;
}

Result<std::vector<float>> MixerOutput::convert(const DecodedSound& sound) const {
    const std::size_t max_samples = this->max_samples();
    int src_channels = static_cast<int>(sound.channels);
    const std::vector<float>* src = &sound.samples;
    std::vector<float> first_two;
    if (src_channels > 8) {  // beyond what SDL converts: keep the front pair
        first_two.reserve(static_cast<std::size_t>(sound.frames()) * 2);
        for (std::uint64_t f = 0; f < sound.frames(); ++f) {
            first_two.push_back(sound.samples[f * sound.channels]);
            first_two.push_back(sound.samples[f * sound.channels + 1]);
        }
        src = &first_two;
        src_channels = 2;
    }
    std::vector<float> out;
    SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(src_channels),
                                                 static_cast<int>(sound.sample_rate), AUDIO_F32SYS,
                                                 static_cast<Uint8>(channels_), rate_);
    if (!stream) return fail(SDL_GetError());
    std::unique_ptr<SDL_AudioStream, decltype(&SDL_FreeAudioStream)> guard(stream, SDL_FreeAudioStream);
    double ratio = static_cast<double>(rate_) / sound.sample_rate * channels_ / src_channels;
    out.reserve(std::min(max_samples, static_cast<std::size_t>(static_cast<double>(src->size()) * ratio) + 64));

    auto drain = [&] {
        while (out.size() < max_samples) {
            int available = SDL_AudioStreamAvailable(stream);
            if (available <= 0) break;
            std::size_t count = std::min(static_cast<std::size_t>(available) / sizeof(float), max_samples - out.size());
            std::size_t at = out.size();
            out.resize(at + count);
            int got = SDL_AudioStreamGet(stream, out.data() + at, static_cast<int>(count * sizeof(float)));
            out.resize(at + static_cast<std::size_t>(std::max(got, 0)) / sizeof(float));
            if (got <= 0) break;
        }
    };
    constexpr std::size_t block_frames = 16384;
    const std::size_t block = block_frames * static_cast<std::size_t>(src_channels);
    for (std::size_t at = 0; at < src->size() && out.size() < max_samples; at += block) {
        std::size_t n = std::min(block, src->size() - at);
        if (SDL_AudioStreamPut(stream, src->data() + at, static_cast<int>(n * sizeof(float))) != 0)
            return fail(SDL_GetError());
        drain();
    }
    SDL_AudioStreamFlush(stream);
    drain();
    out.resize(out.size() / static_cast<std::size_t>(channels_) * static_cast<std::size_t>(channels_));
    return out;
}

}  // namespace qz::audio::detail
