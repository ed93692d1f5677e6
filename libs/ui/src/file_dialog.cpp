// zenity as the open-file dialog.

#include "qz/ui/file_dialog.h"

#include <qz/log/log.h>

namespace qz::ui {

std::vector<std::string> zenity_open_args(const FileFilter& filter) {
    std::string f = "--file-filter=" + filter.name + " |";
    for (const std::string& e : filter.extensions) f += " *." + e;
    return {"--file-selection", f};
}

DialogResult zenity_result(int status, std::string_view out) {
    if (status != 0) return {};
    if (out.ends_with('\n')) out.remove_suffix(1);  // zenity ends the path with one newline
    std::filesystem::path p{std::string(out)};
    if (out.empty() || !p.is_absolute()) return {};
    return {p};
}

std::optional<ZenityDialog> ZenityDialog::start_open(const FileFilter& filter) {
    auto log = qz::log::get("qz_ui");
    auto program = find_program("zenity");
    if (!program) {
        log->warn("Kein Dateidialog: zenity wurde nicht gefunden");
        return std::nullopt;
    }
    SpawnOptions o;
    o.program = *program;
    o.args = zenity_open_args(filter);
    o.capture_stdout = true;
    o.quiet_stderr = true;  // GTK and dconf notes on every run
    auto child = ChildProcess::spawn(o);
    if (!child) {
        log->warn("Kein Dateidialog: {}", child.error().to_string());
        return std::nullopt;
    }
    return ZenityDialog(std::move(*child));
}

std::optional<DialogResult> ZenityDialog::poll() {
    auto status = child_.poll();
    if (!status) return std::nullopt;
    return zenity_result(*status, child_.output());
}

}  // namespace qz::ui
