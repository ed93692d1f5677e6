// The player's start: any bytes as its executable image and any file name go through the trailer check
// and the reader choice; a movie that loads is built and played for three headless steps.
// Input: one byte n, then n % 40 bytes of file name, then the image.

#include <qz/core/appended_project.h>
#include <qz/player/start.h>
#include <qz/runtime/runtime.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t name_size = std::min<std::size_t>(data[0] % 40, size - 1);
    std::string name(reinterpret_cast<const char*>(data + 1), name_size);
    std::span<const std::uint8_t> image(data + 1 + name_size, size - 1 - name_size);

    std::span<const std::uint8_t> movie = image;
    if (image.size() >= qz::kAppendedProjectTrailerSize) {
        auto range = qz::appended_project_range(image.last(qz::kAppendedProjectTrailerSize), image.size());
        if (range) {
            movie = image.subspan(range->first, range->second);
            name = "Film";
        }
    }
    auto document = qz::player::load_movie_bytes(name, movie);
    if (!document) return 0;
    // No save name: the fuzzer must not write save files.
    qz::runtime::Runtime rt = qz::runtime::Runtime::create(std::move(*document));
    for (int i = 0; i < 3; ++i) rt.tick();
    return 0;
}
