// Reading regular files only, and the names of paths.

#include <qz/core/files.h>

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qz;
namespace fs = std::filesystem;

namespace {

using qz::test::TempDir;

TEST(Files, OnlyRegularFilesAreRead) {
    TempDir dir;
    fs::path file = dir.write("movie.qzd", "{}");
    EXPECT_EQ(read_regular_file(file), (qz::Bytes{'{', '}'}));
    // Opening a fifo for reading normally blocks until a writer appears, so a plain open would
    // hang this test.
    fs::path fifo = dir.path / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(read_regular_file(fifo));  // and does not wait for a writer
    EXPECT_FALSE(read_regular_file(dir.path));
    EXPECT_FALSE(read_regular_file("/dev/zero"));
    EXPECT_FALSE(read_regular_file(dir.path / "missing"));

    auto f = RegularFile::open(file);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->read_at(1, 2));  // past the end
    // The offset plus 2 wraps around to 1 in 64 bits, which a bounds check on the sum would accept
    // for this two-byte file.
    EXPECT_FALSE(f->read_at(~0ull, 2));
    EXPECT_EQ(f->read_at(1, 1), (qz::Bytes{'}'}));
}

TEST(Files, NamesAreTheLastComponentInUtf8) {
    // A trailing slash or "." still names the directory, while ".." and the root have no name.
    // Each invalid byte turns into one U+FFFD.
    std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/tmp/a/movie.qzd", "movie.qzd"}, {"movie.qzd", "movie.qzd"}, {"/tmp/dir/", "dir"},
        {"/tmp/dir/.", "dir"},             {"/tmp/..", std::nullopt},   {"/", std::nullopt},
        {"", std::nullopt},                {"/tmp/\xff\xfe.qzd", "\xEF\xBF\xBD\xEF\xBF\xBD.qzd"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(file_name_of(path), name) << path;
}

}  // namespace
