#pragma once
// The editor's command-line switch "--export-example [file] [id]": writes a built-in example as a project
// file and ends the program before any window opens.

#include <iosfwd>
#include <optional>
#include <span>
#include <string>

namespace qz::examples {

// `args` are the process arguments, program name first. None unless the first argument after the name is
// exactly "--export-example"; then the example (id default "willkommen") is written to the file (default
// "Willkommen.qzd" in the working folder), created or replaced, and the exit status is returned. Failures
// write "serialize example: <cause>" or "write example: <cause>" to `err`. Later arguments are ignored.
std::optional<int> run_export_example(std::span<const std::string> args, std::ostream& err);

}  // namespace qz::examples
