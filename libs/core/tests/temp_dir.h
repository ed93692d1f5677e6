#pragma once
// A temporary folder for one test, removed with everything in it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <cstdint>
#include <vector>

namespace qz::test {

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char t[] = "/tmp/qz-test-XXXXXX";
        path = mkdtemp(t);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    // Writes a file (its folders made as needed); `executable` makes it a program.
    std::filesystem::path write(const std::string& name, std::string_view text, bool executable = false) const {
        std::filesystem::path p = path / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        if (executable) std::filesystem::permissions(p, std::filesystem::perms::owner_all);
        return p;
    }
    std::filesystem::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::filesystem::path p = path / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 std::streamsize(bytes.size()));
        return p;
    }
};

}  // namespace qz::test
