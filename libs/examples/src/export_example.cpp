/*
 * Writes an example project to disk when the first argument after the program name asks for it.
 * Without that switch it returns no value and touches nothing, so the caller can carry on.
 * Otherwise it builds the document, serialises it, writes it and returns an exit code, with
 * failures reported on the given stream.
 */
#include "qz/examples/export_example.h"

#include "qz/examples/examples.h"

#include <qz/core/atomic_file.h>
#include <qz/core/project_file.h>

#include <cstdlib>
#include <ostream>

namespace qz::examples {

std::optional<int> run_export_example(std::span<const std::string> args, std::ostream& err) {
    if (args.size() < 2 || args[1] != "--export-example") return std::nullopt;
    const std::string target = args.size() > 2 ? args[2] : "Willkommen.qzd";
    // An unknown id is not an error: `build_example` answers it with the welcome movie.
    const std::string_view id = args.size() > 3 ? std::string_view(args[3]) : "willkommen";

    auto bytes = save_project(build_example(id));
    if (!bytes) {
        err << "serialize example: " << bytes.error().to_string() << '\n';
        return EXIT_FAILURE;
    }
    // Replaced whole or not at all: a failed write leaves an existing file as it was.
    if (auto written = write_file_atomic(target, *bytes); !written) {
        err << "write example: " << written.error().cause << '\n';
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

}  // namespace qz::examples
