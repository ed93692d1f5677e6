// The script editor's readers of typed and pasted text: the highlighter's runs must cover any text in
// order, completion must find a word at any cursor, and up to 200 keys through the editing core must keep
// the cursor on a character boundary and the text valid UTF-8, with undo taking every change back.
//
// Input: byte 0 picks the theme and the error line, bytes 1–2 the cursor for completion, byte 3 the wrap
// width, byte 4 the number of keys; then one byte per key (its low bits the command, the rest a count),
// then the text. The text's second half is also the clipboard.

#include "qz/editor_app/script_editor.h"

#include <qz/core/text.h>
#include <qz/ui/code_edit.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace qz;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

ui::GlyphAdvances advances() {
    ui::GlyphAdvances a;
    for (int c = 0; c < 128; ++c) a.ascii[c] = c < 32 ? 1.0f : 0.5f + float(c % 3) * 0.25f;
    a.other = [](char32_t c) { return c > 0xFFFF ? 2.0f : 1.0f; };
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const std::size_t keys = std::min<std::size_t>(data[4], 200);
    if (size < 5 + keys) return 0;
    const std::string_view raw(reinterpret_cast<const char*>(data) + 5 + keys, size - 5 - keys);

    // Highlighting any bytes.
    const bool dark = data[0] & 1;
    const std::optional<std::uint32_t> error_line = data[0] >> 1 ? std::optional(std::uint32_t(data[0] >> 1)) : std::nullopt;
    std::size_t at = 0;
    for (const ui::TextRun& r : editor_app::highlight_script(dark, error_line, raw)) {
        check(r.begin == at && r.end > r.begin);
        at = r.end;
    }
    check(at == raw.size());

    // Completion at any cursor.
    const std::size_t cursor = (std::size_t(data[1]) << 8 | data[2]) % (raw.size() + 1);
    const editor_app::CompletionWord w = editor_app::completion_word(raw, cursor);
    check(w.begin <= cursor && w.begin + w.word.size() <= raw.size());
    check(editor_app::completion_suggestions(w.word).size() <= 8);

    // Keys through the editing core, on valid text as every field holds it.
    static const ui::GlyphAdvances glyphs = advances();
    const std::string start = utf8_lossy(raw);
    std::string text = start;
    std::string clipboard = ui::normalized_text(raw.substr(raw.size() / 2));
    const float width = 1.0f + float(data[3]);
    ui::CodeEdit e;
    e.reset(text);
    for (std::size_t k = 0; k < keys; ++k) {
        const std::uint8_t b = data[5 + k];
        const bool flag = b & 0x80;
        const ui::CodeLayout layout(text, width, glyphs);
        switch (b & 0x1F) {
        case 0: e.insert(text, "a", true); break;
        case 1: e.insert(text, " ", true); break;
        case 2: e.insert(text, "\n", true); break;
        case 3: e.insert(text, "\xC3\xA4", true); break;
        case 4: e.insert(text, "\xF0\x9F\x98\x80", true); break;
        case 5: e.erase_back(text, flag); break;
        case 6: e.erase_forward(text, flag); break;
        case 7: e.move(text, ui::EditMove::Left, flag, b & 0x40, layout); break;
        case 8: e.move(text, ui::EditMove::Right, flag, b & 0x40, layout); break;
        case 9: e.move(text, ui::EditMove::Up, false, b & 0x40, layout); break;
        case 10: e.move(text, ui::EditMove::Down, false, b & 0x40, layout); break;
        case 11: e.move(text, ui::EditMove::Home, false, b & 0x40, layout); break;
        case 12: e.move(text, ui::EditMove::End, false, b & 0x40, layout); break;
        case 13: e.move(text, flag ? ui::EditMove::TextEnd : ui::EditMove::TextStart, false, b & 0x40, layout); break;
        case 14: e.move(text, flag ? ui::EditMove::PageDown : ui::EditMove::PageUp, false, b & 0x40, layout, 3); break;
        case 15: e.select_all(text); break;
        case 16: clipboard = e.selected_text(text); break;
        case 17:
            clipboard = e.selected_text(text);
            e.insert(text, {});
            break;
        case 18: e.insert(text, clipboard); break;
        case 19: e.undo(text); break;
        case 20: e.redo(text); break;
        case 21: e.place(text, (std::size_t(b) * 7919) % (text.size() + 1), flag); break;
        case 22: e.select_word(text, (std::size_t(b) * 104729) % (text.size() + 1)); break;
        case 23: e.insert(text, "\t", true); break;
        default: e.insert(text, "(", false); break;
        }
        check(e.cursor() <= text.size() && e.anchor() <= text.size());
        check(ui::floor_char(text, e.cursor()) == e.cursor() && ui::floor_char(text, e.anchor()) == e.anchor());
        check(is_valid_utf8(text));
        const ui::CodeLayout after(text, width, glyphs);
        for (const ui::CodeRow& r : after.rows()) check(r.begin <= r.end && r.end <= text.size());
    }
    while (e.undo(text)) {}
    check(text == start);
    return 0;
}
