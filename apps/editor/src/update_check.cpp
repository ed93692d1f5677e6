// Check threads, their one-shot channels, the version comparison and the texts of a result.

#include "qz/editor_app/update_check.h"

#include "qz/editor_app/build_settings.h"
#include "qz/editor_app/translation.h"

#include <qz/log/log.h>

#include <system_error>

namespace qz::editor_app {

// Runs update checks on threads of their own and words their results for the user. `spawn` starts
// a thread and returns a receiver that shares a channel with it; the thread writes the message,
// then raises `sent`, and `try_receive` polls for that without blocking. The release store and the
// acquire load here ensure that the message is complete when read. A receiver yields its message
// once and then drops the channel.
std::optional<UpdateResult> UpdateReceiver::try_receive() {
    if (!channel_ || !channel_->sent.load(std::memory_order_acquire)) return std::nullopt;
    std::optional<UpdateResult> message = std::move(channel_->message);
    channel_.reset();
    return message;
}

std::optional<UpdateReceiver> UpdateChecks::spawn(CheckFn check) {
    join_finished();
    auto channel = std::make_shared<detail::UpdateChannel>();
    try {
        // The thread holds the channel by shared pointer, so it may go on writing after the
        // receiver is gone or `shutdown` has detached it.
        std::thread thread([channel, check = std::move(check)] {
            try {
                channel->message = check(channel->cancel);
                channel->sent.store(true, std::memory_order_release);
            } catch (...) {
                // Ends without sending, as a check whose thread died; the editor keeps running.
            }
            // Raised after a throw as well, unlike `sent`, so `join_finished` collects failed
            // checks too and its join hardly waits.
            channel->finished.store(true, std::memory_order_release);
        });
        checks_.push_back({std::move(thread), channel});
    } catch (const std::system_error& e) {
        log::get("quorizel")->warn("Update-Prüfung konnte nicht starten: {}", e.what());
        return std::nullopt;
    }
    return UpdateReceiver(channel);
}

void UpdateChecks::join_finished() {
    std::erase_if(checks_, [](Check& c) {
        if (!c.channel->finished.load(std::memory_order_acquire)) return false;
        c.thread.join();
        return true;
    });
}

// Asks all checks to stop, then joins finished ones every 2 ms until none is left or the budget is
// spent; a budget of zero still gets one pass. False means that some threads were detached.
bool UpdateChecks::shutdown(std::chrono::milliseconds budget) {
    for (Check& c : checks_) c.channel->cancel.store(true);
    const auto deadline = std::chrono::steady_clock::now() + budget;
    while (true) {
        join_finished();
        if (checks_.empty() || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (checks_.empty()) return true;
    log::get("quorizel")->warn("{} Update-Prüfung(en) liefen beim Beenden noch", checks_.size());
    for (Check& c : checks_) c.thread.detach();
    checks_.clear();
    return false;
}

UpdateChecks::CheckFn endpoint_check(std::string endpoint) {
    return [endpoint = std::move(endpoint)](const std::atomic<bool>& cancel) -> UpdateResult {
        if (endpoint.empty()) return fail("no update server configured");
        return check_for_updates(endpoint, cancel);
    };
}

std::optional<UpdateReceiver> spawn_update_check(UpdateChecks& checks) {
    return checks.spawn(endpoint_check(std::string(kUpdateEndpoint)));
}

// An automatic check speaks up only for a newer version; a manual one also reports failure or that
// the program is up to date.
std::optional<std::string> update_message(const UpdateResult& result, bool manual, std::string_view download_page) {
    if (!result) {
        if (!manual) return std::nullopt;
        return std::string(tr("Update-Prüfung fehlgeschlagen:")) + " " + result.error().to_string();
    }
    const UpdateInfo& info = *result;
    if (!is_newer_version(info.version, kInstalledVersion)) {
        if (!manual) return std::nullopt;
        return trf("Quorizel ist aktuell (Version {}).", kInstalledVersion);
    }
    std::string text = trf("Version {} ist verfügbar (installiert: {}).", info.version, kInstalledVersion);
    if (!info.notes.empty()) text += "\n\n" + info.notes;
    text += "\n\n";
    text += info.url.empty() ? download_page : std::string_view(info.url);
    return text;
}

}  // namespace qz::editor_app
