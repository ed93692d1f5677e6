/*
 * Checks how filter texts become levels, how the environment configures the loggers and what
 * reaches the sinks. The filter cases work on Filter alone, while the other tests go through the
 * process-wide registry, where levels, colours and loggers outlive a single test. Those that
 * depend on a setting therefore set or clear the variable first and then call init, since a change
 * to the environment has no effect until init reads it. They clear the variables again at the end
 * so that later tests start from the defaults.
 */
#include "qz/log/log.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

namespace {

using qz::log::Filter;
using qz::log::Level;

// Stores target and text as copies, because the views in a log_msg are valid only during the call.
// The records are read without a lock, which works here because the test logs from one thread and
// has removed the sink by then.
class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::pair<std::string, std::string>> records;  // (target, text)
protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        records.emplace_back(std::string(msg.logger_name.begin(), msg.logger_name.end()),
                             std::string(msg.payload.begin(), msg.payload.end()));
    }
    void flush_() override {}
};

struct FilterCase {
    const char* text;
    const char* target;
    Level expected;
};

TEST(LogFilter, ReadsLevelsPerTarget) {
    const FilterCase cases[] = {
        {"warn", "qz_audio", Level::warn},
        {"DEBUG", "qzplayer", Level::debug},
        {"warn,qz_audio=debug", "qz_audio", Level::debug},
        {"warn,qz_audio=debug", "qz_runtime::world", Level::warn},
        {"qz_runtime=info", "qz_runtime::storage", Level::info},      // a name covers the targets it begins
        {"qz_runtime=info", "qz_audio", Level::off},                  // no directive: nothing
        {"info,qz_runtime=error,qz_runtime::world=trace", "qz_runtime::world", Level::trace},  // longest wins
        {"info,qz_runtime=error,qz_runtime::world=trace", "qz_runtime::storage", Level::err},
        {"qz_audio", "qz_audio", Level::trace},                      // a bare name enables everything
        {"qz_audio=off,info", "qz_audio", Level::off},
        {"info,warn", "qz_audio", Level::warn},                      // the later directive wins
        {" info , qz_audio = trace ", "qz_audio", Level::trace},
        {"qz_audio=loud,info", "qz_audio", Level::info},             // unreadable directives are skipped
        {"=debug", "qz_audio", Level::err},                          // nothing readable: errors only
        {"", "qz_audio", Level::err},
    };
    // The input is added to the message, as all cases share this one line.
    for (const auto& c : cases)
        EXPECT_EQ(Filter::parse(c.text).level_for(c.target), c.expected) << c.text << " / " << c.target;
}

TEST(LogInit, TakesTheFilterFromTheEnvironment) {
    auto early = qz::log::get("qz_runtime::world");
    // Holds only while nothing in the process has called init, so this test has to run before the
    // others that do.
    EXPECT_EQ(early->level(), Level::warn);  // before init: warnings and errors

    ::setenv("QZ_LOG", "error,qz_audio=debug", 1);
    qz::log::init(Level::info);
    EXPECT_EQ(qz::log::get("qz_audio")->level(), Level::debug);
    // The same logger object is changed in place, so code that keeps its pointer sees the new
    // level without asking again.
    EXPECT_EQ(early->level(), Level::err);  // made before init, configured by it
    EXPECT_EQ(qz::log::get("qzplayer")->level(), Level::err);

    ::unsetenv("QZ_LOG");
    qz::log::init(Level::info);
    EXPECT_EQ(qz::log::get("qz_audio")->level(), Level::info);
    ::setenv("QZ_LOG", "", 1);  // empty counts as unset
    qz::log::init(Level::warn);
    EXPECT_EQ(qz::log::get("qz_audio")->level(), Level::warn);
    ::unsetenv("QZ_LOG");
}

TEST(LogInit, ADefaultFilterTextAppliesWhenTheVariableIsUnset) {
    ::unsetenv("QZ_LOG");
    qz::log::init("info,qz_runtime::world=warn");
    EXPECT_EQ(qz::log::get("qzplayer")->level(), Level::info);
    EXPECT_EQ(qz::log::get("qz_runtime::world")->level(), Level::warn);
    ::setenv("QZ_LOG", "debug", 1);
    qz::log::init("info,qz_runtime::world=warn");
    // The variable replaces the whole default text: the longer name qz_runtime::world=warn would
    // otherwise win over the bare debug.
    EXPECT_EQ(qz::log::get("qz_runtime::world")->level(), Level::debug);
    ::unsetenv("QZ_LOG");
}

TEST(LogInit, OneLoggerPerTarget) {
    // The pointers themselves are compared, so the second call must return the stored logger and
    // not an equal new one.
    EXPECT_EQ(qz::log::get("qz_audio"), qz::log::get("qz_audio"));
    EXPECT_NE(qz::log::get("qz_audio"), qz::log::get("qz_runtime::storage"));
    EXPECT_EQ(qz::log::get("qz_runtime::storage")->name(), "qz_runtime::storage");
}

TEST(LogSink, ReceivesRecordsThatPassTheFilter) {
    ::setenv("QZ_LOG", "warn,qz_runtime::world=info", 1);
    ::setenv("QZ_LOG_STYLE", "never", 1);
    qz::log::init(Level::warn);
    auto sink = std::make_shared<CaptureSink>();
    qz::log::add_sink(sink);
    qz::log::get("qz_runtime::world")->info("[trace] {}", "hallo");
    // Dropped by the logger's own level, warn for this target, before any sink sees it; the info
    // record above passes because its target is set to info.
    qz::log::get("qz_audio")->info("nicht gezeigt");
    qz::log::get("qz_audio")->warn("Kein Audiogerät: {}", "kaputt");
    qz::log::remove_sink(sink);
    // Would appear as a third record if the removal had no effect.
    qz::log::get("qz_audio")->warn("nach dem Entfernen");
    ::unsetenv("QZ_LOG");
    ::unsetenv("QZ_LOG_STYLE");

    std::vector<std::pair<std::string, std::string>> expected = {
        {"qz_runtime::world", "[trace] hallo"},
        {"qz_audio", "Kein Audiogerät: kaputt"},
    };
    EXPECT_EQ(sink->records, expected);
}

}  // namespace

namespace {

// Both styles are forced, so the result does not depend on whether standard error is a terminal.
// The style is read in init, hence the new call for each run.
TEST(LogStyle, ColoursFollowTheStyleVariable) {
    auto records_with_style = [](const char* style) {
        ::setenv("QZ_LOG_STYLE", style, 1);
        qz::log::init(Level::warn);
        testing::internal::CaptureStderr();
        qz::log::get("qz_audio")->warn("Achtung");
        return testing::internal::GetCapturedStderr();
    };
    std::string always = records_with_style("always");
    std::string never = records_with_style("never");
    ::unsetenv("QZ_LOG_STYLE");
    // "\x1b[" begins an ANSI colour sequence.
    EXPECT_NE(always.find("\x1b["), std::string::npos) << always;
    EXPECT_EQ(never.find("\x1b["), std::string::npos) << never;
    // The two spaces after WARN are the padding of the level name and the space in the pattern.
    EXPECT_NE(never.find(" WARN  qz_audio] Achtung"), std::string::npos) << never;
}

}  // namespace
