// The export size, one frame rendered offscreen, and the frame loop.

#include "qz/exporter/frames.h"

#include <qz/core/display.h>
#include <qz/render/target.h>
#include <qz/runtime/runtime.h>

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace qz::exporter {
namespace {

// Turns a frame range of a document into RGBA pixel buffers and hands them to a sink one after
// another. The frame loop settles range and size first, so a refused export fails before anything
// is rendered; then it gets each display list from the document or from a running script runtime,
// and a single renderer draws them, sharing its cache across frames. The first error from
// rendering or from the sink ends the loop. Sides are saturated to 1 … 2³²−1 before the limit
// check, so NaN or huge scales still give a defined size.
std::uint32_t saturate_side(double v) {
    if (!(v >= 1)) return 1;  // NaN too
    if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(v);
}

}  // namespace

// Rounds to the nearest pixel, halves away from zero: a width of 101 at scale 0.5 is 50.5 and
// gives 51.
ExportSize export_size(const Document& document, float scale) {
    double s = double(scale);
    return {saturate_side(std::round(double(document.width) * s)), saturate_side(std::round(double(document.height) * s))};
}

bool size_fits(ExportSize size) { return size.width <= kMaxExportSide && size.height <= kMaxExportSide; }

std::string size_too_large_text(ExportSize size) {
    return fmt::format(fmt::runtime(kSizeTooLarge), size.width, size.height);
}

// Frame numbers count from 1 and `last` is inclusive. Out-of-order input is repaired, not refused:
// (0, 0) gives 1 to 1, and (5, 3) gives 5 to 5, so at least one frame remains.
FrameRange frame_range(std::uint32_t first_frame, std::uint32_t last_frame) {
    FrameRange r;
    r.first = std::max<std::uint32_t>(first_frame, 1);
    r.last = std::max(last_frame, r.first);
    return r;
}

// The fewest digits that read back as the same double, independent of the locale: 25.0 gives "25",
// 29.97 gives "29.97".
std::string shortest_number(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

Result<std::vector<std::uint8_t>> FrameRenderer::render(const Document& document, const std::vector<RenderItem>& items,
                                                        float scale, ExportSize size, bool transparent) {
    // Anything else would hand the encoders pixels of another size than they were told.
    if (!size_fits(size)) return fail(size_too_large_text(size));
    render::RenderScene scene;
    double s = double(scale);
    Affine transform{s, 0, 0, s, 0, 0};
    if (transparent) {
        scene.push_layer(render::Mix::Normal, render::Compose::SrcOver, 1, transform,
                         render::rect_path(0, 0, document.width, document.height));
        // `render_items` moves `cursor` forward; the loop calls it again until the whole list is
        // consumed.
        std::size_t cursor = 0;
        while (cursor < items.size())
            render::SceneRenderer::render_items(scene, document, items, items.size(), cursor, transform, cache_,
                                                std::nullopt);
        scene.pop_layer();
    } else {
        render::SceneRenderer::render_frame(scene, document, items, transform, cache_, true);
    }
    return render::render_offscreen(scene, size.width, size.height, render::Color{0, 0, 0, 0});
}

Result<std::uint32_t> run_frame_loop(const Document& document, const FrameSettings& settings, const FrameSink& sink) {
    FrameRenderer renderer;
    FrameRange range = frame_range(settings.first_frame, settings.last_frame);
    if (range.count() > kMaxRangeFrames) return fail(kRangeTooLong);
    ExportSize size = export_size(document, settings.scale);
    if (!size_fits(size)) return fail(size_too_large_text(size));

    // The runtime plays its own copy and has no save name: scripts find empty save data and write none.
    std::optional<runtime::Runtime> rt;
    if (settings.run_scripts) rt.emplace(runtime::create_runtime(Document(document)));

    std::uint32_t handed = 0;
    // With scripts the loop has to start at frame 0, because a later state depends on all ticks
    // before it. For frames 10 to 12, i = 0 to 8 only tick and i = 9 to 11 are rendered; without
    // scripts the loop starts at 9.
    for (std::uint32_t i = settings.run_scripts ? 0 : range.first - 1; i < range.last; ++i) {
        if (i >= range.first - 1) {
            std::vector<RenderItem> items =
                rt ? rt->world->render_list() : display_list(document, document.root, i, true);
            auto pixels = renderer.render(document, items, settings.scale, size, settings.transparent);
            if (!pixels) return unexpected(std::move(pixels).error());
            // `handed` counts from 0 within the export, whatever the first frame of the range is.
            if (auto r = sink(*pixels, size, handed); !r) return unexpected(std::move(r).error());
            ++handed;
        }
        if (rt) {
            // Ticking comes after rendering, so frame 1 shows the state before the first tick.
            runtime::tick(*rt);
            // Exports carry no sound and answer no requests.
            rt->world->sound_commands.clear();
            rt->world->log_lines.clear();
            (void)rt->world->take_requests();
        }
    }
    return handed;
}

Result<std::uint32_t> render_frame_range(const Document& document, const FrameSettings& settings, const ByteSink& sink) {
    return run_frame_loop(document, settings,
                          [&](std::span<const std::uint8_t> rgba, ExportSize, std::uint32_t) { return sink(rgba); });
}

}  // namespace qz::exporter
