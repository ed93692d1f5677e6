// The settings file: text values by key plus the toolkit's ini text, read defensively.

#include "qz/ui/settings.h"

#include <qz/core/files.h>

#include <qz/core/atomic_file.h>

#include <imgui.h>
#include <nlohmann/json.hpp>

namespace qz::ui {

// Keeps the settings in memory and converts them to and from a JSON object with the members
// "values" and "imgui". Loading goes through a strict parse and falls back to empty settings, so a
// missing or damaged file does not stop the program. ImGui's window layout passes through as
// opaque text: it is taken from the toolkit before a save and applied to it after a load, both
// with a current ImGui context.
std::optional<Settings> Settings::parse(std::string_view bytes) {
    if (bytes.size() > kMaxBytes) return std::nullopt;
    // Ill-formed UTF-8 in a string is a parse error in nlohmann's reader.
    nlohmann::json j = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    Settings s;
    // A missing member is accepted and leaves its part empty, but one of the wrong type rejects
    // the whole file. Other members are ignored and not kept.
    if (auto values = j.find("values"); values != j.end()) {
        if (!values->is_object()) return std::nullopt;
        for (const auto& [key, value] : values->items()) {
            if (!value.is_string()) return std::nullopt;
            s.values_[key] = value.get<std::string>();
        }
    }
    if (auto ini = j.find("imgui"); ini != j.end()) {
        if (!ini->is_string()) return std::nullopt;
        s.imgui_ = ini->get<std::string>();
    }
    return s;
}

Settings Settings::load(const std::filesystem::path& path) {
    auto file = RegularFile::open(path);
    // The size is tested before reading, so an oversized file is not brought into memory just for
    // parse to refuse it.
    if (!file || file->size() > kMaxBytes) return {};
    auto bytes = file->read_at(0, file->size());
    if (!bytes) return {};
    return parse({reinterpret_cast<const char*>(bytes->data()), bytes->size()}).value_or(Settings{});
}

std::string Settings::to_json() const {
    nlohmann::json values = nlohmann::json::object();
    for (const auto& [k, v] : values_) values[k] = v;
    nlohmann::json j = {{"values", values}, {"imgui", imgui_}};
    // Values come from our own code and the toolkit; replacing keeps a stray ill-formed byte from failing
    // the whole save.
    return j.dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
}

Result<void> Settings::save(const std::filesystem::path& path) const {
    std::error_code ec;
    // The error code is ignored on purpose of flow: if the folder is missing, the write below
    // fails and reports it.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    return write_file_atomic(path, std::string_view(to_json()));
}

std::optional<std::string> Settings::get(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

// Adds the key or overwrites its value. operator[] needs a real string, while the lookups in get
// and remove work on the view.
void Settings::set(std::string_view key, std::string value) { values_[std::string(key)] = std::move(value); }

void Settings::remove(std::string_view key) {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

void Settings::apply_to_toolkit() const {
    if (!imgui_.empty()) ImGui::LoadIniSettingsFromMemory(imgui_.data(), imgui_.size());
}

void Settings::take_from_toolkit() {
    std::size_t size = 0;
    const char* ini = ImGui::SaveIniSettingsToMemory(&size);
    // ImGui owns the returned buffer and reuses it, so the text is copied.
    imgui_.assign(ini ? ini : "", ini ? size : 0);
    // ImGui raises this flag when its layout has changed and leaves clearing it to the program;
    // otherwise it would keep asking for a save.
    ImGui::GetIO().WantSaveIniSettings = false;
}

}  // namespace qz::ui
