// The ffmpeg driver against fake programs (arguments, input, early exits, floods, hangs) and one real
// encode with Debian's ffmpeg checked by ffprobe.

#include "export_test_util.h"

#include <qz/exporter/video.h>

#include <temp_dir.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qz::exporter {
namespace {

using namespace std::chrono_literals;

// Runs export_video against small shell scripts that stand in for ffmpeg, and once against the
// real program. The scripts record what they are given, quit early, fail, flood standard error or
// hang, so each way a child process can end is brought about on purpose. The pure helpers for
// arguments, failure text and lookup are checked on their own. The real encode is judged from
// outside, by probing the file and decoding its first frame.
std::string read_text(const std::filesystem::path& p) {
    std::stringstream s;
    s << std::ifstream(p, std::ios::binary).rdbuf();
    return s.str();
}

// Only the end of the range is set, so it begins at the default first frame; the tests expect
// three frames from it.
FrameSettings three_frames() {
    FrameSettings s;
    s.last_frame = 3;
    s.run_scripts = false;
    return s;
}

TEST(FfmpegArgs, TheFixedListWithSizeRateAndAbsoluteOutput) {
    // The file name begins with a dash, but the absolute path begins with a slash, so ffmpeg
    // cannot take it for an option.
    auto args = ffmpeg_args({275, 200}, 29.97, "/tmp/-film.mp4");
    EXPECT_EQ(args, (std::vector<std::string>{"-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", "275x200", "-r", "29.97", "-i",
                                              "-", "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-pix_fmt",
                                              "yuv420p", "-crf", "18", "-movflags", "+faststart", "/tmp/-film.mp4"}));
    // Index 8 is the value after "-r". A rate of 0 or not-a-number becomes 1 in the next two
    // checks.
    EXPECT_EQ(ffmpeg_args({1, 1}, 24, "/x.mp4")[8], "24");
    EXPECT_EQ(ffmpeg_args({1, 1}, 0, "/x.mp4")[8], "1");
    EXPECT_EQ(ffmpeg_args({1, 1}, std::nan(""), "/x.mp4")[8], "1");
    EXPECT_TRUE(std::filesystem::path(ffmpeg_args({1, 1}, 24, "-rel.mp4").back()).is_absolute());
}

TEST(FfmpegFailure, LastThreeLinesLastFirst) {
    // The line break at the end does not count as an empty last line, so d comes first and a, the
    // fourth from the end, is dropped.
    EXPECT_EQ(ffmpeg_failure_text("a\nb\nc\nd\n"), "ffmpeg: d | c | b");
    EXPECT_EQ(ffmpeg_failure_text("a\r\nb"), "ffmpeg: b | a");
    EXPECT_EQ(ffmpeg_failure_text("bad \xff"), "ffmpeg: bad \xef\xbf\xbd");
    EXPECT_EQ(ffmpeg_failure_text(""), "ffmpeg: ");
}

TEST(FfmpegLookup, BesideTheEditorFirstThenPath) {
    qz::test::TempDir dir;
    auto beside = dir.write("bin/ffmpeg", "#!/bin/sh\n", true);
    auto on_path = dir.write("path/ffmpeg", "#!/bin/sh\n", true);
    std::string path_list = "relative:" + (dir.path / "path").string();
    // Both folders hold an ffmpeg here, so the result shows which is searched first.
    EXPECT_EQ(find_ffmpeg(dir.path / "bin", path_list), beside);
    EXPECT_EQ(find_ffmpeg(dir.path / "other", path_list), on_path);
    EXPECT_EQ(find_ffmpeg("", path_list), on_path);
    std::filesystem::create_directories(dir.path / "dir/ffmpeg");  // a folder is no program
    // The folder named ffmpeg is passed over, and the relative entry of the path list gives
    // nothing either.
    EXPECT_FALSE(find_ffmpeg(dir.path / "dir", "relative"));
}

TEST(FfmpegFake, GetsTheArgumentsAndEveryByteOfEveryFrame) {
    qz::test::TempDir dir;
    // The script writes its arguments, one a line, and its whole standard input into files beside
    // itself.
    auto fake = dir.write("ffmpeg", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/args\"\n"
                                    "cat > \"$(dirname \"$0\")/input\"\n", true);
    Document d = test::striped_movie(3);
    auto r = export_video(d, three_frames(), {fake, dir.path / "out.mp4", 10s});
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(*r, 3u);
    std::string expected_args;
    for (const auto& a : ffmpeg_args({40, 30}, 24, dir.path / "out.mp4")) expected_args += a + "\n";
    EXPECT_EQ(read_text(dir.path / "args"), expected_args);
    // The same frames are rendered again without a child process, and the piped bytes must equal
    // them: 3 × 40 × 30 × 4 = 14400.
    std::string want;
    ASSERT_TRUE(render_frame_range(d, three_frames(), [&](std::span<const std::uint8_t> b) -> Result<void> {
        want.append(reinterpret_cast<const char*>(b.data()), b.size());
        return {};
    }));
    EXPECT_EQ(read_text(dir.path / "input"), want);
    EXPECT_EQ(want.size(), 3u * 40 * 30 * 4);
}

TEST(FfmpegFake, EarlyExitIsTheWriteErrorAndFailuresShowTheLastLinesFirst) {
    qz::test::TempDir dir;
    // The script exits without reading, so writing the frames breaks with EPIPE. That error is
    // reported, not the two lines on standard error. Small frames might fit into the pipe's buffer
    // before the exit and hide the case.
    auto quits = dir.write("quits", "#!/bin/sh\necho one >&2\necho two >&2\nexit 3\n", true);
    FrameSettings many = three_frames();
    many.last_frame = 40;
    many.scale = 10;  // 400 × 300: more than a pipe holds
    auto early = export_video(test::striped_movie(1), many, {quits, dir.path / "o.mp4", 10s});
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error().message, std::strerror(EPIPE));

    // All input is read first, so the writes succeed and the exit status alone makes the export
    // fail.
    auto fails = dir.write("fails", "#!/bin/sh\ncat > /dev/null\nprintf 'a\\nb\\nc\\nd\\n' >&2\nexit 1\n", true);
    auto failed = export_video(test::striped_movie(3), three_frames(), {fails, dir.path / "o.mp4", 10s});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "ffmpeg: d | c | b");

    // 8 MiB of standard error while reading: drained, bounded, and the last lines still found.
    auto floods = dir.write("floods", "#!/bin/sh\nhead -c 8388608 /dev/zero | tr '\\0' 'x' >&2\necho >&2\n"
                                      "cat > /dev/null\necho last >&2\nexit 2\n", true);
    auto flooded = export_video(test::striped_movie(3), three_frames(), {floods, dir.path / "o.mp4", 10s});
    ASSERT_FALSE(flooded);
    // After "last" comes the long line of x, so only the beginning of the message can be compared.
    EXPECT_EQ(flooded.error().message.substr(0, 14), "ffmpeg: last |");
    EXPECT_LT(flooded.error().message.size(), 70u * 1024);
}

TEST(FfmpegFake, AHangIsKilledAfterTheStallTime) {
    qz::test::TempDir dir;
    // With exec, sleep takes over the shell's process, so killing the child ends the sleep too and
    // leaves no grandchild holding the pipes open.
    auto stuck_reading = dir.write("stuck", "#!/bin/sh\nexec sleep 30\n", true);
    FrameSettings many = three_frames();
    many.last_frame = 20;
    // At 400 × 300 a frame is 480000 bytes. Nobody reads them, so the pipe fills up and the stall
    // happens while writing.
    many.scale = 10;
    auto start = std::chrono::steady_clock::now();
    auto r = export_video(test::striped_movie(1), many, {stuck_reading, dir.path / "o.mp4", 300ms});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, kFfmpegStalled);
    // This one takes all the input and then does not exit, so the stall happens while waiting for
    // the end.
    auto never_ends = dir.write("never", "#!/bin/sh\ncat > /dev/null\nexec sleep 30\n", true);
    auto r2 = export_video(test::striped_movie(1), three_frames(), {never_ends, dir.path / "o.mp4", 300ms});
    ASSERT_FALSE(r2);
    EXPECT_EQ(r2.error().message, kFfmpegStalled);
    // Each script would sleep for 30 seconds, so staying below 10 shows that both were killed and
    // not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// Returns the command's standard output as raw bytes, or an empty string when it cannot be
// started. The exit status is dropped, so callers have to judge by the output.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    return out;
}

TEST(FfmpegReal, EncodesH264Yuv420pPaddedWithMoovFirst) {
    auto ffmpeg = find_ffmpeg("", "/usr/bin");
    if (!ffmpeg) GTEST_SKIP() << "no ffmpeg";
    qz::test::TempDir dir;
    Document d = test::striped_movie(3, 12.5);
    d.width = 550;
    d.height = 400;
    FrameSettings s = three_frames();
    s.scale = 0.5f;
    auto out = dir.path / "film.mp4";
    auto r = export_video(d, s, {*ffmpeg, out, 60s});
    ASSERT_TRUE(r) << r.error().to_string();
    std::string probe = run("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                            "stream=codec_name,pix_fmt,width,height,nb_read_frames,r_frame_rate -of default=nw=1 '" +
                            out.string() + "'");
    EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
    EXPECT_NE(probe.find("pix_fmt=yuv420p"), std::string::npos) << probe;
    // 550 × 400 at half scale is 275 × 200. H.264 with yuv420p needs even sides, so the pad filter
    // makes the width ceil(275 / 2) × 2 = 276.
    EXPECT_NE(probe.find("width=276"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=200"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_frames=3"), std::string::npos) << probe;
    // 12.5 frames a second, as the fraction ffprobe prints.
    EXPECT_NE(probe.find("r_frame_rate=25/2"), std::string::npos) << probe;
    std::string bytes = read_text(out);
    // "+faststart" moves the index, moov, ahead of the media data, mdat, so that playback can
    // begin before the whole file has arrived.
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
    // The first frame in the render's colours.
    std::string first = run("ffmpeg -v error -i '" + out.string() + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    // The exact size must hold before the pixel below is indexed; a failed decode would give an
    // empty string.
    ASSERT_EQ(first.size(), 276u * 200 * 3);
    Rgba c = test::stripe_color(0);
    // The pixel at (10, 10), at byte (10 × 276 + 10) × 3 = 8310, is well away from the padded
    // right edge. The tolerance of 6 allows for the lossy encode and the colour conversion.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&first[(10 * 276 + 10) * 3]);
    EXPECT_NEAR(p[0], c.r, 6);
    EXPECT_NEAR(p[1], c.g, 6);
    EXPECT_NEAR(p[2], c.b, 6);
}

}  // namespace
}  // namespace qz::exporter
