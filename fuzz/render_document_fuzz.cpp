// Any bytes read as a document's JSON, fixed up and drawn as the editor and an export draw a frame: its display
// list, a small offscreen frame and the SVG frame. Whatever the document holds, each stays within the limits
// that bound a frame's work (inside the fuzzer's 2 GiB and 10 s per input), groups and clips stay paired, and
// the SVG parses as XML.

#include "../libs/core/src/display_budget_p.h"

#include "qz/core/display.h"
#include "qz/core/json.h"
#include "qz/core/project_file.h"
#include "qz/render/scene_renderer.h"
#include "qz/render/svg.h"
#include "qz/render/target.h"
#include "qz/render/text.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace qz;

// fontconfig 2.14 leaks a little while it parses its configuration files; that is not ours to report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    render::system_font_families();
    return 0;
}

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Small images get pixels, so that bitmaps and bitmap fills are drawn too (plain JSON carries none).
void give_pixels(Document& d) {
    for (Asset& a : d.assets)
        if (AssetKind::Image* image = a.image(); image && std::uint64_t(image->width) * image->height <= 64 * 64)
            a.set_data(make_bytes(Bytes(std::size_t(image->width) * image->height * 4, 180)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    LoadBudget budget(kLoadBudget / 8);
    auto document = read_document_json(text, true, &budget);
    if (!document || !document->fix_up()) return 0;
    give_pixels(*document);

    // A frame at the full budget takes over a second in an optimised build, so the instrumented one works
    // within an eighth of it to stay inside the fuzzer's time limit; every limit is reached the same way.
    const std::uint32_t frame = std::uint32_t(size % document->root.frame_count());
    std::vector<RenderItem> items;
    {
        detail::ScopedDisplayBudget budget(*document, kDisplayWorkBudget / 8);
        items = display_list(*document, document->root, frame, size % 2 == 0);
    }
    if (!groups_and_clips_paired(items)) fail("unpaired groups or clips");

    // The stage scaled into 64 × 48 pixels.
    double w = document->width, h = document->height;
    double scale = w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h) ? std::fmin(64 / w, 48 / h) : 1;
    render::RenderCache cache;
    render::RenderScene scene;
    render::SceneRenderer::render_frame(scene, *document, items, Affine::scale(scale, scale), cache, true);
    if (scene.open_layers() != 0) fail("layers left open");
    auto pixels = render::render_offscreen(scene, 64, 48, render::Color{1, 1, 1, 1});
    if (!pixels || pixels->size() != 64 * 48 * 4) fail("the offscreen frame failed");

    const std::string svg = render::write_svg_frame(*document, items, true);
    pugi::xml_document xml;
    if (!xml.load_buffer(svg.data(), svg.size())) fail("the SVG frame does not parse");
    return 0;
}
