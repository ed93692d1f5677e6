#pragma once
// The update check around the request: each check runs `check_for_updates` on a thread of its own and
// hands its one result back through a one-shot channel that the per-frame update polls without waiting.
// The editor keeps every check thread it started, so that at exit it can set their cancel flags and join
// them (for at most a second in all) before the globals they use go away. Also the version comparison and
// the texts a result becomes.

#include "qz/editor_app/update_request.h"
#include "qz/editor_app/version.h"

#include <qz/core/result.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qz::editor_app {

using UpdateResult = Result<UpdateInfo>;

namespace detail {
struct UpdateChannel {
    std::optional<UpdateResult> message;  // written once, before `sent`
    std::atomic<bool> sent{false};
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};  // the thread's body has returned
};
}  // namespace detail

// The receiving end of one check's channel.
class UpdateReceiver {
public:
    explicit UpdateReceiver(std::shared_ptr<detail::UpdateChannel> channel) : channel_(std::move(channel)) {}
    // The check's message once it has arrived (once); none while it runs, and none for good when its
    // thread ended without sending.
    std::optional<UpdateResult> try_receive();

private:
    std::shared_ptr<detail::UpdateChannel> channel_;
};

// The check threads an editor started.
class UpdateChecks {
public:
    // One check: its body, given the check's cancel flag.
    using CheckFn = std::function<UpdateResult(const std::atomic<bool>& cancel)>;

    UpdateChecks() = default;
    UpdateChecks(const UpdateChecks&) = delete;
    UpdateChecks& operator=(const UpdateChecks&) = delete;
    ~UpdateChecks() { shutdown(); }

    // Starts a thread running `check` and returns the receiving end at once; none when the system refuses
    // the thread (the editor then goes without the check).
    std::optional<UpdateReceiver> spawn(CheckFn check);
    // Sets every cancel flag, then joins the threads that end within `budget` in all; those still running
    // after it are left to the process (logged). True when every thread was joined.
    bool shutdown(std::chrono::milliseconds budget = std::chrono::milliseconds(1000));
    // Threads started and not yet joined.
    std::size_t threads() const { return checks_.size(); }

private:
    struct Check {
        std::thread thread;
        std::shared_ptr<detail::UpdateChannel> channel;
    };
    void join_finished();
    std::vector<Check> checks_;
};

// The check of the built-in endpoint: fails at once with "no update server configured" when the build
// names none.
UpdateChecks::CheckFn endpoint_check(std::string endpoint);
// `spawn` of the built-in endpoint's check.
std::optional<UpdateReceiver> spawn_update_check(UpdateChecks& checks);

// The updates window's text for a check's result, or none when nothing is shown (a failed or current
// result of an automatic check). A newer version ends with the download address on its own line: the
// manifest's url, else `download_page`.
std::optional<std::string> update_message(const UpdateResult& result, bool manual, std::string_view download_page);

}  // namespace qz::editor_app
