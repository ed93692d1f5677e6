// Atomic file replacement: contents, permissions, links and a write that fails halfway.

#include "qz/core/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test builds its own unique folder and the destructor removes it with everything inside,
// also when an ASSERT leaves the test early.
struct Folder {
    fs::path path;
    Folder() {
        char t[] = "/tmp/qz-atomic-XXXXXX";
        // mkdtemp replaces the six X in place, so t has to be a writable array rather than a
        // pointer to a literal.
        path = mkdtemp(t);
    }
    ~Folder() { fs::remove_all(path); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
        // directory_iterator promises no order, so the names are sorted before tests compare them
        // with a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }
};

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    // The mask drops the file type bits that st_mode also carries; without it a plain 0644 file
    // would not compare equal to 0644.
    return st.st_mode & 07777;
}

TEST(WriteFileAtomic, PermissionsComeFromTheCallerTheOldFileOrTheDefault) {
    struct Case {
        std::optional<mode_t> old_mode;  // none: no file yet
        std::optional<mode_t> requested;
        mode_t expected;
    } cases[] = {
        {std::nullopt, std::nullopt, 0644},
        {0600, std::nullopt, 0600},
        {0600, 0755, 0755},
        {std::nullopt, 0640, 0640},
    };
    for (const Case& c : cases) {
        Folder dir;
        fs::path file = dir.path / "settings.json";
        if (c.old_mode) {
            std::ofstream(file) << "old";
            // A stream creates the file with a mode filtered by the umask, so the old mode is set
            // explicitly.
            chmod(file.c_str(), *c.old_mode);
        }
        ASSERT_TRUE(qz::write_file_atomic(file, std::string_view("new contents"), c.requested));
        EXPECT_EQ(read(file), "new contents");
        EXPECT_EQ(mode_of(file), c.expected);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"settings.json"});  // no temp file left
    }
}

TEST(WriteFileAtomic, ALinkIsFollowedAndKept) {
    Folder dir;
    fs::create_directory(dir.path / "real");
    fs::path target = dir.path / "real" / "movie.qzd";
    std::ofstream(target) << "old";
    // A relative link target resolves against the link's own folder, not against the working
    // directory of the test.
    fs::create_symlink("real/movie.qzd", dir.path / "link.qzd");
    ASSERT_TRUE(qz::write_file_atomic(dir.path / "link.qzd", std::string_view("new")));
    EXPECT_TRUE(fs::is_symlink(dir.path / "link.qzd"));
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(fs::directory_iterator(dir.path / "real")->path().filename(), "movie.qzd");
}

TEST(WriteFileAtomic, AFailedWriteLeavesTheOldFileWhole) {
    Folder dir;
    fs::path file = dir.path / "project.qzd";
    std::ofstream(file) << "the old project";
    // A file size limit makes the write fail halfway; tests may run as root, so permissions cannot.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Passing the size limit raises SIGXFSZ, which kills the process by default. Ignored, it
        // lets the write return an error that the code under test has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // The first 100 of the 5000 bytes fit and the rest are refused. The limit applies to the
        // whole process, so it is set in the child and the parent keeps writing normally.
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        auto r = qz::write_file_atomic(file, std::string(5000, 'x'));
        bool names_path = !r && r.error().to_string().find("project.qzd") != std::string::npos;
        // _exit skips destructors, so the child does not remove the folder that the parent
        // inspects next. Code 7 means an error that names the file; 1 means success or an error
        // without the name.
        _exit(names_path ? 7 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(read(file), "the old project");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"project.qzd"});
}

TEST(WriteFileAtomic, FailsWithoutAFolderOrOntoAFolder) {
    Folder dir;
    EXPECT_FALSE(qz::write_file_atomic(dir.path / "missing" / "a.json", std::string_view("x")));
    fs::create_directory(dir.path / "taken");
    auto r = qz::write_file_atomic(dir.path / "taken", std::string_view("x"));
    EXPECT_FALSE(r);
    EXPECT_TRUE(fs::is_directory(dir.path / "taken"));
    // The single name also shows that the first call did not create the missing parent folder.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"taken"});
}

}  // namespace
