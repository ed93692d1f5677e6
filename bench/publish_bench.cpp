// Publishing a standalone program from a 30 MB player and a document whose project is 10 MB (one sound of
// incompressible bytes): the whole step as the File menu runs it (player read, project written, payload
// appended, file written and flushed to disk), and its parts. Best of several runs; the machine is shared,
// so the parts' shares of the whole matter more than absolute times.

#include <qz/core/project_file.h>
#include <qz/editor_app/publish.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

qz::Bytes random_bytes(std::size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    qz::Bytes b(n);
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        std::uint64_t v = rng();
        std::memcpy(&b[i], &v, 8);
    }
    return b;
}

}  // namespace

int main() {
    char folder_template[] = "/tmp/qz-publish-bench-XXXXXX";
    fs::path folder = ::mkdtemp(folder_template);
    {
        // A player of 30 MB that already carries a project, as a republished program would.
        qz::Bytes player = qz::append_project(random_bytes(30'000'000, 1), random_bytes(1000, 2));
        std::ofstream(folder / qz::editor_app::kPlayerProgram, std::ios::binary)
            .write(reinterpret_cast<const char*>(player.data()), std::streamsize(player.size()));
    }
    qz::Document d = qz::Document::make(550, 400, 24);
    qz::Asset sound;
    sound.id = d.next_id++;
    sound.name = "music.mp3";
    sound.kind = qz::AssetKind::Sound{"mp3", qz::make_bytes(random_bytes(10'000'000, 3))};
    d.assets.push_back(sound);

    constexpr int runs = 5;
    double whole = 1e9, read = 1e9, project = 1e9, append = 1e9, write = 1e9;
    std::size_t size = 0, project_size = 0;
    for (int run = 0; run < runs; ++run) {
        auto t = Clock::now();
        auto file = qz::editor_app::build_standalone(d, "Film.qzd", folder);
        if (!file) fmt::print("publishing failed: {}\n", file.error()), std::exit(1);
        auto written = qz::editor_app::write_standalone(folder / "Film", file->bytes);
        if (written.error_text) fmt::print("publishing failed: {}\n", *written.error_text), std::exit(1);
        whole = std::min(whole, seconds_since(t));
        size = file->bytes.size();

        t = Clock::now();
        auto player = qz::editor_app::read_player_beside(folder);
        read = std::min(read, seconds_since(t));
        t = Clock::now();
        auto bytes = qz::save_project(d);
        project = std::min(project, seconds_since(t));
        project_size = bytes->size();
        t = Clock::now();
        auto out = qz::append_project(*player, *bytes);
        append = std::min(append, seconds_since(t));
        t = Clock::now();
        (void)qz::editor_app::write_standalone(folder / "Film", out);
        write = std::min(write, seconds_since(t));
    }
    fs::remove_all(folder);

    fmt::print("publishing a {:.1f} MB player with a {:.1f} MB project into a {:.1f} MB program, "
               "best of {}:\n", 30.0, project_size / 1e6, size / 1e6, runs);
    fmt::print("  whole step              {:7.1f} ms  (budget 1000 ms)\n", whole * 1e3);
    fmt::print("    reading the player    {:7.1f} ms\n", read * 1e3);
    fmt::print("    writing the project   {:7.1f} ms\n", project * 1e3);
    fmt::print("    appending             {:7.1f} ms\n", append * 1e3);
    fmt::print("    writing and flushing  {:7.1f} ms\n", write * 1e3);
    return whole < 1.0 ? 0 : 1;
}
