#pragma once
// The update request: one HTTPS GET of the manifest "/update.json" at the update endpoint, read into an
// `UpdateInfo`. It blocks for up to the whole request's time-out, so it runs on a thread of its own and
// watches a cancel flag, so that the editor can end a request at exit.
//
// The manifest is one JSON object with the strings "version", "url" and "notes" (other members ignored,
// also when repeated; one of the three given twice is refused), or an array of exactly those three
// strings in that order. Only space, tab, line feed and carriage return may follow it; at most 128
// arrays and objects may be open at once. Every error of the manifest ends with the line and column it
// was found at.
//
// A failure's message is one translated sentence (`tr`, when it is made), without a cause: the updates
// window shows it after "Update-Prüfung fehlgeschlagen:".

#include <qz/core/result.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace qz::editor_app {

inline constexpr std::size_t kMaxManifestBytes = 10'485'760;  // 10 MiB
inline constexpr int kMaxManifestDepth = 128;
inline constexpr long kMaxUpdateRedirects = 5;

// The update manifest.
struct UpdateInfo {
    std::string version;  // such as "0.3.0", optionally with a leading "v"
    std::string url;      // the download page; may be empty
    std::string notes;    // release notes; may be empty
    bool operator==(const UpdateInfo&) const = default;
};

struct UpdateRequest {
    std::string endpoint;  // "https://host[:port]"; "/update.json" is appended
    std::string ca_file;   // certificates to trust instead of the system's (empty: the system's)
    const std::atomic<bool>* cancel = nullptr;          // once true, the request ends within a second
    std::chrono::milliseconds connect_timeout{10'000};  // up to the end of the TLS handshake
    std::chrono::milliseconds total_timeout{30'000};
};

// One request. Only https is spoken, also after a redirect (at most 5); a status of 400 or above, a body
// above 10 MiB, a time-out or the cancel flag end it with an error; otherwise the body is read as the
// manifest.
Result<UpdateInfo> check_for_updates(const UpdateRequest& request);
// The same with the system's certificates and the standard time-outs.
Result<UpdateInfo> check_for_updates(std::string_view endpoint, const std::atomic<bool>& cancel);

// The manifest reader on its own (the body of a successful answer).
Result<UpdateInfo> read_update_manifest(std::string_view body);

}  // namespace qz::editor_app
