// The process-wide logging set-up: the target filter, the shared sink and the loggers made so far.

#include "qz/log/log.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace qz::log {
namespace {

std::string_view trim(std::string_view s) {
    const char* spaces = " \t\r\n";
    auto first = s.find_first_not_of(spaces);
    // Text of nothing but spaces must leave here, since substr throws when it starts at npos.
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(spaces) - first + 1);
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads as many characters of b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// The level names as the records show them.
class LevelFlag final : public spdlog::custom_flag_formatter {
public:
    // The names are padded to five characters so that the columns line up. Levels without a case
    // of their own, such as critical, show as ERROR.
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        std::string_view name;
        switch (msg.level) {
        case Level::trace: name = "TRACE"; break;
        case Level::debug: name = "DEBUG"; break;
        case Level::info: name = "INFO "; break;
        case Level::warn: name = "WARN "; break;
        default: name = "ERROR"; break;
        }
        dest.append(name.data(), name.data() + name.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

spdlog::color_mode style_from_env() {
    const char* style = std::getenv(style_variable);
    // A string_view must not be made from a null pointer, which getenv returns for an unset
    // variable.
    std::string_view s = style ? style : "";
    if (s == "always") return spdlog::color_mode::always;
    if (s == "never") return spdlog::color_mode::never;
    return spdlog::color_mode::automatic;
}

// The mutex guards the filter and the logger map, and each logger in the map carries the level the
// current filter gives its name. The console is held apart from the shared sink so that its
// colours can be changed later.
struct Registry {
    std::mutex mutex;
    Filter filter{Level::warn};
    std::shared_ptr<spdlog::sinks::dist_sink_mt> sink = std::make_shared<spdlog::sinks::dist_sink_mt>();
    std::shared_ptr<spdlog::sinks::stderr_color_sink_mt> console;
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;

    Registry() {
        console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(spdlog::color_mode::automatic);
        auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
        // The flag is added before the pattern is set, as the pattern is compiled at that moment;
        // it replaces spdlog's own %L. The literal Z is right only because the formatter uses UTC.
        formatter->add_flag<LevelFlag>('L').set_pattern("[%Y-%m-%dT%H:%M:%SZ %^%L%$ %n] %v");
        // Set on the console alone, so sinks added later keep their own format.
        console->set_formatter(std::move(formatter));
        sink->add_sink(console);
    }
};

Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: records may be written during static destruction
    return *r;
}

}  // namespace

Filter::Filter(Level level) : directives_{{std::string{}, level}} {}

// A bare word missing from this table, such as "warning", is taken by Filter::parse as a target
// name.
std::optional<Level> parse_level(std::string_view name) {
    static constexpr std::pair<std::string_view, Level> names[] = {
        {"error", Level::err}, {"warn", Level::warn},   {"info", Level::info},
        {"debug", Level::debug}, {"trace", Level::trace}, {"off", Level::off},
    };
    for (auto [text, level] : names)
        if (equals_ascii_nocase(name, text)) return level;
    return std::nullopt;
}

Filter Filter::parse(std::string_view text) {
    Filter f;
    // The default directive has to go, or "qz_runtime=info" would leave other targets at warn
    // instead of off.
    f.directives_.clear();
    // Names stay unique, so two directives that match a target never have the same length in
    // level_for. "info,warn" leaves one directive with an empty name, at warn.
    auto set = [&](std::string name, Level level) {
        // A later directive for the same name replaces the earlier one.
        auto it = std::find_if(f.directives_.begin(), f.directives_.end(), [&](auto& d) { return d.first == name; });
        if (it != f.directives_.end()) it->second = level;
        else f.directives_.emplace_back(std::move(name), level);
    };
    while (!text.empty()) {
        auto comma = text.find(',');
        std::string_view part = trim(text.substr(0, comma));
        // Without a further comma the rest becomes empty, which ends the loop.
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        if (part.empty()) continue;
        auto eq = part.find('=');
        if (eq == std::string_view::npos) {
            if (auto level = parse_level(part)) set({}, *level);
            else set(std::string(part), Level::trace);
            continue;
        }
        std::string_view name = trim(part.substr(0, eq));
        auto level = parse_level(trim(part.substr(eq + 1)));
        if (name.empty() || !level) continue;
        set(std::string(name), *level);
    }
    // Reached for an empty text or one like "=debug"; without it every target would be off.
    if (f.directives_.empty()) f.directives_.emplace_back(std::string{}, Level::err);
    return f;
}

// The match is on plain leading characters, so "qz_audio" would also cover "qz_audio2". An empty
// name matches everything but loses to any longer match, whatever the order of the directives.
Level Filter::level_for(std::string_view target) const {
    const std::pair<std::string, Level>* best = nullptr;
    for (const auto& d : directives_)
        if (target.starts_with(d.first) && (!best || d.first.size() > best->first.size())) best = &d;
    return best ? best->second : Level::off;
}

namespace {

// The lock spans the whole change, so get cannot make a logger from the old filter and have it
// missed by the loop. The new filter must be stored before the loop reads it.
void install(Filter filter) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.filter = std::move(filter);
    r.console->set_color_mode(style_from_env());
    for (auto& [name, logger] : r.loggers) logger->set_level(r.filter.level_for(name));
}

}  // namespace

void init(Level default_level) {
    const char* text = std::getenv(filter_variable);
    // A filter in the variable replaces the default entirely; the two are not merged.
    install(text && *text ? Filter::parse(text) : Filter(default_level));
}

void init(std::string_view default_filter) {
    const char* text = std::getenv(filter_variable);
    // The default text goes through the same parser, so one with nothing readable lets only errors
    // through.
    install(Filter::parse(text && *text ? std::string_view(text) : default_filter));
}

// Search and insertion happen under one lock, so two threads asking for the same new target get
// the same logger. The loggers are not registered with spdlog, so spdlog::get does not find them.
std::shared_ptr<spdlog::logger> get(std::string_view target) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.loggers.find(target);
    if (it != r.loggers.end()) return it->second;
    auto logger = std::make_shared<spdlog::logger>(std::string(target), r.sink);
    logger->set_level(r.filter.level_for(target));
    r.loggers.emplace(std::string(target), logger);
    return logger;
}

// The registry's mutex is not needed, since dist_sink_mt locks its own list of sinks.
void add_sink(spdlog::sink_ptr sink) { registry().sink->add_sink(std::move(sink)); }

void remove_sink(const spdlog::sink_ptr& sink) { registry().sink->remove_sink(sink); }

class Capture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit Sink(std::string prefix) : prefix_(std::move(prefix)) {}
    std::vector<std::string> texts() {
        // base_sink holds this same mutex while it calls sink_it_, so the copy cannot meet a
        // half-made append. The mutex is not recursive: sink_it_ must not call texts.
        std::lock_guard lock(mutex_);
        return texts_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        // The bare message is stored, without time or level. An empty prefix collects every
        // target.
        if (std::string_view(msg.logger_name.data(), msg.logger_name.size()).starts_with(prefix_))
            texts_.emplace_back(msg.payload.begin(), msg.payload.end());
    }
    void flush_() override {}

private:
    std::string prefix_;
    std::vector<std::string> texts_;
};

Capture::Capture(std::string prefix) : sink_(std::make_shared<Sink>(std::move(prefix))) { add_sink(sink_); }
// The shared sink holds a reference too, so without this the records would go on being collected
// after the Capture is gone.
Capture::~Capture() { remove_sink(sink_); }
std::vector<std::string> Capture::texts() const { return sink_->texts(); }

}  // namespace qz::log
