// Arbitrary bytes through the sound decoder, as a sound asset would bring them.

#include <cstddef>
#include <cstdint>
#include <span>

#include "qz/audio/decode.h"

// libsndfile 1.2.0 drops the Vorbis header state of a broken Ogg stream without freeing it (a few KB
// per broken file). That is the library's leak, not ours: leaks allocated inside the decoding
// libraries are not reported; ours would show our own frames.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvorbis.so\nleak:libogg.so\nleak:libsndfile.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Tight bounds: a tiny file may legitimately expand into minutes of samples.
    qz::audio::DecodeLimits limits{60.0, std::size_t{32} << 20};
    auto sound = qz::audio::decode_sound_file(std::span<const std::uint8_t>(data, size), limits);
    if (sound && sound->channels != 0 && sound->samples.size() % sound->channels != 0) __builtin_trap();
    return 0;
}
