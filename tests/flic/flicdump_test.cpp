// flicdump, the built program: its outputs, options, exit codes and messages.
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "flic_support.h"

namespace fliwriter = zoetra::fliwriter;

using namespace zoetra::test::flic;
using fliwriter::Bytes;

namespace {

struct Result {
    int status = -1;
    Bytes out;
    std::string err;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs flicdump with the given arguments (each quoted for the shell), after
// the environment assignments in env ("NAME=value ...", not quoted).
Result RunFlicdump(const std::vector<std::string>& args, const std::string& env = "") {
    TempFile out(Bytes{}, ".out"), err(Bytes{}, ".err");
    std::string cmd = env + " '" FLICDUMP_PATH "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " >'" + out.path() + "' 2>'" + err.path() + "' </dev/null";
    const int rc = std::system(cmd.c_str());
    Result r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    const std::string o = Slurp(out.path());
    r.out.assign(o.begin(), o.end());
    r.err = Slurp(err.path());
    return r;
}

int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

// Three frames of 8 x 4 with a palette change in frame 3.
struct Small {
    static constexpr int cx = 8, cy = 4;
    std::vector<Bytes> images;
    std::vector<fliwriter::Palette> palettes;
    std::vector<fliwriter::Rect> rects;
    Bytes bytes;
    Small() {
        for (int k = 0; k < 3; ++k) {
            Bytes img = TestImage(cx, cy, 0);
            if (k > 0) img[static_cast<size_t>(k) * cx + 2 * k] = static_cast<std::uint8_t>(100 + k);
            images.push_back(img);
            palettes.push_back(TestPalette(k == 2 ? 9 : 0));
        }
        bytes = fliwriter::Serialize(fliwriter::Animation(cx, cy, 5, images, palettes, &rects));
    }
    // What one step writes: the lines top first, then red, green, blue.
    Bytes step(int image) const {
        Bytes b = images[image];
        const Bytes rgb = fliwriter::WidenedRgb(palettes[image]);
        b.insert(b.end(), rgb.begin(), rgb.end());
        return b;
    }
};

}  // namespace

TEST(Flicdump, WritesEveryStepOfOneCycleByDefault) {
    const Small s;
    const TempFile file(s.bytes);
    const Result r = RunFlicdump({file.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Bytes expected;
    for (int image : {0, 1, 2, 0}) {
        const Bytes step = s.step(image);
        expected.insert(expected.end(), step.begin(), step.end());
    }
    EXPECT_EQ(r.out, expected);
}

TEST(Flicdump, FramesGoOnFromTheLoopPosition) {
    const Small s;
    const TempFile file(s.bytes);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--frames", "7", file.path()},
                                                 std::vector<std::string>{"--frames=7", file.path()}}) {
        const Result r = RunFlicdump(args);
        EXPECT_EQ(r.status, 0) << r.err;
        Bytes expected;
        for (int image : {0, 1, 2, 0, 1, 2, 0}) {
            const Bytes step = s.step(image);
            expected.insert(expected.end(), step.begin(), step.end());
        }
        EXPECT_EQ(r.out, expected);
    }
    const Result one = RunFlicdump({"--frames", "1", file.path()});
    EXPECT_EQ(one.out, s.step(0));
}

TEST(Flicdump, RectsAndNull) {
    const Small s;
    const TempFile file(s.bytes);
    const Result r = RunFlicdump({"--rects", "--frames", "5", file.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected = "0 0 8 4\n";
    for (int record : {2, 3, 4, 2}) {
        const fliwriter::Rect& q = s.rects[record - 1];
        expected += std::to_string(q.xLeft) + " " + std::to_string(q.yBottom) + " " + std::to_string(q.xRight) + " " +
                    std::to_string(q.yTop) + "\n";
    }
    EXPECT_EQ(std::string(r.out.begin(), r.out.end()), expected);
    EXPECT_EQ(s.rects[2], (fliwriter::Rect{0, 0, 8, 4}));  // the palette change

    const Result n = RunFlicdump({"--null", file.path()});
    EXPECT_EQ(n.status, 0) << n.err;
    EXPECT_TRUE(n.out.empty());
    EXPECT_EQ(n.err, "");
}

TEST(Flicdump, FailuresNameTheFileAndTheReason) {
    const Small s;
    Bytes badMagic = s.bytes;
    badMagic[4] = 0x12;
    // cut inside record 3: steps 1 and 2 are written, then the failure
    size_t record3 = 128;
    {
        fliwriter::File f = fliwriter::Animation(Small::cx, Small::cy, 5, s.images, s.palettes);
        for (int i = 0; i < 2; ++i) record3 += fliwriter::SerializeFrame(f.frames[i]).size();
    }
    const Bytes damaged(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(record3 + 20));
    const TempFile bad(badMagic), cut(damaged), shortFile(Bytes(s.bytes.begin(), s.bytes.begin() + 60));
    const struct {
        const char* what;
        std::string name;
        const char* reason;
        size_t steps;
    } cases[] = {
        {"missing file", "/nonexistent/zoetra/none.fli", "no such", 0},
        {"folder", "/tmp", "cannot open", 0},
        {"bad magic", bad.path(), "not an FLI animation", 0},
        {"short file", shortFile.path(), "truncated", 0},
        {"damaged frame", cut.path(), "frame record 3", 2},
        {"embedded name not stored", "#999", "no such animation stored in this program", 0},
    };
    for (const auto& c : cases) {
        const Result r = RunFlicdump({c.name});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(Lines(r.err), 1) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.name), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.out.size(), c.steps * (Small::cx * Small::cy + 768)) << c.what;
    }
    const Result rects = RunFlicdump({"--rects", cut.path()});
    EXPECT_EQ(rects.status, 1);
    EXPECT_EQ(Lines(std::string(rects.out.begin(), rects.out.end())), 2);
}

// A file cut anywhere before frame 2 is "truncated", never a wrong magic or
// depth read from the zeros a short read leaves.
TEST(Flicdump, AFileCutBeforeFrame2IsTruncated) {
    const Small s;
    const size_t frame1 =
        128 +
        fliwriter::SerializeFrame(fliwriter::Animation(Small::cx, Small::cy, 5, s.images, s.palettes).frames[0]).size();
    for (size_t cut : {size_t{1}, size_t{5}, size_t{12}, size_t{100}, size_t{153}, size_t{154}, size_t{500},
                       size_t{154 + 768 + 3}, frame1 - 1}) {
        const TempFile file(Bytes(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        const Result r = RunFlicdump({file.path()});
        EXPECT_EQ(r.status, 1) << cut;
        EXPECT_EQ(r.err, "flicdump: " + file.path() + ": truncated\n") << cut;
    }
    const TempFile empty(Bytes{});
    EXPECT_EQ(RunFlicdump({empty.path()}).err, "flicdump: " + empty.path() + ": truncated\n");
}

TEST(Flicdump, OptionsMayFollowTheFile) {
    const Small s;
    const TempFile file(s.bytes);
    const Result before = RunFlicdump({"--rects", "--frames", "5", file.path()});
    for (const std::vector<std::string>& args : {std::vector<std::string>{file.path(), "--rects", "--frames", "5"},
                                                 std::vector<std::string>{"--frames=5", file.path(), "--rects"}}) {
        const Result r = RunFlicdump(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, before.out);
    }
    // after "--" a name that looks like an option is the file
    const Result r = RunFlicdump({"--rects", "--", "--frames"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("flicdump: --frames: cannot open"), std::string::npos) << r.err;
}

// A first image that ends early leaves the rest of the picture in colour 0, as
// in the player, whatever the heap held before (MALLOC_PERTURB_ fills fresh
// blocks with a pattern).
TEST(Flicdump, AFirstImageThatEndsEarlyLeavesColour0) {
    constexpr int cx = 8, cy = 6;
    const Bytes img = TestImage(cx, cy, 3);
    Bytes lines;  // the first two lines only, each one literal packet of 8 pixels
    for (int line = 0; line < 2; ++line) {
        lines.push_back(1);
        lines.push_back(0xF8);
        lines.insert(lines.end(), img.begin() + line * cx, img.begin() + (line + 1) * cx);
    }
    const fliwriter::Chunk brun = fliwriter::BrunRaw(lines);
    fliwriter::File f;
    f.header.width = cx;
    f.header.height = cy;
    f.frames.push_back(FrameOf({fliwriter::ColorAll(TestPalette()), brun}));
    f.frames.push_back(FrameOf({}));
    const TempFile file(fliwriter::Serialize(f));
    Bytes expected(img.begin(), img.begin() + 2 * cx);
    expected.resize(static_cast<size_t>(cx) * cy, 0);
    for (const char* env : {"", "MALLOC_PERTURB_=165"}) {
        const Result r = RunFlicdump({"--frames", "1", file.path()}, env);
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.out.size(), static_cast<size_t>(cx) * cy + 768) << env;
        EXPECT_EQ(Bytes(r.out.begin(), r.out.begin() + cx * cy), expected) << env;
    }
}

TEST(Flicdump, WrongCommandLines) {
    const Small s;
    const TempFile file(s.bytes);
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--frames", "0", file.path()},
        {"--frames", "x", file.path()},
        {"--frames", "-3", file.path()},
        {file.path(), "--frames"},
        {"--bogus", file.path()},
        {file.path(), file.path()},
    };
    for (const auto& args : cases) {
        const Result r = RunFlicdump(args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find("usage"), std::string::npos) << r.err;
    }
}
