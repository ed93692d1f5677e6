// The HTML5 package: folder order, entries, their dates and permissions, the page and its title.

#include <qz/exporter/html5.h>

#include <temp_dir.h>

#include <qz/core/zip_archive.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

namespace qz::exporter {
namespace {

// Checks the web player package from finding the player folder to reading back the finished zip.
// The page helpers run on plain strings; the package tests write a small player folder into a
// temporary directory, hand its path to build_html5_package and open the returned bytes in memory.
// No state passes between tests, but inside one the order of the file writes matters, because
// later expectations build on what earlier lines created or removed.
TEST(Html5Page, BuiltInPageEscapingAndTitleReplacement) {
    EXPECT_EQ(default_player_page("egal"),
              "<!DOCTYPE html>\n"
              "<html lang=\"de\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, "
              "initial-scale=1\"><title>Quorizel</title>\n"
              "<style>html,body{margin:0;height:100%;overflow:hidden;background:#000}canvas{position:absolute;inset:0;"
              "width:100%;height:100%;outline:none}</style></head>\n"
              "<body><canvas id=\"quorizel_canvas\"></canvas>\n"
              "<script type=\"module\">import init from './qzplayer.js'; init();</script></body></html>\n");
    // The quotes stay as they are, which is enough for text inside a title element but would not
    // be for a quoted attribute value.
    EXPECT_EQ(html_escape("Tom & Jerry <b> \"q\""), "Tom &amp; Jerry &lt;b&gt; \"q\"");
    EXPECT_EQ(replace_page_title("a<title>Quorizel</title>b<title>Quorizel</title>", "<title>X</title>"),
              "a<title>X</title>b<title>X</title>");
    // Only a title with exactly the built-in text is replaced, so a page that brings its own title
    // keeps it.
    EXPECT_EQ(replace_page_title("<title>Mine</title>", "<title>X</title>"), "<title>Mine</title>");
}

TEST(Html5Folder, CandidatesInOrderAndOnlyWithTheWasm) {
    qz::test::TempDir dir;
    auto own = dir.path / "bin";
    std::filesystem::create_directories(own);
    EXPECT_FALSE(find_web_player(own));
    dir.write("Resources/web-player/qzplayer_bg.wasm", "w");
    dir.write("bin/web-player/qzplayer.js", "j");  // no wasm: passed over
    // Paths compare element by element without being normalised, so the expected value has to keep
    // the ".." step.
    EXPECT_EQ(find_web_player(own), own / "../Resources/web-player");
    dir.write("bin/web-player/qzplayer_bg.wasm", "w");
    // Both folders now hold the wasm, so this shows that the one beside the program wins over
    // Resources.
    EXPECT_EQ(find_web_player(own), own / "web-player");
    EXPECT_FALSE(find_web_player(""));
}

TEST(Html5Package, FourEntriesInOrderDeflatedOn1980WithoutPermissions) {
    qz::test::TempDir dir;
    dir.write("wp/qzplayer.js", "js");
    dir.write("wp/qzplayer_bg.wasm", "wasm");
    std::vector<std::uint8_t> project{1, 2, 3};
    auto zip_bytes = build_html5_package(dir.path / "wp", project, "Tom & <Jerry>");
    ASSERT_TRUE(zip_bytes) << zip_bytes.error().to_string();
    auto reader = ZipReader::open(*zip_bytes);
    ASSERT_TRUE(reader);
    std::vector<std::string_view> names = reader->names();
    // The vectors compare position by position, so a change in the order of the entries fails here
    // too.
    EXPECT_EQ(names, (std::vector<std::string_view>{"qzplayer.js", "qzplayer_bg.wasm", "index.html", "movie.qzd"}));
    EXPECT_EQ(*reader->read_text("qzplayer.js"), "js");
    EXPECT_EQ(*reader->read("movie.qzd"), project);
    std::string page = *reader->read_text("index.html");
    EXPECT_NE(page.find("<title>Tom &amp; &lt;Jerry&gt;</title>"), std::string::npos);
    EXPECT_EQ(page.find("<title>Quorizel</title>"), std::string::npos);

    zip_error_t err;
    // The raw entry metadata is read through libzip. The 0 leaves the buffer owned by zip_bytes,
    // which must therefore outlive the archive.
    zip_source_t* src = zip_source_buffer_create(zip_bytes->data(), zip_bytes->size(), 0, &err);
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
    ASSERT_NE(za, nullptr);
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
        // libzip turns the stored date into a time_t as local time, so localtime_r gives back the
        // stored day in whatever zone the test runs. Years count from 1900 and months from 0: 80,
        // 0, 1 is 1 January 1980, the earliest date a zip entry can hold.
        struct tm tm {};
        localtime_r(&st.mtime, &tm);
        EXPECT_EQ(tm.tm_year, 80);
        EXPECT_EQ(tm.tm_mon, 0);
        EXPECT_EQ(tm.tm_mday, 1);
        zip_uint8_t opsys = 0;
        // Starts at 1 so that a call that leaves it untouched cannot pass for a stored 0.
        zip_uint32_t attributes = 1;
        zip_file_get_external_attributes(za, zip_uint64_t(i), 0, &opsys, &attributes);
        EXPECT_EQ(attributes, 0u);
    }
    zip_close(za);
}

TEST(Html5Package, OwnPagesAndWhatIsMissingOrNotAFile) {
    qz::test::TempDir dir;
    dir.write("wp/qzplayer_bg.wasm", "wasm");
    auto missing = build_html5_package(dir.path / "wp", {}, "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "qzplayer.js fehlt im Web-Player");
    EXPECT_FALSE(missing.error().cause.empty());

    // The name now exists, so a mere existence check would let it through; it has to count as
    // missing all the same.
    std::filesystem::create_directories(dir.path / "wp/qzplayer.js");  // a folder
    EXPECT_EQ(build_html5_package(dir.path / "wp", {}, "x").error().message, "qzplayer.js fehlt im Web-Player");
    std::filesystem::remove(dir.path / "wp/qzplayer.js");
    ASSERT_EQ(mkfifo((dir.path / "wp/qzplayer.js").c_str(), 0600), 0);  // would block a plain read
    EXPECT_EQ(build_html5_package(dir.path / "wp", {}, "x").error().message, "qzplayer.js fehlt im Web-Player");
    std::filesystem::remove(dir.path / "wp/qzplayer.js");
    dir.write("wp/qzplayer.js", "js");

    // An index.html in the player folder takes the place of the built-in page, and both of its
    // built-in titles are replaced.
    dir.write("wp/index.html", "<p>Mine</p><title>Quorizel</title><title>Quorizel</title>");
    auto own = build_html5_package(dir.path / "wp", {}, "Film");
    ASSERT_TRUE(own);
    EXPECT_EQ(*ZipReader::open(*own)->read_text("index.html"), "<p>Mine</p><title>Film</title><title>Film</title>");

    // The byte FF never occurs in valid UTF-8. Such a page does not fail the export; the built-in
    // page is packed instead.
    dir.write("wp/index.html", "bad \xff utf-8");
    auto fallback = build_html5_package(dir.path / "wp", {}, "Film");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(*ZipReader::open(*fallback)->read_text("index.html"),
              replace_page_title(default_player_page(), "<title>Film</title>"));
}

}  // namespace
}  // namespace qz::exporter
