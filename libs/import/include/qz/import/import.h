#pragma once
// The front door of the importers: a foreign movie file becomes a new document with its warnings, a single
// image file becomes an image asset. Everything here is pure: it reads only its arguments and can run on any
// thread.

#include <qz/core/model.h>
#include <qz/core/result.h>

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qz::import {

// Warnings while an importer works: each text once, ordered by bytes.
using Warnings = std::set<std::string>;

struct ImportResult {
    Document document;                 // already fixed up
    std::vector<std::string> warnings; // sorted by bytes, no duplicates
};

// The stage used when a file gives no positive size.
inline constexpr double kFallbackStageWidth = 550, kFallbackStageHeight = 400;

// A width or height that is not above 0 (not-a-number included) makes the stage the fallback one, with the
// warning "Ungültige Bühnengröße {width} × {height}: 550 × 400 verwendet": players and exports need a
// positive size.
void settle_stage_size(double& width, double& height, Warnings& warnings);

// Which reader a movie file goes to: the project file's or the importers'. Each program keeps its own
// rule (`MovieRule`):
// - the player: ".swf" and ".fla" names (ASCII case ignored) and SWF signatures ("FWS", "CWS", "ZWS") go to
//   the importers, everything else is a project;
// - the editor: ".qzd" and ".json" names (ASCII case ignored) and bytes that begin with "{" are projects,
//   everything else goes to the importers.
enum class MovieReader : std::uint8_t { Project, Importer };
enum class MovieRule : std::uint8_t { Player, Editor };
MovieReader movie_reader(MovieRule rule, std::string_view name, ByteView data);

// ".qzd" or ".json" at the end of a name, ASCII case ignored: a project file's name.
bool has_project_name(std::string_view name);

// Memory that runs out while `import_file` or `import_image` works fails them with "Nicht genug Speicher
// für den Import".

// An SWF file by its signature first ("FWS", "CWS", "ZWS"); else an FLA/XFL file by its name's ending
// (".fla", ".xfl", ASCII case ignored) or its bytes ("PK", or D0 CF 11 E0); else
// "Unbekanntes Format: {} (unterstützt: .swf, .fla)".
Result<ImportResult> import_file(std::string_view name, ByteView data);

// An FLA file of the zip form or an XFL folder packed into a zip.
Result<ImportResult> import_xfl(ByteView data);

// The files of an XFL document's folder: their paths below the folder ("/" between folders) to their bytes.
using XflFiles = std::unordered_map<std::string, SharedBytes>;

// An XFL document from the files of its folder, read by the caller within its own limits. Their bytes count
// towards the 1 GiB that an XFL import may hold unpacked, as a zip's entries do.
Result<ImportResult> import_xfl_folder(const XflFiles& files);

// An image file (PNG, JPEG, GIF's first frame, BMP, WebP; told by its signature) as an image asset with
// that id and name: RGBA, straight alpha.
Result<Asset> import_image(std::uint64_t id, std::string name, ByteView data);

} // namespace qz::import
