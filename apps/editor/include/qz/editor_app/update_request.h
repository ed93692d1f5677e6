#pragma once
// The update request: one HTTPS GET of "/update.json" at the update endpoint and the reader of the
// manifest it answers with. `check_for_updates` blocks for up to the whole request's time-out; it runs on
// a check thread of its own (update_check.h), whose cancel flag ends it early.
//
// The manifest is one JSON object with the strings "version", "url" and "notes" (other members ignored,
// also when repeated; one of the three given twice is refused), or an array of exactly those three
// strings in that order. Only space, tab, line feed and carriage return may follow it; at most 128
// arrays and objects may be open at once. Every error ends with the line and column it was found at.
//
// Every text a check gives is translated (`tr`) when it is made: a failure is one sentence that the
// shell shows after "Update-Prüfung fehlgeschlagen:".

#include <qz/core/result.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qz::editor_app {

inline constexpr std::size_t kMaxManifestBytes = 10'485'760;  // 10 MiB
inline constexpr int kMaxManifestDepth = 128;
inline constexpr long kMaxUpdateRedirects = 5;

struct UpdateInfo {
    std::string version;  // "0.3.0", maybe with a leading "v"
    std::string url;      // download page; may be empty
    std::string notes;    // may be empty
    bool operator==(const UpdateInfo&) const = default;
};

// The manifest, or the translated text of what went wrong.
using UpdateResult = Expected<UpdateInfo, std::string>;

struct UpdateRequest {
    std::string endpoint;  // "https://host[:port]"; "/update.json" is appended
    std::string ca_file;   // certificates to trust instead of the system's (empty: the system's)
    const std::atomic<bool>* cancel = nullptr;  // when it turns true, the request ends within a second
    std::chrono::milliseconds connect_timeout{10'000};  // up to the end of the TLS handshake
    std::chrono::milliseconds total_timeout{30'000};
};

// One check. Only https is spoken, also after a redirect (at most 5); a status of 400 or above, a body
// above 10 MiB, a time-out or the cancel flag end it with an error; otherwise the body is read as the
// manifest.
UpdateResult check_for_updates(const UpdateRequest& request);

// The manifest reader on its own (the body of a successful answer).
UpdateResult read_update_manifest(std::string_view body);

}  // namespace qz::editor_app
