// The export window's starting options.

#include "qz/editor_app/export_options.h"

namespace qz::editor_app {

ExportOptions fresh_export_options(ExportKind kind, const Document& document) {
    ExportOptions o;
    o.kind = kind;
    o.last_frame = document.root.frame_count();
    return o;
}

}  // namespace qz::editor_app
