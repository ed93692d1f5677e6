// Any bytes read as a project and exported as three frames at scale 0.25, once through the runtime and once
// frame by frame, into a sink that checks each frame's size and drops it.

#include "qz/core/project_file.h"
#include "qz/exporter/frames.h"
#include "qz/render/text.h"

#include <cstdlib>

using namespace qz;

// fontconfig 2.14 leaks a little while it parses its configuration files; that is not ours to report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    render::system_font_families();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto document = load_project({data, size});
    if (!document) return 0;
    // Larger frames only cost the fuzzer time; the size limit itself is a unit test.
    exporter::ExportSize quarter = exporter::export_size(*document, 0.25f);
    if (quarter.width > 512 || quarter.height > 512) return 0;
    for (bool scripts : {true, false}) {
        exporter::FrameSettings s;
        s.scale = 0.25f;
        s.first_frame = 1;
        s.last_frame = 3;
        s.run_scripts = scripts;
        exporter::ExportSize want = exporter::export_size(*document, s.scale);
        auto n = exporter::run_frame_loop(*document, s, [&](std::span<const std::uint8_t> rgba, exporter::ExportSize size,
                                                            std::uint32_t) -> Result<void> {
            if (size != want || rgba.size() != std::size_t(size.width) * size.height * 4) std::abort();
            return {};
        });
        if (n && *n != 3) std::abort();
    }
    return 0;
}
