// The three example sound effects and their WAV container. Every operand is a float and every step rounds
// to float, so the samples do not depend on how the compiler would otherwise widen intermediate values.

#include "qz/examples/sounds.h"

#include <cmath>

namespace qz::examples {
namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kRate = 22050.0f;

void put_u16(Bytes& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void put_u32(Bytes& out, std::uint32_t v) {
    put_u16(out, std::uint16_t(v));
    put_u16(out, std::uint16_t(v >> 16));
}

void put_tag(Bytes& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

// Runs `value(t, phase)` for each sample after `advance(t)` has moved the phase on.
template <class Step, class Value>
std::vector<std::int16_t> synthesise(std::size_t count, Step advance, Value value) {
    std::vector<std::int16_t> out;
    out.reserve(count);
    float phase = 0.0f;
    for (std::size_t n = 0; n < count; ++n) {
        float t = float(n) / kRate;
        phase += advance(t) / kRate * kTwoPi;
        out.push_back(sample_from_float(value(t, phase)));
    }
    return out;
}

}  // namespace

std::int16_t sample_from_float(float value) {
    if (std::isnan(value)) return 0;
    if (value <= -32768.0f) return -32768;
    if (value >= 32767.0f) return 32767;
    return std::int16_t(value);  // in range: the conversion truncates toward zero
}

Bytes build_example_wav(std::span<const std::int16_t> samples) {
    auto data_size = std::uint32_t(samples.size() * 2);
    Bytes out;
    out.reserve(44 + data_size);
    put_tag(out, "RIFF");
    put_u32(out, data_size + 36);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put_u32(out, 16);
    put_u16(out, 1);  // PCM
    put_u16(out, 1);  // mono
    put_u32(out, kExampleSampleRate);
    put_u32(out, kExampleSampleRate * 2);
    put_u16(out, 2);
    put_u16(out, 16);
    put_tag(out, "data");
    put_u32(out, data_size);
    for (std::int16_t s : samples) put_u16(out, std::uint16_t(s));
    return out;
}

std::vector<std::int16_t> synth_example_sound() {
    std::uint32_t x = 12345;
    float noise = 0.0f;
    return synthesise(
        4851,
        [&](float t) {
            x = x * 1664525u + 1013904223u;
            noise = float(x >> 16) * (1.0f / 32768.0f) - 1.0f;
            return std::fmax(140.0f - 300.0f * t, 50.0f);
        },
        [&](float t, float phase) {
            return (std::sin(phase) * std::exp(-14.0f * t) * 0.8f + noise * std::exp(-60.0f * t) * 0.7f) * 14000.0f;
        });
}

std::vector<std::int16_t> synth_boing_sound() {
    return synthesise(
        9922, [](float t) { return 520.0f * t + 180.0f + 40.0f * std::sin(38.0f * t); },
        [](float t, float phase) {
            float envelope = std::fmin(300.0f * t, 1.0f) * std::pow(std::fmax(1.0f - t / 0.45f, 0.0f), 1.5f);
            return std::sin(phase) * envelope * 11000.0f;
        });
}

Bytes synth_plopp_wav() {
    auto samples = synthesise(
        3969, [](float t) { return std::fmax(1.0f - 3.5f * t, 0.25f) * 880.0f; },
        [](float t, float phase) {
            float fade = 1.0f - t / 0.18f;
            return std::sin(phase) * (std::fmin(400.0f * t, 1.0f) * (fade * fade)) * 12000.0f;
        });
    return build_example_wav(samples);
}

}  // namespace qz::examples
