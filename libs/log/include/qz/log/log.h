#pragma once
// Logging: one spdlog logger per target ("qz_audio", "qz_runtime::world", …), all writing to standard
// error through one shared sink. The level of each target comes from the filter in `QZ_LOG`, written
// like "warn,qz_audio=debug": a bare level sets the level of every target, "name=level" that of the
// targets whose name begins with `name` (the longest such name wins), and a bare name enables all
// levels of its targets. A target that no directive covers logs nothing. `QZ_LOG_STYLE` chooses the
// colours: "always", "never", anything else automatic.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

namespace qz::log {

using Level = spdlog::level::level_enum;

inline constexpr const char* filter_variable = "QZ_LOG";
inline constexpr const char* style_variable = "QZ_LOG_STYLE";

// A parsed level filter.
class Filter {
public:
    // Everything at `level`.
    explicit Filter(Level level = Level::warn);
    // Parses a filter text; directives that cannot be read are skipped. A text without any directive
    // leaves only errors through.
    static Filter parse(std::string_view text);

    Level level_for(std::string_view target) const;

private:
    std::vector<std::pair<std::string, Level>> directives_;  // empty name = every target
};

// Reads the level name of a filter ("error", "warn", "info", "debug", "trace", "off"; any case).
std::optional<Level> parse_level(std::string_view name);

// Sets logging up for the process: the filter from `QZ_LOG`, or `default_level` for every target when
// the variable is unset or empty; the colours from `QZ_LOG_STYLE`. Loggers made before keep working
// and take the new levels. Until it is called, every target logs warnings and errors.
void init(Level default_level);
// The same with a default filter text such as "info,qz_runtime::world=warn" in place of one level.
void init(std::string_view default_filter);

// The logger of a target, made on first use with the configured level.
std::shared_ptr<spdlog::logger> get(std::string_view target);

// Extra sinks that receive every record of every target (tests capture log texts with them).
void add_sink(spdlog::sink_ptr sink);
void remove_sink(const spdlog::sink_ptr& sink);

// Collects the texts of the records of the targets whose name begins with `prefix`, for as long as it lives
// (what tests read the log through).
class Capture {
public:
    explicit Capture(std::string prefix);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    std::vector<std::string> texts() const;

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
};

}  // namespace qz::log
