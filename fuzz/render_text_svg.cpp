// Text layout and the SVG writer on arbitrary text boxes: no crash, and the SVG always parses as XML.

#include "qz/render/svg.h"
#include "qz/render/text.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>

using namespace qz;

// fontconfig 2.14 leaks a little while it parses its configuration files; that is not ours to report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// The system font database is read once per process; reading it outside the inputs keeps its one-time
// allocations from counting as leaks of an input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    render::system_font_families();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    TextBox box;
    box.size = (data[0] % 64) + (data[1] == 255 ? 1e12 : 0.5);
    box.width = (int(data[2]) - 64) * 2.5;
    box.align = static_cast<TextAlign>(data[3] % 3);
    box.bold = data[4] & 1;
    box.italic = data[4] & 2;
    box.color = {data[5], data[6], data[7], 255};
    std::string_view rest(reinterpret_cast<const char*>(data + 8), size - 8);
    auto cut = rest.find('\x00');
    box.text = std::string(rest.substr(0, cut));
    if (cut != std::string_view::npos) box.font = std::string(rest.substr(cut + 1, 40));
    if (box.text.size() > 4) box.spans.push_back(TextSpan{data[4] % 7u, data[5] % 13u, Rgba{1, 2, 3, 4}, 7.0, true, std::nullopt});

    static render::FontSet fonts = render::FontSet::with_builtin_font();
    render::draw_text(fonts, box);

    Document doc = Document::make(100, 100, 24);
    RenderItem::Text item;
    item.text = box;
    std::string svg = render::write_svg_frame(doc, {item}, true);
    pugi::xml_document xml;
    if (!xml.load_buffer(svg.data(), svg.size())) std::abort();
    return 0;
}
