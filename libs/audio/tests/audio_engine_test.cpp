/*
 * Checks volume conversion, an engine without a device, decode errors and waveforms, and then
 * playback on SDL's dummy driver. The playback tests drive the engine by polling `update`, which
 * restarts counted sounds and hands back the ids that have ended, so nothing is reported between
 * polls. Engines share one output that stays open while some engine holds it. The driver variable
 * must therefore be set before the first engine exists, and it has no effect on an output that is
 * already open. The volume test at the end measures the mixed samples themselves through a hook on
 * the mixer thread.
 */
#include "qz/audio/audio_engine.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include "qz/log/log.h"

#include "qz/log/log.h"
#include "sound_files.h"

namespace qz::audio {
namespace {

using namespace std::chrono_literals;
using test::make_tone;
using test::make_wav;
using test::sound_asset;

// Captures the audio engine's log records for the length of a test.
struct CapturedLog {
    qz::log::Capture capture{"qz_audio"};
    std::vector<std::string> texts() { return capture.texts(); }
};

// Tests the predicate before the deadline, so a condition that already holds succeeds whatever the
// timeout. The predicate may have side effects, such as draining `update`: it runs about every 2
// ms and is not called again after its first true.
template <class Pred> bool wait_until(Pred pred, std::chrono::milliseconds timeout = 3000ms) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

Document document_with(std::vector<Asset> assets) {
    Document doc;
    doc.assets = std::move(assets);
    return doc;
}

TEST(VolumeToDb, ConvertsLinearFactors) {
    EXPECT_EQ(volume_to_db(1.0f), 0.0f);
    // Halving is 20·log10(0.5) = −6.0206 dB. A factor of 0.0001 would be −80 dB, and zero,
    // negative values and NaN have no usable logarithm, so all of them land on the −60 dB floor.
    EXPECT_NEAR(volume_to_db(0.5f), -6.0206f, 1e-4);
    EXPECT_NEAR(volume_to_db(2.0f), 6.0206f, 1e-4);
    EXPECT_EQ(volume_to_db(0.0f), -60.0f);
    EXPECT_EQ(volume_to_db(0.0001f), -60.0f);
    EXPECT_EQ(volume_to_db(-1.0f), -60.0f);
    EXPECT_EQ(volume_to_db(std::nanf("")), -60.0f);
    // Between 0.0001 and 0.001 the logarithm lies below −60 dB: the floor keeps the curve monotonic.
    EXPECT_EQ(volume_to_db(0.0005f), -60.0f);
    float previous = -60.0f;
    // The first three steps (0, 0.00037, 0.00074) sit on the floor and the fourth, 0.00111, gives
    // about −59.1 dB, so the loop crosses the edge of the floor. Equal neighbours are allowed
    // because of the flat part.
    for (float v = 0.0f; v < 4.0f; v += 0.00037f) {
        float db = volume_to_db(v);
        EXPECT_GE(db, previous) << v;
        previous = db;
    }
}

// Sets an environment variable for the length of a test.
struct ScopedEnv {
    std::string name;
    // Empty when the variable was not set before, so that the destructor removes it again instead
    // of leaving an empty value behind.
    std::optional<std::string> old;
    ScopedEnv(std::string n, const char* value) : name(std::move(n)) {
        // The value is copied into a string before `setenv`, which may invalidate the pointer from
        // `getenv`. The body reads `name` because `n` has been moved from.
        if (const char* v = std::getenv(name.c_str())) old = v;
        ::setenv(name.c_str(), value, 1);
    }
    ~ScopedEnv() {
        if (old) ::setenv(name.c_str(), old->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
};

// A driver name unknown to SDL makes opening the audio subsystem fail. This works only while no
// other engine keeps the shared output alive, since a new engine would simply join that one.
TEST(SilentEngine, AcceptsEverythingAndTellsWhy) {
    ScopedEnv driver("SDL_AUDIODRIVER", "qz-no-such-driver");
    // Must exist before the engine, whose constructor already writes the record checked below.
    CapturedLog log;
    Document doc = document_with({sound_asset(5, "Ton", make_tone(4410))});
    AudioEngine engine;
    EXPECT_FALSE(engine.has_output());
    ASSERT_TRUE(engine.last_error());
    const std::string prefix = "Kein Audiogerät verfügbar: ";
    ASSERT_EQ(engine.last_error()->rfind(prefix, 0), 0u) << *engine.last_error();
    std::string why = engine.last_error()->substr(prefix.size());
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Kein Audiogerät: " + why});

    // `Play` takes the sound id, the asset id, the volume and the number of plays, where 0 means
    // loop.
    engine.apply_commands(doc, {SoundCommand::Play{1, 5, 1.0f, 0}, SoundCommand::SetVolume{0.5f},
                                SoundCommand::Stop{1}, SoundCommand::StopAll{}, SoundCommand::Play{2, 5, 1.0f, 3}});
    engine.set_paused(true);
    engine.play_excerpt(doc, 5, 0.0, 0.05, 1.0f);
    EXPECT_TRUE(engine.playing().empty());
    EXPECT_FALSE(engine.is_playing(2));
    EXPECT_TRUE(engine.update(doc).empty());
    // Decoding needs no device.
    EXPECT_DOUBLE_EQ(engine.sound_duration(doc, 5).value_or(0), 0.1);
    EXPECT_EQ(engine.waveform(doc, 5, 8).value_or(Waveform{}).peaks.size(), 8u);

    // Taking the error returns it and clears it. The log still holds one record, so none of the
    // calls above complained a second time about the missing device.
    EXPECT_EQ(engine.take_last_error(), prefix + why);
    EXPECT_FALSE(engine.last_error());
    EXPECT_EQ(log.texts().size(), 1u);
}

TEST(Engine, ReportsEachUndecodableBufferOnce) {
    AudioEngine engine;  // with or without a device
    // Without a device the constructor has left an error; it is cleared so that the check on
    // `last_error` below sees only the decode error.
    engine.take_last_error();
    CapturedLog log;
    // These bytes match none of the signatures that `decode_sound_file` accepts, so they fail
    // before libsndfile sees them.
    Document doc = document_with({sound_asset(7, "Knall", Bytes{'k', 'a', 'p', 'u', 't', 't'}),
                                  sound_asset(8, "Leer", {})});

    engine.play(doc, 1, 7, 1.0f, 1);
    engine.play(doc, 2, 7, 1.0f, 1);
    EXPECT_FALSE(engine.sound_duration(doc, 7));
    EXPECT_FALSE(engine.waveform(doc, 7, 16));
    EXPECT_TRUE(engine.playing().empty());
    // Two plays, a duration query and a waveform query all met the same broken buffer, yet only
    // one record was written.
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_EQ(log.texts()[0].rfind("Sound \"Knall\" konnte nicht dekodiert werden: ", 0), 0u) << log.texts()[0];
    ASSERT_TRUE(engine.last_error());
    EXPECT_EQ(engine.last_error()->rfind("Sound „Knall“ konnte nicht dekodiert werden: ", 0), 0u);

    // New bytes are a new buffer: decoded anew, and reported anew when still broken.
    doc.assets[0].set_data(make_bytes(Bytes{'n', 'o', 'c', 'h', 'm', 'a', 'l'}));
    engine.play(doc, 3, 7, 1.0f, 1);
    EXPECT_EQ(log.texts().size(), 2u);
    doc.assets[0].set_data(make_bytes(make_tone(441)));
    // Good bytes under the same asset id decode, so the earlier failures belong to the buffers and
    // not to the asset.
    EXPECT_TRUE(engine.sound_duration(doc, 7));

    // No bytes at all, empty or missing.
    engine.play(doc, 4, 8, 1.0f, 1);
    doc.assets[1].set_data(nullptr);
    engine.play(doc, 5, 8, 1.0f, 1);
    engine.play(doc, 6, 8, 1.0f, 1);
    // Three plays add only two records, because the last one meets the same missing data as the
    // play before it.
    EXPECT_EQ(log.texts().size(), 4u);

    // Missing assets and images are no error.
    doc.assets.push_back(Asset{9, "Bild", AssetKind(AssetKind::Image{1, 1, make_bytes(Bytes(4))})});
    EXPECT_FALSE(engine.decode_sound(doc, 9));
    EXPECT_FALSE(engine.decode_sound(doc, 99));
    EXPECT_EQ(log.texts().size(), 4u);
}

TEST(Engine, WaveformPeaksPerBucket) {
    // Ten frames of rising level; stereo, the right channel louder in frame 4.
    Bytes wav = make_wav(10, 2, 1000, [](std::uint32_t f, std::uint32_t c) {
        // Left rises from 1/16 to 10/16 and right is half of that with the sign flipped. Only
        // −0.75 in frame 4 lets the right channel win, which shows that peaks are absolute values
        // taken over both channels. Sixteenths are exact in binary, so the results can be compared
        // with ==.
        float v = static_cast<float>(f + 1) / 16.0f;
        return c == 1 && f == 4 ? -0.75f : (c == 0 ? v : -v / 2);
    }, true);
    Document doc = document_with({sound_asset(1, "a", wav), sound_asset(2, "leer", make_wav(0, 1, 8000, {}))});
    AudioEngine engine;
    auto w = engine.waveform(doc, 1, 4);
    ASSERT_TRUE(w);
    // Frames 0–2, 3–4, 5–7 and 8–9.
    EXPECT_EQ(w->peaks, (std::vector<float>{3 / 16.0f, 0.75f, 8 / 16.0f, 10 / 16.0f}));
    EXPECT_DOUBLE_EQ(w->seconds, 0.01);

    // Asking for no buckets gives an empty waveform with zero seconds, although the sound itself
    // lasts 10 ms.
    auto none = engine.waveform(doc, 1, 0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->peaks.empty());
    EXPECT_EQ(none->seconds, 0.0);
    auto empty = engine.waveform(doc, 2, 16);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->peaks.empty());
    EXPECT_EQ(empty->seconds, 0.0);
    // More buckets than the ten frames still yields exactly as many peaks as were asked for.
    EXPECT_EQ(engine.waveform(doc, 1, 20)->peaks.size(), 20u);
}

TEST(Engine, EditorSoundIdsStartAtTwoToThe48) {
    AudioEngine engine;
    EXPECT_EQ(engine.next_editor_sound_id(), 281474976710656u);
    EXPECT_EQ(engine.next_editor_sound_id(), 281474976710657u);
}

// Playback on SDL's dummy driver, which consumes samples in real time.
class Playback : public ::testing::Test {
protected:
    void SetUp() override {
        engine.emplace();
        ASSERT_TRUE(engine->has_output()) << engine->last_error().value_or("");
    }
    // Polls `update` until `id` is reported; every id reported is appended to `ended`.
    bool run_until_ended(std::uint64_t id) { return run_until_ended_on(*engine, id); }
    // Looks for `id` in the latest batch only, not in `ended`, so an id that was reported earlier
    // cannot satisfy a later wait.
    bool run_until_ended_on(AudioEngine& e, std::uint64_t id, std::chrono::milliseconds timeout = 3000ms) {
        return wait_until([&] {
            auto now = e.update(doc);
            ended.insert(ended.end(), now.begin(), now.end());
            return std::find(now.begin(), now.end(), id) != now.end();
        }, timeout);
    }

    Document doc = document_with({sound_asset(1, "kurz", make_tone(1323)),      // 30 ms
                                  sound_asset(2, "lang", make_tone(44100 * 5)),  // 5 s
                                  sound_asset(3, "leer", make_wav(0, 1, 44100, {})),
                                  sound_asset(4, "mittel", make_tone(8820))});  // 200 ms
    // Declared before `engine` so that it is destroyed after it: the engine lets go of the output
    // while the dummy driver is still selected.
    ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    std::optional<AudioEngine> engine;
    std::vector<std::uint64_t> ended;
};

TEST_F(Playback, APlayCountRestartsTheSoundAndReportsItOnce) {
    auto start = std::chrono::steady_clock::now();
    engine->apply_commands(doc, {SoundCommand::Play{10, 1, 0.8f, 3}});
    ASSERT_TRUE(engine->is_playing(10));
    // The play under way is not counted: of three plays, two are left.
    EXPECT_EQ(engine->playing().at(10).plays_left, 2u);
    EXPECT_EQ(engine->playing().at(10).volume, 0.8f);
    EXPECT_EQ(engine->playing().at(10).asset, 1u);

    std::vector<std::uint32_t> plays_left{2};
    ASSERT_TRUE(wait_until([&] {
        auto now = engine->update(doc);
        ended.insert(ended.end(), now.begin(), now.end());
        // The entry is gone once the last play has ended, hence the check against `end()`. A value
        // is recorded only when it changes, which gives 2, 1, 0.
        if (auto it = engine->playing().find(10); it != engine->playing().end() && it->second.plays_left != plays_left.back())
            plays_left.push_back(it->second.plays_left);
        return !now.empty();
    }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 85ms);  // three plays of 30 ms
    EXPECT_EQ(ended, std::vector<std::uint64_t>{10});
    EXPECT_EQ(plays_left, (std::vector<std::uint32_t>{2, 1, 0}));
    EXPECT_FALSE(engine->is_playing(10));
    // Twice the length of the sound, so a surplus restart would have ended and been reported by
    // now.
    std::this_thread::sleep_for(60ms);
    EXPECT_TRUE(engine->update(doc).empty());
    engine->stop(10);  // already ended and reported: nothing
    EXPECT_TRUE(engine->update(doc).empty());
}

TEST_F(Playback, ALoopPlaysUntilStopped) {
    engine->apply_commands(doc, {SoundCommand::Play{1, 1, 1.0f, 0}, SoundCommand::Play{2, 1, 1.0f, 0},
                                 SoundCommand::Play{3, 1, 1.0f, 1}});
    // Loops show 0 here as well, the same value as a counted sound in its last play.
    EXPECT_EQ(engine->playing().at(1).plays_left, 0u);
    ASSERT_TRUE(run_until_ended(3));
    std::this_thread::sleep_for(100ms);  // a few turns of the 30 ms loop
    EXPECT_TRUE(engine->update(doc).empty());
    EXPECT_EQ(engine->playback_state(1), PlaybackState::Playing);

    engine->apply_commands(doc, {SoundCommand::Stop{1}});
    EXPECT_FALSE(engine->playing().contains(1));
    EXPECT_FALSE(engine->is_playing(1));
    EXPECT_TRUE(engine->is_playing(2));
    engine->apply_commands(doc, {SoundCommand::StopAll{}});
    EXPECT_TRUE(engine->playing().empty());
    std::this_thread::sleep_for(60ms);
    EXPECT_TRUE(engine->update(doc).empty());
    // Sounds ended by `Stop` or `StopAll` are never handed back by `update`; only the one that ran
    // out by itself is.
    EXPECT_EQ(ended, std::vector<std::uint64_t>{3});
}

TEST_F(Playback, PausedSoundsHoldTheirPlace) {
    engine->play(doc, 1, 4, 1.0f, 1);
    engine->play(doc, 2, 2, 1.0f, 0);
    engine->set_paused(true);
    // Pausing is not immediate: the state stays at Pausing until the effect on the mixer thread
    // has ramped to zero and paused the channel, so the test has to poll.
    ASSERT_TRUE(wait_until([&] { return engine->playback_state(1) == PlaybackState::Paused; }));
    ASSERT_TRUE(wait_until([&] { return engine->playback_state(2) == PlaybackState::Paused; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(engine->update(doc).empty());
    // A sound started while the others are paused plays.
    engine->play(doc, 3, 1, 1.0f, 1);
    ASSERT_TRUE(run_until_ended(3));
    EXPECT_EQ(ended, std::vector<std::uint64_t>{3});

    engine->set_paused(false);
    // No wait is needed here, because resuming switches the mode in the calling thread.
    EXPECT_EQ(engine->playback_state(1), PlaybackState::Playing);
    ASSERT_TRUE(run_until_ended(1));
    // Stopping a paused sound ends it at once.
    engine->set_paused(true);
    ASSERT_TRUE(wait_until([&] { return engine->playback_state(2) == PlaybackState::Paused; }));
    engine->stop(2);
    EXPECT_TRUE(engine->playing().empty());
}

TEST_F(Playback, ReplacingAnIdStopsTheOldSound) {
    engine->play(doc, 1, 2, 1.0f, 0);
    SoundHandle first = engine->playing().at(1).handle;
    engine->play(doc, 1, 1, 0.5f, 2);
    EXPECT_EQ(engine->playing().size(), 1u);
    EXPECT_EQ(engine->playing().at(1).asset, 1u);
    // The new sound may get another channel, or the same one with a higher generation. Either
    // difference keeps the old handle from reaching it.
    EXPECT_FALSE(first.channel == engine->playing().at(1).handle.channel &&
                 first.generation == engine->playing().at(1).handle.generation);
    ASSERT_TRUE(run_until_ended(1));
    EXPECT_EQ(ended, std::vector<std::uint64_t>{1});
}

TEST_F(Playback, EnginesShareTheOutputButNotTheirSounds) {
    std::optional<AudioEngine> kept(std::in_place);  // the editor and a test movie each hold one
    AudioEngine& second = *kept;
    ASSERT_TRUE(second.has_output());
    second.play(doc, 1, 2, 1.0f, 0);
    // Both engines use id 1 on purpose: ids belong to one engine, so `stop_all` here must leave
    // the other's loop running.
    engine->play(doc, 1, 2, 1.0f, 0);
    engine->stop_all();
    engine->play(doc, 2, 2, 1.0f, 0);
    engine->play_excerpt(doc, 2, 0.0, 1.0, 1.0f);
    // Destroyed with a loop and an excerpt still running, while the shared output stays open for
    // `second`.
    engine.reset();
    std::this_thread::sleep_for(40ms);
    EXPECT_TRUE(second.is_playing(1));
    EXPECT_TRUE(second.update(doc).empty());
    // Drops the last reference to the output, whose destructor closes the device; the next engine
    // finds the weak pointer expired and opens it again.
    kept.reset();
    AudioEngine third;  // the output opens anew once every engine has gone
    EXPECT_TRUE(third.has_output());
    third.play(doc, 1, 1, 1.0f, 1);
    EXPECT_TRUE(run_until_ended_on(third, 1));
}

TEST_F(Playback, AnEmptySoundEndsAtOnce) {
    // Even with a count of 0 there is nothing to loop. The id never appears as playing, but the
    // next `update` still reports it, so a caller waiting for its end is not left hanging.
    engine->play(doc, 4, 3, 1.0f, 0);
    EXPECT_FALSE(engine->is_playing(4));
    EXPECT_EQ(engine->update(doc), std::vector<std::uint64_t>{4});
    engine->play_excerpt(doc, 3, 0.0, 1.0, 1.0f);
}

TEST_F(Playback, ExcerptsAreNotTracked) {
    engine->play_excerpt(doc, 2, 1.0, 0.05, 1.0f);
    engine->play_excerpt(doc, 2, 4.99, 10.0, 1.0f);  // cut at the end of the sound
    // Starts at and past the 5 s end, a zero and a negative length, and a negative start.
    for (auto [start, length] : {std::pair{5.0, 1.0}, {6.0, 1.0}, {0.0, 0.0}, {0.0, -1.0}, {-3.0, 1.0}})
        engine->play_excerpt(doc, 2, start, length, 1.0f);
    engine->play_excerpt(doc, 99, 0.0, 1.0, 1.0f);
    EXPECT_TRUE(engine->playing().empty());
    engine->set_paused(true);
    engine->stop_all();
    std::this_thread::sleep_for(80ms);
    EXPECT_TRUE(engine->update(doc).empty());
}

TEST_F(Playback, ASoundWhoseRestartFailsIsReportedAsEnded) {
    CapturedLog log;
    engine->play(doc, 1, 1, 1.0f, 2);
    // Every other mixer channel gets a loop.
    for (std::uint64_t id = 100;; ++id) {
        engine->play(doc, id, 2, 1.0f, 0);
        if (!engine->playing().contains(id)) break;
    }
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_EQ(log.texts()[0], "Sound konnte nicht abgespielt werden: kein freier Mixerkanal");
    // The first play has run out on the mixer thread, but its restart waits for the next `update`.
    ASSERT_TRUE(wait_until([&] { return engine->playback_state(1) == PlaybackState::Stopped; }));
    engine->play_excerpt(doc, 2, 0.0, 2.0, 1.0f);  // takes the channel the first play left
    // One play was still due, but the restart finds every channel taken. The id is reported as
    // ended and the failure adds the second log record.
    EXPECT_EQ(engine->update(doc), std::vector<std::uint64_t>{1});
    EXPECT_FALSE(engine->playing().contains(1));
    EXPECT_EQ(log.texts().size(), 2u);
}

// The mixed output, measured after SDL_mixer has added up the channels.
std::atomic<float> output_peak{0};
// Counts finished buffers; written on the mixer thread and read by the test, hence atomic.
std::atomic<int> output_buffers{0};

// `len` is in bytes, four to a float; the output is always opened with float samples. The peak is
// stored before the counter goes up, so whoever sees the new count also sees a peak at least that
// recent.
void SDLCALL measure_output(void*, Uint8* stream, int len) {
    auto* s = reinterpret_cast<const float*>(stream);
    float peak = 0;
    for (int i = 0; i < len / 4; ++i) peak = std::fmax(peak, std::fabs(s[i]));
    output_peak = peak;
    ++output_buffers;
}

float settled_peak() {
    // A couple of whole buffers after the change, so that the 10 ms ramp is over.
    int seen = output_buffers;
    // Four buffers of 512 frames are about 46 ms at 44100 Hz, well beyond the 441 frames of a
    // ramp, so the last peak comes from a buffer with steady gain.
    wait_until([&] { return output_buffers >= seen + 4; });
    return output_peak;
}

TEST_F(Playback, VolumesAboveOneAndTheMainVolumeReachTheOutput) {
    Mix_SetPostMix(measure_output, nullptr);
    // Mono needs converting for the stereo output; the stereo sound plays its decoded samples as they are.
    Document level = document_with({sound_asset(1, "dc", make_wav(44100 * 4, 1, 44100, [](auto, auto) { return 0.25f; }, true)),
                                    sound_asset(2, "dc2", make_wav(44100 * 4, 2, 44100, [](auto, auto) { return 0.125f; }, true))});
    // A constant level makes the peak simply level times gain: 0.25 · 2 = 0.5, and 0.25 once the
    // main volume is halved.
    engine->play(level, 1, 1, 2.0f, 0);
    EXPECT_NEAR(settled_peak(), 0.5f, 1e-3);
    engine->apply_commands(level, {SoundCommand::SetVolume{0.5f}});
    EXPECT_NEAR(settled_peak(), 0.25f, 1e-3);
    engine->apply_commands(level, {SoundCommand::SetVolume{1.0f}});
    engine->set_paused(true);
    EXPECT_EQ(settled_peak(), 0.0f);
    engine->set_paused(false);
    EXPECT_NEAR(settled_peak(), 0.5f, 1e-3);
    engine->stop(1);
    EXPECT_EQ(settled_peak(), 0.0f);
    // This loop keeps running with a gain of 0 and adds nothing to the sums measured below.
    engine->play(level, 2, 1, 0.0f, 0);  // −60 dB is silence
    EXPECT_EQ(settled_peak(), 0.0f);
    engine->play_excerpt(level, 1, 0.0, 2.0, 1.0f);
    EXPECT_NEAR(settled_peak(), 0.25f, 1e-3);
    engine->play_excerpt(level, 2, 0.0, 2.0, 1.0f);
    // Both excerpts last 2 s and still overlap here, so their levels add up: 0.25 + 0.125.
    EXPECT_NEAR(settled_peak(), 0.375f, 1e-3);
    // The hook belongs to SDL_mixer as a whole and not to this engine, so it is removed before the
    // test ends.
    Mix_SetPostMix(nullptr, nullptr);
}

}  // namespace
}  // namespace qz::audio
