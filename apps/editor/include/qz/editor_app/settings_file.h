#pragma once
// Where the editor keeps its settings, and their file: "quorizel-settings.json" in
// $XDG_DATA_HOME/quorizel (else ~/.local/share/quorizel; a variable that is empty or not an absolute path
// counts as unset), or beside the program in portable mode, when an entry "portable.txt" (a file or a
// folder) lies in the program's folder. The toolkit's memory (window sizes) rides in the same file.

#include <qz/ui/settings.h>

#include <filesystem>
#include <optional>

namespace qz::editor_app {

struct EditorApp;

inline constexpr const char* kSettingsFileName = "quorizel-settings.json";
inline constexpr double kSettingsInterval = 30;  // seconds between two writes while the editor runs

bool portable_mode(const std::filesystem::path& program_folder);
// The settings file's path; none when there is neither a portable marker nor a usable data folder.
std::optional<std::filesystem::path> settings_path(const std::filesystem::path& program_folder);

class SettingsFile {
public:
    // Reads the file; a missing or unusable one gives the defaults.
    explicit SettingsFile(std::optional<std::filesystem::path> path);

    // None without a place to keep them (the editor then starts with the defaults and writes nothing).
    const ui::Settings* settings() const { return path_ ? &settings_ : nullptr; }
    const std::optional<std::filesystem::path>& path() const { return path_; }
    // Hands the kept toolkit memory to the current toolkit context, before its first frame.
    void apply_to_toolkit() const;

    // Writes the app's settings and the toolkit's memory (atomically; a failure is logged and the old
    // file stays). `now` is the platform clock.
    void write(const EditorApp& app, double now);
    // Seconds until the next periodic write is due (0: now); the first call starts the period.
    double due_in(double now);

private:
    std::optional<std::filesystem::path> path_;
    ui::Settings settings_;
    std::optional<double> last_write_;
};

}  // namespace qz::editor_app
