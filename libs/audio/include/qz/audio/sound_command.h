#pragma once
// The commands a running movie queues for its host's audio engine. Volumes are linear factors
// (1 = as recorded, 0 = silent).

#include <cstdint>
#include <variant>

namespace qz::audio {

struct SoundCommand {
    // Starts a sound asset under a sound id; `plays` 0 loops until stopped.
    struct Play {
        std::uint64_t id = 0;
        std::uint64_t asset = 0;
        float volume = 1;
        std::uint32_t plays = 1;
        bool operator==(const Play&) const = default;
    };
    struct Stop {
        std::uint64_t id = 0;
        bool operator==(const Stop&) const = default;
    };
    struct StopAll {
        bool operator==(const StopAll&) const = default;
    };
    // The volume of the whole output.
    struct SetVolume {
        float volume = 1;
        bool operator==(const SetVolume&) const = default;
    };

    std::variant<Play, Stop, StopAll, SetVolume> value;

    SoundCommand(Play p) : value(p) {}
    SoundCommand(Stop s) : value(s) {}
    SoundCommand(StopAll s) : value(s) {}
    SoundCommand(SetVolume s) : value(s) {}
    bool operator==(const SoundCommand&) const = default;
};

}  // namespace qz::audio
