#pragma once
// The settings file: a JSON object of text values by key that also carries the toolkit's own state
// (window placement, table columns) as its ini text, so that one file holds everything that persists:
//   {"values": {"language": "en", …}, "imgui": "[Window][…]…"}
// A file that is missing, larger than 1 MiB, not UTF-8, not JSON or of other types reads as the defaults.

#include <qz/core/result.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qz::ui {

class Settings {
public:
    static constexpr std::uint64_t kMaxBytes = std::uint64_t(1) << 20;

    // The settings of a file, or the defaults (empty) when it is missing or unusable.
    static Settings load(const std::filesystem::path& path);
    // The settings of a file's bytes, or none when they are unusable.
    static std::optional<Settings> parse(std::string_view bytes);
    std::string to_json() const;
    // Written atomically (write_file_atomic); the folder is created when missing.
    Result<void> save(const std::filesystem::path& path) const;

    std::optional<std::string> get(std::string_view key) const;
    void set(std::string_view key, std::string value);
    void remove(std::string_view key);
    const std::map<std::string, std::string, std::less<>>& values() const { return values_; }

    const std::string& toolkit_state() const { return imgui_; }
    void set_toolkit_state(std::string ini) { imgui_ = std::move(ini); }
    // Hands the kept ini text to the current toolkit context (before its first frame) and takes it back.
    void apply_to_toolkit() const;
    void take_from_toolkit();

    bool operator==(const Settings&) const = default;

private:
    std::map<std::string, std::string, std::less<>> values_;
    std::string imgui_;
};

}  // namespace qz::ui
