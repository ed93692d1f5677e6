#pragma once
// The update request: one HTTPS GET of the manifest "/update.json" at the update endpoint, read into an
// `UpdateInfo`. It runs on a check thread of its own (update_check.h) and watches `cancel`, so that the
// editor can end a request at exit.

#include <qz/core/result.h>

#include <atomic>
#include <string>
#include <string_view>

namespace qz::editor_app {

// The update manifest.
struct UpdateInfo {
    std::string version;  // such as "0.3.0", optionally with a leading "v"
    std::string url;      // the download page; may be empty
    std::string notes;    // release notes; may be empty
    bool operator==(const UpdateInfo&) const = default;
};

// Asks the endpoint (an https:// base address, not empty) for its manifest; the error carries the
// transport, status or JSON reader's text. Returns soon after `cancel` is set.
Result<UpdateInfo> check_for_updates(std::string_view endpoint, const std::atomic<bool>& cancel);

}  // namespace qz::editor_app
