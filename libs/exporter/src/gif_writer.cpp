// GIF encoding through giflib, and the GIF file that replaces its target only once complete.

#include "qz/exporter/gif.h"

#include <fmt/format.h>
#include <gif_lib.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qz::exporter {
namespace {

// Encodes RGBA frames as an animated GIF and puts the finished file in place of its target in one
// step. Data runs from the file's `add_frame` through the encoder, which quantises the pixels, to
// giflib, whose write callback passes the bytes back to an output function that writes to a
// temporary file. Both classes keep their state on the heap, because giflib and the output
// function hold raw pointers to it that must survive a move. The order is create, one or more
// frames of equal size, then commit; a file dropped before that removes its temporary file and
// leaves the target alone.
Unexpected<Error> gif_error(int code) {
    const char* text = GifErrorString(code);
    return fail(fmt::format("GIF: {}", text ? text : "unbekannter Fehler"));
}

}  // namespace

struct GifEncoder::State {
    Output output;
    GifFileType* gif = nullptr;
    std::uint16_t width = 0, height = 0;
    // Once set, the callback refuses further bytes, so nothing follows a gap in the stream.
    bool failed = false;  // the output refused bytes

    ~State() {
        if (gif) {
            int error = 0;
            // Closing writes the trailer into the output; a dropped encoder's output is discarded anyway.
            failed = true;
            // With `failed` set the callback returns 0, so this call frees giflib's memory without
            // the trailer reaching `output`.
            EGifCloseFile(gif, &error);
        }
    }
};

GifEncoder::GifEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, where `State` is complete. A moved-from encoder has a null `state_`, which the
// other methods report as already finished.
GifEncoder::GifEncoder(GifEncoder&&) noexcept = default;
GifEncoder& GifEncoder::operator=(GifEncoder&&) noexcept = default;
GifEncoder::~GifEncoder() = default;

Result<GifEncoder> GifEncoder::start(Output output, std::uint16_t width, std::uint16_t height) {
    auto state = std::make_unique<State>();
    state->output = std::move(output);
    state->width = width;
    state->height = height;
    auto write_to_output = [](GifFileType* gif, const GifByteType* bytes, int length) -> int {
        auto* st = static_cast<State*>(gif->UserData);
        // giflib takes a return value other than `length` as a write error, so 0 signals failure.
        if (st->failed || length < 0) return 0;
        if (!st->output(std::span<const std::uint8_t>(bytes, std::size_t(length)))) {
            st->failed = true;
            return 0;
        }
        return length;
    };
    int error = 0;
    state->gif = EGifOpen(state.get(), write_to_output, &error);
    if (!state->gif) return gif_error(error);
    // Selects GIF89a, which the extension blocks below need. It must precede the screen
    // descriptor, since giflib writes the file signature together with it.
    EGifSetGifVersion(state->gif, true);
    // No global colour table: each frame brings its own local one.
    if (EGifPutScreenDesc(state->gif, width, height, 8, 0, nullptr) == GIF_ERROR) return gif_error(state->gif->Error);
    // NETSCAPE2.0 with a loop count of 0: forever.
    static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // Sub-block id 1, then the loop count as 16 bits, low byte first.
    static const GifByteType loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(state->gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(state->gif, sizeof app, app) == GIF_ERROR ||
        EGifPutExtensionBlock(state->gif, sizeof loop, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(state->gif) == GIF_ERROR)
        return gif_error(state->gif->Error);
    return GifEncoder(std::move(state));
}

// Takes exactly width × height × 4 bytes, so a 320 × 240 frame needs 307200. `delay` is in
// hundredths of a second.
Result<void> GifEncoder::add_frame(std::span<const std::uint8_t> rgba, std::uint16_t delay, QuantizeOptions options) {
    if (!state_ || !state_->gif) return fail("GIF: bereits abgeschlossen");
    if (rgba.size() != std::size_t(state_->width) * state_->height * 4)
        return fail(fmt::format("GIF: {} Bytes passen nicht zu {} × {} Pixeln", rgba.size(), state_->width, state_->height));
    return add_indexed(quantize_frame(rgba, state_->width, state_->height, options), delay);
}

// Writes one image: graphics control extension, descriptor with local colour table, then the rows.
// The palette must have 1 to 256 entries, and the indexes must refer to entries in it.
Result<void> GifEncoder::add_indexed(const IndexedFrame& frame, std::uint16_t delay) {
    if (!state_ || !state_->gif) return fail("GIF: bereits abgeschlossen");
    GifFileType* gif = state_->gif;
    std::size_t w = state_->width, h = state_->height;
    if (frame.indexes.size() != w * h || frame.palette.empty() || frame.palette.size() > 256)
        return fail("GIF: ungültiges Bild");
    GraphicsControlBlock gcb{};
    // The frame's area is cleared before the next one is drawn; otherwise the old picture would
    // show through the next frame's transparent pixels.
    gcb.DisposalMode = DISPOSE_BACKGROUND;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay;
    gcb.TransparentColor = frame.transparent >= 0 ? frame.transparent : NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    std::size_t ext_len = EGifGCBToExtension(&gcb, ext);
    // The control block applies to the image that follows it, so it has to be written before the
    // descriptor.
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(ext_len), ext) == GIF_ERROR) return gif_error(gif->Error);

    // The local table padded to a power of two (at least 2 entries).
    int size = 2;
    while (std::size_t(size) < frame.palette.size()) size *= 2;
    std::vector<GifColorType> colors(std::size_t(size), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < frame.palette.size(); ++i)
        colors[i] = GifColorType{frame.palette[i][0], frame.palette[i][1], frame.palette[i][2]};
    ColorMapObject* map = GifMakeMapObject(size, colors.data());
    if (!map) return fail("GIF: kein Speicher für die Farbtabelle");
    // The result is kept and checked later, so that the map is freed on failure too.
    int put = EGifPutImageDesc(gif, 0, 0, int(w), int(h), false, map);
    GifFreeMapObject(map);
    // giflib keeps a copy of the local map in the image descriptor.
    if (put == GIF_ERROR) return gif_error(gif->Error);
    std::vector<GifPixelType> row(w);
    for (std::size_t y = 0; y < h; ++y) {
        // `EGifPutLine` wants a mutable row, so each one is copied out of the const frame.
        std::memcpy(row.data(), frame.indexes.data() + y * w, w);
        if (EGifPutLine(gif, row.data(), int(w)) == GIF_ERROR) return gif_error(gif->Error);
    }
    return {};
}

// Writes the trailer and closes the encoder; afterwards the frame methods and a second `finish`
// fail.
Result<void> GifEncoder::finish() {
    if (!state_ || !state_->gif) return fail("GIF: bereits abgeschlossen");
    int error = 0;
    // Taken out of the state first, so that the destructor does not close it again.
    GifFileType* gif = std::exchange(state_->gif, nullptr);
    // `failed` is checked as well, because it records a trailer that the output refused even if
    // the close itself reports no error.
    if (EGifCloseFile(gif, &error) == GIF_ERROR || state_->failed) return gif_error(error ? error : E_GIF_ERR_WRITE_FAILED);
    return {};
}

// ---- the file -------------------------------------------------------------------------------------------

struct GifFile::State {
    std::filesystem::path target, temp;
    int fd = -1;
    std::optional<GifEncoder> encoder;
    // The system's reason for a failed write, reported in preference to giflib's general error; 0
    // while no write has failed.
    int write_errno = 0;
    std::uint32_t width = 0, height = 0;
    bool committed = false;

    ~State() {
        // The encoder goes first, since its output function refers to this state and `fd`. `temp`
        // is empty when no temporary file was created, and then there is nothing to remove.
        encoder.reset();
        if (fd >= 0) ::close(fd);
        if (!committed && !temp.empty()) ::unlink(temp.c_str());
    }
    Unexpected<Error> file_error(int err) const {
        return fail(fmt::format("{} konnte nicht geschrieben werden", target.string()), std::strerror(err));
    }
};

GifFile::GifFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
GifFile::GifFile(GifFile&&) noexcept = default;
GifFile& GifFile::operator=(GifFile&&) noexcept = default;
GifFile::~GifFile() = default;

Result<GifFile> GifFile::create(const std::filesystem::path& requested) {
    auto state = std::make_unique<State>();
    state->target = requested;
    // A symbolic link stays: the file it names is replaced.
    std::error_code ec;
    if (std::filesystem::is_symlink(requested, ec)) {
        auto resolved = std::filesystem::weakly_canonical(requested, ec);
        if (ec) return state->file_error(ec.value());
        state->target = resolved;
    }
    std::filesystem::path folder = state->target.parent_path();
    if (folder.empty()) folder = ".";
    // The temporary file lies in the target's own folder, because `rename` cannot cross file
    // systems. For "out/movie.gif" the pattern is "out/.movie.gif.XXXXXX"; `mkostemp` fills in the
    // six X in place.
    std::string pattern = (folder / ("." + state->target.filename().string() + ".XXXXXX")).string();
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return state->file_error(errno);
    state->fd = fd;
    state->temp = pattern;
    struct stat st {};
    // `mkostemp` creates the file readable by its owner only. The target's present permissions are
    // carried over, or 0644 is used when there is no target yet.
    mode_t mode = ::stat(state->target.c_str(), &st) == 0 ? st.st_mode & 07777 : 0644;
    fchmod(fd, mode);
    return GifFile(std::move(state));
}

// The first frame fixes the size and starts the encoder; later frames must match it.
Result<void> GifFile::add_frame(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                                std::uint16_t delay) {
    State& s = *state_;
    if (rgba.size() != std::size_t(width) * height * 4 || (s.encoder && (width != s.width || height != s.height)))
        return fail(fmt::format("GIF: {} Bytes passen nicht zu {} × {} Pixeln", rgba.size(), width, height));
    if (!s.encoder) {
        // GIF stores its sides in 16 bits; the check keeps the casts below from cutting them off.
        if (width == 0 || height == 0 || width > 65535 || height > 65535)
            return fail(fmt::format("GIF: {} × {} Pixel sind zu groß", width, height));
        State* sp = &s;
        auto encoder = GifEncoder::start(
            [sp](std::span<const std::uint8_t> bytes) {
                // `write` may take only part of the bytes, so the rest is offered again. An
                // interrupted call is repeated, and a result of 0 counts as an I/O error so the
                // loop cannot spin.
                while (!bytes.empty()) {
                    ssize_t n = ::write(sp->fd, bytes.data(), bytes.size());
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) {
                        sp->write_errno = n < 0 ? errno : EIO;
                        return false;
                    }
                    bytes = bytes.subspan(std::size_t(n));
                }
                return true;
            },
            std::uint16_t(width), std::uint16_t(height));
        // Starting already writes the header, so a full disk can show up here.
        if (!encoder) return s.write_errno ? s.file_error(s.write_errno) : unexpected(std::move(encoder).error());
        s.encoder.emplace(std::move(*encoder));
        s.width = width;
        s.height = height;
    }
    auto r = s.encoder->add_frame(rgba, delay);
    if (!r && s.write_errno) return s.file_error(s.write_errno);
    return r;
}

// The order matters: the trailer completes the stream, `fsync` brings it to disk, and only then
// does `rename` give it the target's name. On a failure before that the old target stays as it
// was. At least one frame is required.
Result<void> GifFile::commit() {
    State& s = *state_;
    if (!s.encoder) return fail("GIF: keine Bilder");
    auto r = s.encoder->finish();
    if (!r) return s.write_errno ? s.file_error(s.write_errno) : r;
    if (::fsync(s.fd) != 0 || ::close(s.fd) != 0) {
        int err = errno;
        s.fd = -1;
        return s.file_error(err);
    }
    // The descriptor is closed now; −1 keeps the destructor from closing it a second time.
    s.fd = -1;
    if (::rename(s.temp.c_str(), s.target.c_str()) != 0) return s.file_error(errno);
    // From here on the temporary name no longer exists, and the destructor must not unlink it.
    s.committed = true;
    return {};
}

}  // namespace qz::exporter
