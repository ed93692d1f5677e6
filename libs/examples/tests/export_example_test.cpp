// The "--export-example" switch: when it applies, what it writes, and how it fails.

#include <qz/core/project_file.h>
#include <qz/examples/examples.h>
#include <qz/examples/export_example.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace qz::examples {
namespace {

namespace fs = std::filesystem;

// Calls the switch's entry point in-process with hand-made argument lists and checks the returned
// status, the text in an error stream and the files on disk. Each test works in a folder made
// before it and removed after it, so listing that folder shows what the call left there. An empty
// status means the arguments were not meant for the switch, 0 that a project was written,
// EXIT_FAILURE that the stream holds the cause. Written files go back through the project loader
// and are compared with a freshly built document, not byte by byte.
struct ExportExample : ::testing::Test {
    fs::path dir;
    std::ostringstream err;

    void SetUp() override {
        // Process id and test name keep tests that run at the same time in separate folders.
        dir = fs::temp_directory_path() / ("qz_export_example_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::optional<int> run(std::vector<std::string> args) { return run_export_example(args, err); }

    // A failed load is recorded without ending the test and yields an empty document, so the
    // caller's comparison still has a value to work on.
    static Document load(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        auto doc = load_project(bytes);
        EXPECT_TRUE(doc) << file << ": " << (doc ? "" : doc.error().to_string());
        return doc ? std::move(*doc) : Document{};
    }
    // Lists folders as well as files, at any depth and in no set order; with more than one entry,
    // sort before comparing.
    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(e.path());
        return out;
    }
};

TEST_F(ExportExample, OtherCommandLinesAreLeftToTheEditor) {
    // The switch counts only as the second argument and spelled exactly: the joined "=" form,
    // other capitals and a later position all give no status.
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"quorizel"},
        {"quorizel", "Film.qzd"},
        {"quorizel", "--export-example=x.qzd"},
        {"quorizel", "--Export-Example"},
        {"quorizel", "Film.qzd", "--export-example"},
    };
    for (const auto& line : lines) EXPECT_EQ(run(line), std::nullopt) << ::testing::PrintToString(line);
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(err.str().empty());
}

TEST_F(ExportExample, WritesTheChosenExampleReadableAsAProject) {
    const struct {
        const char* id;
        Document (*build)();
    } cases[] = {
        {"willkommen", build_welcome_example},
        {"wurst", build_golf_example},
        {"gibt-es-nicht", build_welcome_example},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const fs::path target = dir / (std::string(c.id) + ".qzd");
        // An unknown id falls back to the welcome movie, and arguments after the id are ignored.
        EXPECT_EQ(run({"quorizel", "--export-example", target.string(), c.id, "weiter", "ignoriert"}), 0);
        EXPECT_EQ(load(target), c.build());
    }
    EXPECT_TRUE(err.str().empty()) << err.str();
}

TEST_F(ExportExample, ReplacesAnExistingFile) {
    const fs::path target = dir / "Film.qzd";
    // The comparison below holds only if these bytes are gone, not kept or added to.
    std::ofstream(target) << std::string(100000, 'x');
    EXPECT_EQ(run({"quorizel", "--export-example", target.string(), "wurst"}), 0);
    EXPECT_EQ(load(target), build_golf_example());
}

TEST_F(ExportExample, DefaultsToTheWelcomeMovieInTheWorkingFolder) {
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    auto status = run({"quorizel", "--export-example"});
    // The working folder belongs to the whole process, so it is put back before anything is
    // checked and before the test's folder is removed.
    fs::current_path(before);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(files(), std::vector<fs::path>{dir / "Willkommen.qzd"});
    EXPECT_EQ(load(dir / "Willkommen.qzd"), build_welcome_example());

    fs::current_path(dir);
    status = run({"quorizel", "--export-example", "Golf.qzd", "wurst"});
    fs::current_path(before);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(load(dir / "Golf.qzd"), build_golf_example());
}

TEST_F(ExportExample, UnwritableTargetsFailWithTheCause) {
    // A plain file and an empty folder, used below as a target's parent and as the target itself.
    std::ofstream(dir / "datei") << "x";
    fs::create_directories(dir / "ordner");
    const struct {
        std::string target;
        const char* cause;
    } cases[] = {
        {"", "No such file or directory"},
        {(dir / "ordner").string(), "Is a directory"},
        {(dir / "fehlt" / "Film.qzd").string(), "No such file or directory"},
        {(dir / "datei" / "Film.qzd").string(), "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // The cases share one stream; without emptying it, the exact comparison would also see the
        // earlier messages.
        err.str("");
        EXPECT_EQ(run({"quorizel", "--export-example", c.target}), EXIT_FAILURE);
        EXPECT_EQ(err.str(), std::string("write example: ") + c.cause + "\n");
    }
    // Nothing else was written.
    std::vector<fs::path> left = files();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<fs::path>{dir / "datei", dir / "ordner"}));
    EXPECT_TRUE(fs::is_empty(dir / "ordner"));
}

}  // namespace
}  // namespace qz::examples
