// FLA and XFL import: not built yet, so every such file is refused with a clear message.

#include <qz/import/import.h>

namespace qz::import {

Result<ImportResult> import_xfl(ByteView) {
    return fail("FLA/XFL-Import ist noch nicht verfügbar");
}

} // namespace qz::import
