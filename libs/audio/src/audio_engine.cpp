// The engine's bookkeeping: the decode cache, the tracked sounds and the sounds that still sound
// without being tracked (fading out after a stop, excerpts), whose samples must stay alive until the
// mixer is done with them.

#include "qz/audio/audio_engine.h"

#include <atomic>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "mixer_output.h"
#include "qz/log/log.h"

namespace qz::audio {

float volume_to_db(float volume) {
    if (!(volume > 0.0001f)) return -60.0f;
    return std::fmax(-60.0f, 20.0f * std::log10(volume));
}

namespace {

// Samples in the output's format, and the chunk that points at them: the decoded samples themselves
// when they already are in that format, else a converted copy.
struct Playable {
    std::shared_ptr<const DecodedSound> decoded;
    std::vector<float> converted;
    const float* samples = nullptr;
    std::size_t count = 0;
    Mix_Chunk chunk{};

    std::uint64_t frames(int channels) const { return count / static_cast<std::size_t>(channels); }
};

// An excerpt: a chunk over part of a playable's samples.
struct Slice {
    std::shared_ptr<const Playable> whole;
    Mix_Chunk chunk{};
};

Mix_Chunk chunk_over(const float* samples, std::size_t count) {
    Mix_Chunk c{};
    c.allocated = 0;
    // SDL_mixer never writes through abuf; effects get a copy.
    c.abuf = reinterpret_cast<Uint8*>(const_cast<float*>(samples));
    c.alen = static_cast<Uint32>(count * sizeof(float));
    c.volume = MIX_MAX_VOLUME;
    return c;
}

std::uint64_t saturate_frame(double x) {
    if (!(x > 0)) return 0;
    if (x >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

struct CacheKey {
    std::uint64_t asset;
    const Bytes* buffer;
    auto operator<=>(const CacheKey&) const = default;
};

struct CacheEntry {
    std::weak_ptr<const Bytes> buffer;  // tells a live buffer from a freed one at the same address
    std::shared_ptr<const DecodedSound> sound;  // null: the asset failed to decode
    std::shared_ptr<const Playable> playable;   // made on the first play
};

}  // namespace

struct AudioEngine::Impl {
    std::shared_ptr<spdlog::logger> log = qz::log::get("qz_audio");
    std::shared_ptr<detail::MixerOutput> output;
    std::optional<std::string> last_error;
    std::map<CacheKey, CacheEntry> decoded;
    std::map<std::uint64_t, PlayingSound> playing;
    std::vector<SoundHandle> untracked;  // still sounding: faded stops and excerpts
    std::uint64_t next_editor_id = std::uint64_t{1} << 48;
    // Read by the mixer thread; lives as long as any channel this engine started (see ~Impl).
    std::unique_ptr<std::atomic<float>> main_gain = std::make_unique<std::atomic<float>>(1.0f);

    ~Impl() {
        if (!output) return;
        for (auto& [id, sound] : playing) output->stop(sound.handle, false);
        for (auto& h : untracked) output->stop(h, false);
    }

    CacheEntry* entry_for(const Document& document, std::uint64_t asset_id) {
        const Asset* asset = document.find_asset(asset_id);
        if (!asset || !asset->sound()) return nullptr;
        const SharedBytes& bytes = asset->sound()->data;
        CacheKey key{asset_id, bytes.get()};
        auto it = decoded.find(key);
        if (it != decoded.end() && (bytes == nullptr || !it->second.buffer.expired())) return &it->second;

        // Entries of freed buffers can never be hit again (the identity is gone); tracked sounds keep
        // their own reference to the samples.
        std::erase_if(decoded, [](const auto& e) { return e.first.buffer && e.second.buffer.expired(); });
        CacheEntry entry;
        entry.buffer = bytes;
        auto result = bytes ? decode_sound_file(*bytes) : Result<DecodedSound>(fail("keine Sounddaten"));
        if (result) {
            entry.sound = std::make_shared<const DecodedSound>(std::move(*result));
        } else {
            std::string why = result.error().to_string();
            log->warn("Sound \"{}\" konnte nicht dekodiert werden: {}", asset->name, why);
            last_error = fmt::format("Sound „{}“ konnte nicht dekodiert werden: {}", asset->name, why);
        }
        return &(decoded[key] = std::move(entry));
    }

    Result<std::shared_ptr<const Playable>> playable_for(CacheEntry& entry) {
        if (entry.playable) return entry.playable;
        auto p = std::make_shared<Playable>();
        if (output->plays_as_is(*entry.sound)) {
            p->decoded = entry.sound;
            p->samples = p->decoded->samples.data();
            p->count = std::min(p->decoded->samples.size(), output->max_samples());
        } else {
            auto converted = output->convert(*entry.sound);
            if (!converted) return Unexpected<Error>{converted.error()};
            p->converted = std::move(*converted);
            p->samples = p->converted.data();
            p->count = p->converted.size();
        }
        p->chunk = chunk_over(p->samples, p->count);
        entry.playable = p;
        return entry.playable;
    }

    void forget_finished_untracked() {
        std::erase_if(untracked, [&](const SoundHandle& h) { return output->state(h) == PlaybackState::Stopped; });
    }

    void stop_tracked(PlayingSound& sound) {
        output->stop(sound.handle, true);
        untracked.push_back(std::move(sound.handle));
    }
};

AudioEngine::AudioEngine() : impl_(std::make_unique<Impl>()) {
    std::string error;
    impl_->output = detail::MixerOutput::acquire(error);
    if (!impl_->output) {
        impl_->log->warn("Kein Audiogerät: {}", error);
        impl_->last_error = fmt::format("Kein Audiogerät verfügbar: {}", error);
    }
}

AudioEngine::~AudioEngine() = default;
AudioEngine::AudioEngine(AudioEngine&&) noexcept = default;
AudioEngine& AudioEngine::operator=(AudioEngine&&) noexcept = default;

void AudioEngine::apply_commands(const Document& document, std::vector<SoundCommand> commands) {
    for (SoundCommand& command : commands) {
        if (auto* p = std::get_if<SoundCommand::Play>(&command.value)) {
            play(document, p->id, p->asset, p->volume, p->plays);
        } else if (auto* s = std::get_if<SoundCommand::Stop>(&command.value)) {
            stop(s->id);
        } else if (std::holds_alternative<SoundCommand::StopAll>(command.value)) {
            stop_all();
        } else if (auto* v = std::get_if<SoundCommand::SetVolume>(&command.value)) {
            if (impl_->output) impl_->main_gain->store(detail::db_to_gain(volume_to_db(v->volume)));
        }
    }
}

void AudioEngine::play(const Document& document, std::uint64_t id, std::uint64_t asset, float volume,
                       std::uint32_t plays) {
    Impl& m = *impl_;
    CacheEntry* entry = m.entry_for(document, asset);
    if (!entry || !entry->sound || !m.output) return;
    m.forget_finished_untracked();

    PlayingSound sound{{}, asset, volume, plays == 0 ? 0 : plays - 1};
    auto playable = m.playable_for(*entry);
    if (!playable) {
        m.log->warn("Sound konnte nicht abgespielt werden: {}", playable.error().to_string());
        return;
    }
    // A sound without samples has nothing to mix (and a looping empty chunk would spin the mixer): it
    // is tracked as already stopped, so that `update` reports it like any other ended sound.
    if ((*playable)->count > 0) {
        float gain = detail::db_to_gain(volume_to_db(volume));
        auto handle = m.output->start(const_cast<Mix_Chunk*>(&(*playable)->chunk), plays == 0, gain, m.main_gain.get());
        if (!handle) {
            m.log->warn("Sound konnte nicht abgespielt werden: {}", handle.error().to_string());
            return;
        }
        sound.handle = std::move(*handle);
        sound.handle.samples = *playable;
    }
    // A sound replaced under the same id is stopped too: untracked, a looping one could never be stopped.
    if (auto old = m.playing.find(id); old != m.playing.end()) m.stop_tracked(old->second);
    m.playing[id] = std::move(sound);
}

void AudioEngine::stop(std::uint64_t id) {
    auto it = impl_->playing.find(id);
    if (it == impl_->playing.end()) return;
    if (impl_->output) impl_->stop_tracked(it->second);
    impl_->playing.erase(it);
}

void AudioEngine::stop_all() {
    if (impl_->output)
        for (auto& [id, sound] : impl_->playing) impl_->stop_tracked(sound);
    impl_->playing.clear();
}

void AudioEngine::set_paused(bool paused) {
    if (!impl_->output) return;
    for (auto& [id, sound] : impl_->playing) {
        if (paused) impl_->output->pause(sound.handle);
        else impl_->output->resume(sound.handle);
    }
}

std::vector<std::uint64_t> AudioEngine::update(const Document& document) {
    Impl& m = *impl_;
    std::vector<std::uint64_t> ended;
    if (!m.output) return ended;
    m.forget_finished_untracked();
    std::vector<std::uint64_t> stopped;
    for (auto& [id, sound] : m.playing)
        if (m.output->state(sound.handle) == PlaybackState::Stopped) stopped.push_back(id);
    for (std::uint64_t id : stopped) {
        PlayingSound old = std::move(m.playing.extract(id).mapped());
        if (old.plays_left > 0) {
            play(document, id, old.asset, old.volume, 1);
            if (auto it = m.playing.find(id); it != m.playing.end()) {
                it->second.plays_left = old.plays_left - 1;
                continue;
            }
        }
        // Also a sound whose restart failed: tracked no longer, it has ended for the caller.
        ended.push_back(id);
    }
    return ended;
}

std::shared_ptr<const DecodedSound> AudioEngine::decode_sound(const Document& document, std::uint64_t asset) {
    CacheEntry* entry = impl_->entry_for(document, asset);
    return entry ? entry->sound : nullptr;
}

std::optional<double> AudioEngine::sound_duration(const Document& document, std::uint64_t asset) {
    auto sound = decode_sound(document, asset);
    if (!sound) return std::nullopt;
    return sound->duration();
}

void AudioEngine::play_excerpt(const Document& document, std::uint64_t asset, double start, double length,
                               float volume) {
    Impl& m = *impl_;
    CacheEntry* entry = m.entry_for(document, asset);
    if (!entry || !entry->sound || length <= 0 || !m.output) return;
    const DecodedSound& sound = *entry->sound;
    const double seconds = sound.duration();
    if (!(start < seconds)) return;
    std::uint64_t first = saturate_frame(std::round(start * sound.sample_rate));
    std::uint64_t last = saturate_frame(std::round(std::fmin(start + length, seconds) * sound.sample_rate));

    auto playable = m.playable_for(*entry);
    if (!playable) return;
    // Source frames → output frames.
    const int channels = m.output->channels();
    const std::uint64_t out_frames = (*playable)->frames(channels);
    const double ratio = static_cast<double>(m.output->rate()) / sound.sample_rate;
    std::uint64_t from = std::min(out_frames, saturate_frame(std::round(static_cast<double>(first) * ratio)));
    std::uint64_t to = std::min(out_frames, saturate_frame(std::round(static_cast<double>(last) * ratio)));
    if (to <= from) return;

    m.forget_finished_untracked();
    auto slice = std::make_shared<Slice>();
    slice->whole = *playable;
    slice->chunk = chunk_over(slice->whole->samples + from * channels, (to - from) * channels);
    float gain = detail::db_to_gain(volume_to_db(volume));
    auto handle = m.output->start(&slice->chunk, false, gain, m.main_gain.get());
    if (!handle) return;
    handle->samples = std::move(slice);
    m.untracked.push_back(std::move(*handle));
}

std::optional<Waveform> AudioEngine::waveform(const Document& document, std::uint64_t asset, std::size_t buckets) {
    auto sound = decode_sound(document, asset);
    if (!sound) return std::nullopt;
    Waveform w;
    const std::uint64_t frames = sound->frames();
    if (buckets == 0 || frames == 0) return w;
    w.peaks.assign(buckets, 0.0f);
    w.seconds = sound->duration();
    const std::size_t channels = sound->channels;
    const float* s = sound->samples.data();
    // Frame i falls into bucket floor(i · buckets / frames): bucket b starts at ceil(b · frames / buckets),
    // worked out once per bucket rather than once per frame.
    auto bucket_start = [&](std::uint64_t b) {
        return static_cast<std::uint64_t>((static_cast<unsigned __int128>(b) * frames + buckets - 1) / buckets);
    };
    std::size_t bucket = 0;
    std::uint64_t next = bucket_start(1);
    float peak = 0;
    for (std::uint64_t i = 0; i < frames; ++i) {
        while (i >= next) {
            w.peaks[bucket] = peak;
            peak = 0;
            next = bucket_start(++bucket + 1);
        }
        // Plain comparisons: a sample that is not a number is passed over, as std::fmax would, but faster.
        const float left = std::fabs(s[i * channels]);
        if (left > peak) peak = left;
        if (channels > 1) {
            const float right = std::fabs(s[i * channels + 1]);
            if (right > peak) peak = right;
        }
    }
    w.peaks[bucket] = peak;
    return w;
}

bool AudioEngine::has_output() const { return impl_->output != nullptr; }

bool AudioEngine::is_playing(std::uint64_t id) const { return playback_state(id) != PlaybackState::Stopped; }

PlaybackState AudioEngine::playback_state(std::uint64_t id) const {
    auto it = impl_->playing.find(id);
    if (it == impl_->playing.end() || !impl_->output) return PlaybackState::Stopped;
    return impl_->output->state(it->second.handle);
}

const std::map<std::uint64_t, PlayingSound>& AudioEngine::playing() const { return impl_->playing; }

const std::optional<std::string>& AudioEngine::last_error() const { return impl_->last_error; }

std::optional<std::string> AudioEngine::take_last_error() { return std::exchange(impl_->last_error, std::nullopt); }

std::uint64_t AudioEngine::next_editor_sound_id() { return impl_->next_editor_id++; }

}  // namespace qz::audio
