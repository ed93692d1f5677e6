// Any RGBA image up to 256 × 256, encoded as a GIF frame (dithered or not) and decoded by giflib: the
// screen and image keep their size, every index lies inside its frame's colour table, and an image of at
// most 256 opaque colours comes back exactly.

#include "qz/exporter/gif.h"

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

using namespace qz;

// Three header bytes choose the size and dithering, and the rest repeat as pixels. The encoder
// appends to a vector in memory, which giflib reads back through a callback once the encoder has
// finished. A failure at any step aborts, and the decoded frame is then compared with the source
// pixels.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    std::uint32_t w = data[0] % 64 + 1, h = data[1] % 64 + 1;
    // Widens the range: 10 becomes 41, 63 becomes 253, and 64 wraps round to 1.
    if (data[2] & 0x80) w = w * 4 % 256 + 1, h = h * 4 % 256 + 1;
    bool dither = data[2] & 1;
    data += 3;
    size -= 3;
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    // Without pixel bytes the image is all zeros, hence fully transparent; the test also avoids a
    // remainder by zero.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = size ? data[i % size] : 0;

    std::vector<std::uint8_t> out;
    auto enc = exporter::GifEncoder::start(
        [&](std::span<const std::uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); return true; },
        std::uint16_t(w), std::uint16_t(h));
    if (!enc || !enc->add_frame(rgba, 4, {dither}) || !enc->finish()) std::abort();

    struct Reader {
        const std::vector<std::uint8_t>* bytes;
        std::size_t at = 0;
    } reader{&out};
    int error = 0;
    // A lambda without captures converts to the C callback giflib expects, so the read position
    // travels through UserData. At the end of the data it returns fewer bytes than asked, which
    // giflib takes as a read error.
    GifFileType* gif = DGifOpen(&reader, [](GifFileType* g, GifByteType* to, int n) -> int {
        auto* r = static_cast<Reader*>(g->UserData);
        int take = int(std::min<std::size_t>(std::size_t(n), r->bytes->size() - r->at));
        std::memcpy(to, r->bytes->data() + r->at, std::size_t(take));
        r->at += std::size_t(take);
        return take;
    }, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) std::abort();
    if (gif->SWidth != int(w) || gif->SHeight != int(h) || gif->ImageCount != 1) std::abort();
    const SavedImage& img = gif->SavedImages[0];
    const ColorMapObject* map = img.ImageDesc.ColorMap;
    if (!map || img.ImageDesc.Width != int(w) || img.ImageDesc.Height != int(h)) std::abort();
    std::set<std::uint32_t> colours;
    bool transparent = false;
    for (std::size_t p = 0; p < std::size_t(w) * h; ++p) {
        // Checked for transparent pixels too, and before the loop below uses these indices to look
        // up colours.
        if (img.RasterBits[p] >= map->ColorCount) std::abort();
        if (rgba[p * 4 + 3] < 128) transparent = true;
        else colours.insert(std::uint32_t(rgba[p * 4]) << 16 | std::uint32_t(rgba[p * 4 + 1]) << 8 | rgba[p * 4 + 2]);
    }
    // Transparency needs a table entry of its own, leaving 255 for colours. With 256 opaque
    // colours and one clear pixel, exactness is no longer demanded. Dithering doesn't relax the
    // rule.
    if (colours.size() <= (transparent ? 255u : 256u)) {
        for (std::size_t p = 0; p < std::size_t(w) * h; ++p) {
            if (rgba[p * 4 + 3] < 128) continue;
            const GifColorType& c = map->Colors[img.RasterBits[p]];
            if (c.Red != rgba[p * 4] || c.Green != rgba[p * 4 + 1] || c.Blue != rgba[p * 4 + 2]) std::abort();
        }
    }
    // Comes last because img and map point into memory this call frees.
    DGifCloseFile(gif, &error);
    return 0;
}
