// flicdump, the built program: its outputs, options, exit codes and messages.
#include <fcntl.h>
#include <png.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "flic_support.h"

namespace fliwriter = zoetra::fliwriter;

using namespace zoetra::test::flic;
using fliwriter::Bytes;

namespace {

// One run of the program as the tests see it. RunFlicdump fills all three fields; out is kept as
// bytes because the default output is binary, while err is text to be searched and compared.
struct Result {
    // Stays -1 unless the command ended by a normal exit, so a crash cannot pass for one of the
    // exit codes 0, 1 or 2 that the tests expect.
    int status = -1;
    Bytes out;
    std::string err;
};

// Reads a whole file without any newline translation. A file that cannot be opened gives an empty
// string, not an error, so a test that expects text fails on the comparison.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs flicdump with the given arguments (each quoted for the shell), after
// the environment assignments in env ("NAME=value ...", not quoted), with
// standard input from the shell redirection or pipe input ("</dev/null",
// "<FILE", "cat FILE |").
Result RunFlicdump(const std::vector<std::string>& args, const std::string& env = "",
                   const std::string& input = "</dev/null") {
    // Both streams go to files of their own, so binary pictures and messages cannot mix. The files
    // are removed when this function returns, so their contents are read into the result before
    // that.
    TempFile out(Bytes{}, ".out"), err(Bytes{}, ".err");
    // A pipe has to stand before the program and a redirection after it. "cat 'x' |" gives "cat
    // 'x' | ENV 'flicdump' ...", which also puts the environment assignments on flicdump's side of
    // the pipe, so they do not reach cat.
    const bool fPipe = input.size() > 1 && input.back() == '|';
    std::string cmd = (fPipe ? input + " " : "") + env + " '" FLICDUMP_PATH "'";
    // Single quotes keep newlines, backslashes and control bytes in an argument as they are. An
    // argument must not hold a single quote itself, since nothing here escapes it.
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " >'" + out.path() + "' 2>'" + err.path() + "' " + (fPipe ? "" : input);
    const int rc = std::system(cmd.c_str());
    Result r;
    // For a pipeline the shell reports the status of the last command, which is flicdump, so the
    // status of cat plays no part.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    const std::string o = Slurp(out.path());
    r.out.assign(o.begin(), o.end());
    r.err = Slurp(err.path());
    return r;
}

// Counts newline characters, so a last line without its newline is not counted. A message expected
// to be one line must therefore be terminated too.
int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

// Three frames of 8 x 4 with a palette change in frame 3.
struct Small {
    // 32 pixels, so one step of the raw output is 32 + 768 = 800 bytes. The tests use these
    // constants for their size arithmetic.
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
            // Seed 9 shifts every entry: entry 0 goes from (0, 0, 63) to (9, 9, 54). The palette
            // therefore changes on the way into image 2 and again on the way back to image 0.
            palettes.push_back(TestPalette(k == 2 ? 9 : 0));
        }
        // The writer also fills rects, one entry for a frame record, with record n at index n - 1.
        // RectsAndNull compares the program's text with them. There are four records for three
        // images, as the last one leads back to the first image.
        bytes = fliwriter::Serialize(fliwriter::Animation(cx, cy, 5, images, palettes, &rects));
    }
    // What one step writes: the lines top first, then red, green, blue.
    Bytes step(int image) const {
        // A copy, so that appending the 768 palette bytes leaves the stored image alone.
        Bytes b = images[image];
        const Bytes rgb = fliwriter::WidenedRgb(palettes[image]);
        b.insert(b.end(), rgb.begin(), rgb.end());
        return b;
    }
};

}  // namespace

// The fourth step is the record that turns the last image back into the first, so a cycle of three
// images has four steps: 4 x 800 = 3200 bytes in all.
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

// Playing on after the cycle resumes at record 2, not at frame 1: the fourth step already shows
// image 0, so step 5 is image 1. Starting again from frame 1 would show image 0 twice in a row and
// fail the comparison.
TEST(Flicdump, FramesGoOnFromTheLoopPosition) {
    const Small s;
    const TempFile file(s.bytes);
    // The value may be an argument of its own or follow an equals sign; both spellings must give
    // the same bytes.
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
    // The lower limit of the count: one step is frame 1 alone, with no later record played.
    const Result one = RunFlicdump({"--frames", "1", file.path()});
    EXPECT_EQ(one.out, s.step(0));
}

TEST(Flicdump, RectsAndNull) {
    const Small s;
    const TempFile file(s.bytes);
    const Result r = RunFlicdump({"--rects", "--frames", "5", file.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    // Frame 1 has no earlier picture to differ from, so its rectangle is the whole 8 x 4 picture,
    // in the order left, bottom, right, top.
    std::string expected = "0 0 8 4\n";
    // The records behind steps 2 to 5. Record 4 closes the cycle and record 2 follows it, so the
    // last line repeats the second one. Records count from 1, hence the index record - 1.
    for (int record : {2, 3, 4, 2}) {
        const fliwriter::Rect& q = s.rects[record - 1];
        expected += std::to_string(q.xLeft) + " " + std::to_string(q.yBottom) + " " + std::to_string(q.xRight) + " " +
                    std::to_string(q.yTop) + "\n";
    }
    EXPECT_EQ(std::string(r.out.begin(), r.out.end()), expected);
    // Only two pixels differ between images 1 and 2, yet the whole picture counts as changed,
    // because a new colour table alters the look of pixels whose index stays the same.
    EXPECT_EQ(s.rects[2], (fliwriter::Rect{0, 0, 8, 4}));  // the palette change

    // With no pictures or lines to look at, the exit status is the whole result, so both streams
    // must be empty.
    const Result n = RunFlicdump({"--null", file.path()});
    EXPECT_EQ(n.status, 0) << n.err;
    EXPECT_TRUE(n.out.empty());
    EXPECT_EQ(n.err, "");
}

TEST(Flicdump, FailuresNameTheFileAndTheReason) {
    const Small s;
    Bytes badMagic = s.bytes;
    // The magic stands in bytes 4 and 5 of the header, low byte first: 0x11 0xAF in an FLI file.
    // Changing the low byte gives 0xAF12, the magic of the FLC format, which is refused here.
    badMagic[4] = 0x12;
    // cut inside record 3: steps 1 and 2 are written, then the failure
    size_t record3 = 128;
    {
        // The offset of record 3 is measured, not written down: the 128-byte header plus the
        // serialized sizes of the first two records of the same animation. It thus follows any
        // change in how the writer encodes them.
        fliwriter::File f = fliwriter::Animation(Small::cx, Small::cy, 5, s.images, s.palettes);
        for (int i = 0; i < 2; ++i) record3 += fliwriter::SerializeFrame(f.frames[i]).size();
    }
    // Twenty bytes into record 3 is past its 16-byte frame header and inside the first chunk
    // header, so the record has begun but cannot be complete.
    const Bytes damaged(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(record3 + 20));
    const TempFile bad(badMagic), cut(damaged), shortFile(Bytes(s.bytes.begin(), s.bytes.begin() + 60));
    // reason is a piece of the message, not all of it, and steps is the number of raw steps
    // written before the failure. "/tmp" has no dot, so the program looks for "/tmp.FLI" and
    // reports that name, not a folder. A name of the form "#number" asks for an animation stored
    // in the program itself.
    const struct {
        const char* what;
        std::string name;
        const char* reason;
        size_t steps;
    } cases[] = {
        {"missing file", "/nonexistent/zoetra/none.fli", "no such", 0},
        {"folder", "/tmp", "/tmp.FLI: cannot open: no such file", 0},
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
        // The steps before the failure must have been written whole and nothing of the failed one:
        // two steps of 800 bytes for the cut file, and no bytes for the files that fail at the
        // opening.
        EXPECT_EQ(r.out.size(), c.steps * (Small::cx * Small::cy + 768)) << c.what;
    }
    // The same rule in the text output: the lines of steps 1 and 2 stay, and the failed step adds
    // none.
    const Result rects = RunFlicdump({"--rects", cut.path()});
    EXPECT_EQ(rects.status, 1);
    EXPECT_EQ(Lines(std::string(rects.out.begin(), rects.out.end())), 2);
}

// A file cut anywhere before frame 2 is "truncated", never a wrong magic or
// depth read from the zeros a short read leaves.
TEST(Flicdump, AFileCutBeforeFrame2IsTruncated) {
    const Small s;
    // The file offset where frame 1 ends. A cut one byte before it is the longest file in this
    // test that still has an incomplete frame 1.
    const size_t frame1 =
        128 +
        fliwriter::SerializeFrame(fliwriter::Animation(Small::cx, Small::cy, 5, s.images, s.palettes).frames[0]).size();
    // The cuts fall at field boundaries and inside fields. Byte 5 splits the magic, and 12 is
    // where the depth field begins. 154 is 128 + 16 + 6 + 4: file header, frame header, chunk
    // header and the four bytes before the colours. 154 + 768 + 3 lies just behind the 256
    // colours, inside the header of the picture chunk.
    for (size_t cut : {size_t{1}, size_t{5}, size_t{12}, size_t{100}, size_t{153}, size_t{154}, size_t{500},
                       size_t{154 + 768 + 3}, frame1 - 1}) {
        const TempFile file(Bytes(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        const Result r = RunFlicdump({file.path()});
        EXPECT_EQ(r.status, 1) << cut;
        // The header is complete from 128 bytes on, so 100 blames the header and 153 blames frame
        // 1.
        const std::string where = cut < 128 ? "the header" : "frame 1";
        EXPECT_EQ(r.err,
                  "flicdump: " + file.path() + ": truncated: " + where + " ends at byte " + std::to_string(cut) + "\n")
            << cut;
    }
    // No bytes at all is a case of its own, with a message that says what a file must begin with
    // instead of "ends at byte 0".
    const TempFile empty(Bytes{});
    const std::string isEmpty = ": empty: an FLI animation begins with a 128-byte header\n";
    EXPECT_EQ(RunFlicdump({empty.path()}).err, "flicdump: " + empty.path() + isEmpty);
    // From a pipe too: where the reading stopped is counted, not asked of the file.
    EXPECT_EQ(RunFlicdump({"-"}, "", "cat '" + empty.path() + "' |").err, "flicdump: standard input" + isEmpty);
    // Shorter than the header and read from a pipe, which cannot be asked for its size or
    // position, so the 60 in the message has to come from counting what was read.
    const TempFile cut60(Bytes(s.bytes.begin(), s.bytes.begin() + 60));
    EXPECT_EQ(RunFlicdump({"-"}, "", "cat '" + cut60.path() + "' |").err,
              "flicdump: standard input: truncated: the header ends at byte 60\n");
}

TEST(Flicdump, OptionsMayFollowTheFile) {
    const Small s;
    const TempFile file(s.bytes);
    // The reference run, with the options in front. Each other order must give exactly these
    // bytes.
    const Result before = RunFlicdump({"--rects", "--frames", "5", file.path()});
    for (const std::vector<std::string>& args : {std::vector<std::string>{file.path(), "--rects", "--frames", "5"},
                                                 std::vector<std::string>{"--frames=5", file.path(), "--rects"}}) {
        const Result r = RunFlicdump(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, before.out);
    }
    // after "--" a name that looks like an option is the file
    const Result r = RunFlicdump({"--rects", "--", "--frames"});
    // Status 1, a file that cannot be opened, and not 2, a wrong command line: "--frames" was
    // taken as a name. It has no dot, so the message shows it with ".FLI" added.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("flicdump: --frames.FLI: cannot open"), std::string::npos) << r.err;
}

// A first image that ends early leaves the rest of the picture in colour 0, as
// in the player, whatever the heap held before (MALLOC_PERTURB_ fills fresh
// blocks with a pattern).
TEST(Flicdump, AFirstImageThatEndsEarlyLeavesColour0) {
    constexpr int cx = 8, cy = 6;
    const Bytes img = TestImage(cx, cy, 3);
    Bytes lines;  // the first two lines only, each one literal packet of 8 pixels
    for (int line = 0; line < 2; ++line) {
        // A line of this chunk type begins with a packet count, here 1. 0xF8 is -8 as a signed
        // byte, and a negative count means that many literal pixels follow, while a positive one
        // repeats a single pixel. Each line thus takes 10 bytes.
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
    // 165 is 0xA5, and glibc fills new blocks from malloc with the complement, 0x5A. A frame
    // buffer that was not cleared would then show index 90 in the lower four lines, where the
    // plain run might find zeros by luck.
    for (const char* env : {"", "MALLOC_PERTURB_=165"}) {
        const Result r = RunFlicdump({"--frames", "1", file.path()}, env);
        EXPECT_EQ(r.status, 0) << r.err;
        // An assertion that ends the test, because the next line takes iterators to the first 48
        // bytes and needs them to exist.
        ASSERT_EQ(r.out.size(), static_cast<size_t>(cx) * cy + 768) << env;
        EXPECT_EQ(Bytes(r.out.begin(), r.out.begin() + cx * cy), expected) << env;
    }
}

// A wrong command line says what is wrong, with the usage, and writes nothing.
TEST(Flicdump, WrongCommandLines) {
    const Small s;
    const TempFile file(s.bytes);
    const std::string f = file.path();
    // reason is the start of the message, which may go on after it. The value with twenty 9s does
    // not fit 64 bits either, so it shows that a number too large is reported and does not wrap
    // into range. "-3" is refused as not being a whole number, and is not taken for an option.
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{}, "no FILE given: name an animation"},
        {{"--frames", "0", f}, "--frames: 0 is out of range (1 to 2147483647)"},
        {{"--frames", "99999999999999999999", f}, "--frames: 99999999999999999999 is out of range (1 to 2147483647)"},
        {{"--frames", "x", f}, "--frames: \"x\" is not a whole number"},
        {{"--frames", "-3", f}, "--frames: \"-3\" is not a whole number"},
        {{f, "--frames"}, "--frames needs a whole number from 1 to 2147483647"},
        {{"--thumbnail", "5000", f, "b.png"}, "--thumbnail: 5000 is out of range (1 to 4096)"},
        {{"--thumbnail", "128", f}, "--thumbnail needs OUT after FILE"},
        {{"--rects", "--null", f}, "--rects, --null and --png choose the output: give one of them"},
        {{"--null", "--png", "f%d.png", f}, "--rects, --null and --png choose the output"},
        {{"--bogus", f}, "unknown option --bogus"},
        {{f, f}, "more than one FILE given"},
    };
    for (const auto& c : cases) {
        const Result r = RunFlicdump(c.args);
        // Each case with arguments has at least two, which this line relies on: a new case with a
        // single argument would read past the end of args.
        const std::string what = c.args.empty() ? "no arguments" : c.args[0] + " " + c.args[1];
        // Status 2 is kept for wrong command lines, apart from status 1 for files that fail, so a
        // script can tell the two apart.
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_TRUE(r.out.empty()) << what;
        // rfind with position 0 can match only at the very start, which makes this a test for a
        // prefix.
        EXPECT_EQ(r.err.rfind("flicdump: " + c.reason, 0), 0u) << what << ": " << r.err;
        EXPECT_NE(r.err.find("usage"), std::string::npos) << r.err;
    }
}

namespace {

// A PNG file as libpng reads it, kept as stored: colour type, depth, palette
// (red, green, blue) and the index rows, top first.
struct Png {
    // Set only after all rows have been read from an 8-bit indexed picture. A file that is
    // missing, damaged or of another pixel format leaves it false; for another format, colorType
    // and bitDepth still say what was found.
    bool ok = false;
    int colorType = -1, bitDepth = 0;
    png_uint_32 cx = 0, cy = 0;
    Bytes palette, pixels;
};

Png ReadPng(const std::string& path) {
    Png p;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return p;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns nonzero. The
    // block is skipped, ok stays false, and the clean-up below still runs.
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_info(png, info);
        p.cx = png_get_image_width(png, info);
        p.cy = png_get_image_height(png, info);
        p.colorType = png_get_color_type(png, info);
        p.bitDepth = png_get_bit_depth(png, info);
        png_colorp entries = nullptr;
        int cEntries = 0;
        // entries points into storage that libpng owns, so the colours are copied out here, before
        // the structures are destroyed. The count is the one stored in the file, which lets a test
        // check that all 256 entries (768 bytes) were written.
        if (png_get_PLTE(png, info, &entries, &cEntries) != 0) {
            for (int i = 0; i < cEntries; ++i)
                p.palette.insert(p.palette.end(), {entries[i].red, entries[i].green, entries[i].blue});
        }
        // At depth 8 an indexed pixel is one byte, so a row is exactly cx bytes. Another format
        // could need longer rows than the buffer made here, so its pixels are not read.
        if (p.colorType == PNG_COLOR_TYPE_PALETTE && p.bitDepth == 8) {
            p.pixels.resize(static_cast<size_t>(p.cx) * p.cy);
            std::vector<png_bytep> rows(p.cy);
            // All row pointers lead into one block, row y at y * cx, so libpng leaves the picture
            // in pixels as one run of bytes, top line first, in the layout of the raw output.
            for (png_uint_32 y = 0; y < p.cy; ++y) rows[y] = p.pixels.data() + static_cast<size_t>(y) * p.cx;
            png_read_image(png, rows.data());
            p.ok = true;
        }
    }
    // Either structure may not have been created. A null address in its place tells libpng that
    // there is nothing of that kind to free.
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    std::fclose(f);
    return p;
}

// A folder of its own, removed with everything in it.
class TempDir {
public:
    TempDir() {
        // An array, not a pointer to a literal, because mkdtemp writes the final name over the X
        // characters. The folder name holds no dot, which the tests of the ".FLI" rule depend on.
        char name[] = "/tmp/zoetra-flicdump-XXXXXX";
        const char* p = mkdtemp(name);
        EXPECT_NE(p, nullptr);
        // On failure mkdtemp returns null, which must not reach the string. The substitute path
        // lets the test run on and fail at its file operations.
        path_ = p ? p : "/nonexistent";
    }
    // remove_all deletes a symbolic link itself and does not follow it, so the links to /dev/null
    // and to other files that the tests put here leave their targets alone.
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Plain joining, with no tidying of the path: "./noext" keeps its "./", which
    // TheNameRuleOfThePlayer needs, and names with control bytes pass through as they are.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Creates the file or replaces its contents. Failures are not reported here; they show when the
// program under test reads the file.
void Store(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The raw output of step k (from 0) of flicdump's default output.
Bytes RawStep(const Bytes& out, size_t k, size_t cbPicture) {
    // A step is the picture followed by 768 palette bytes, with nothing between steps. For 8 x 4,
    // step 2 covers bytes 1600 to 2399. There is no range check, so out must hold at least k + 1
    // steps.
    const size_t cb = cbPicture + 768;
    return Bytes(out.begin() + static_cast<std::ptrdiff_t>(k * cb),
                 out.begin() + static_cast<std::ptrdiff_t>((k + 1) * cb));
}

}  // namespace

TEST(Flicdump, HelpAndVersionOnStandardOutput) {
    const Result help = RunFlicdump({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* option : {"--frames N", "--rects", "--null", "--png PATTERN", "--thumbnail SIZE", "--help",
                               "--version", "\"-\" is standard input", "W H 0 0", "bottom-up"})
        EXPECT_NE(Text(help.out).find(option), std::string::npos) << option;
    // The short form must print the same text, byte for byte.
    EXPECT_EQ(RunFlicdump({"-h"}).out, help.out);

    const Result version = RunFlicdump({"--version"});
    EXPECT_EQ(version.status, 0);
    // Only the start is fixed, so the version number after it can change without touching the
    // test.
    EXPECT_EQ(Text(version.out).rfind("flicdump (ZOETRA) ", 0), 0u) << Text(version.out);
    EXPECT_NE(Text(version.out).find("MIT"), std::string::npos);
    EXPECT_EQ(version.err, "");

    // A standard output that takes nothing is said, not passed over.
    for (const char* option : {"--help", "--version"}) {
        // RunFlicdump sends standard output to a file, so this command is put together by hand.
        // Writes to /dev/full fail with "No space left on device"; as buffered text may reach the
        // device only when it is flushed, a status of 1 shows that such a late failure is noticed
        // too.
        const TempFile err(Bytes{}, ".err");
        const int rc =
            std::system(("'" FLICDUMP_PATH "' " + std::string(option) + " >/dev/full 2>'" + err.path() + "'").c_str());
        EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 1) << option;
        EXPECT_EQ(Slurp(err.path()), "flicdump: standard output: No space left on device\n") << option;
    }
}

// "clip" opens clip.fli in any case, as the player's name rule says; a name
// with a dot is taken as it is.
TEST(Flicdump, TheNameRuleOfThePlayer) {
    const Small s;
    const TempDir dir;
    Store(dir / "Clip.Fli", s.bytes);
    // The reference run names the file exactly as stored. The four spellings after it all differ
    // from the stored name in case, so on a case-sensitive file system they succeed only by a
    // search that ignores case.
    const Result full = RunFlicdump({"--rects", dir / "Clip.Fli"});
    ASSERT_EQ(full.status, 0) << full.err;
    for (const char* name : {"clip", "CLIP", "clip.fli", "CLIP.FLI"}) {
        const Result r = RunFlicdump({"--rects", dir / name});
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out, full.out) << name;
    }
    // A name without a dot that exists as given: the message says what it
    // is, and how to name a file without a dot.
    Store(dir / "noext", s.bytes);
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink("/dev/null", dir / "null");
    // The part common to all four messages. It opens a parenthesis that each entry's why closes,
    // after adding what exists under the name as given, or nothing more when there is no such
    // thing.
    const std::string rule = ": cannot open: no such file (\".FLI\" is added to a name without a dot";
    const struct {
        std::string name, why;
    } cases[] = {
        {"noext", "; " + (dir / "./noext") + " names the file itself)"},
        {"folder", "; " + (dir / "folder") + " is a directory)"},
        {"null", "; " + (dir / "null") + " is not a regular file)"},
        {"none", ")"},
    };
    // The message must name the file that was looked for, with ".FLI" added, and not the name as
    // typed.
    for (const auto& c : cases) {
        const Result r = RunFlicdump({dir / c.name});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "flicdump: " + (dir / c.name) + ".FLI" + rule + c.why + "\n");
    }
    // The advice in the message holds: the dot in "./" is enough for the name to be taken as it
    // stands, so the file without an extension opens.
    EXPECT_EQ(RunFlicdump({"--rects", dir / "./noext"}).out, full.out);
    // "#302" has no dot either, but it names a stored animation and is not turned into a file
    // name.
    EXPECT_EQ(RunFlicdump({"--rects", "#302"}).status, 0);
}

TEST(Flicdump, OpenFailuresNameTheReason) {
    const Small s;
    const TempDir dir;
    // All names here have a dot, so no extension is added and each case reaches the check it is
    // meant for. The two links point at each other, which makes a loop that cannot be resolved;
    // the first is created while its target does not exist yet, which symbolic links allow.
    std::filesystem::create_directory(dir / "folder.fli");
    std::filesystem::create_symlink("/dev/null", dir / "null.fli");
    std::filesystem::create_symlink(dir / "b.fli", dir / "a.fli");
    std::filesystem::create_symlink(dir / "a.fli", dir / "b.fli");
    // Only the size in the header changes, and the frames are still those of an 8 x 4 picture. The
    // expected messages are about the size, so it has to be checked before the frames are decoded.
    auto sized = [&](std::int16_t cx, std::int16_t cy) {
        fliwriter::File f = fliwriter::Animation(Small::cx, Small::cy, 5, s.images, s.palettes);
        f.header.width = cx;
        f.header.height = cy;
        return fliwriter::Serialize(f);
    };
    // 40000 does not fit a signed 16-bit field and is stored as -25536, yet the message must show
    // 40000, the unsigned reading. 32768 is the first height above the limit. 300 x 300 has both
    // sides in range, but its 90,000 pixels exceed 65,535.
    Store(dir / "wide.fli", sized(static_cast<std::int16_t>(40000), 1));
    Store(dir / "high.fli", sized(1, static_cast<std::int16_t>(32768)));
    Store(dir / "zero.fli", sized(0, 4));
    Store(dir / "big.fli", sized(300, 300));
    const struct {
        std::string name, reason;
    } cases[] = {
        {"folder.fli", "cannot open: is a directory"},
        {"null.fli", "cannot open: not a regular file"},
        {"a.fli", "cannot open: too many levels of symbolic links"},
        {"wide.fli", "width 40000 is out of range (1 to 32,767)"},
        {"high.fli", "height 32768 is out of range (1 to 32,767)"},
        {"zero.fli", "width 0 is out of range (1 to 32,767)"},
        {"big.fli", "cannot play a 300 x 300 picture (at most 65,535 pixels)"},
    };
    for (const auto& c : cases) {
        const Result r = RunFlicdump({dir / c.name});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, "flicdump: " + (dir / c.name) + ": " + c.reason + "\n");
    }
    // The shell opens the folder without complaint, so the program has to find out what its
    // standard input is. "<&-" in the next check starts it with no standard input at all.
    const Result stdinFolder = RunFlicdump({"-"}, "", "<'" + (dir / "folder.fli") + "'");
    EXPECT_EQ(stdinFolder.err, "flicdump: standard input: cannot open: is a directory\n");
    EXPECT_EQ(RunFlicdump({"-"}, "", "<&-").err, "flicdump: standard input: cannot open: it is closed\n");
}

// A name holding a newline or terminal controls still gives one line, with
// the controls written as escapes.
TEST(Flicdump, ControlCharactersInNamesAreEscaped) {
    // Newline and tab have short escapes; other controls become \x and two capital hex digits, and
    // a backslash is doubled so that a real one cannot be read as an escape. Well-formed UTF-8
    // such as the euro sign stays, but the control character C2 9B, stray bytes, the overlong form
    // C0 AF and the cut sequence E2 82 are escaped byte by byte. Some literals are split because
    // the compiler would take the "1" after \x9b as another hex digit.
    const struct {
        std::string name, shown;
    } cases[] = {
        {"a\nb\x01.fli", "a\\nb\\x01.fli"},
        {"esc\x1b[2J.fli", "esc\\x1B[2J.fli"},
        {"tab\t\x7f.fli", "tab\\t\\x7F.fli"},
        {"csi\xc2\x9b"
         "1m.fli",
         "csi\\xC2\\x9B1m.fli"},
        {"back\\slash.fli", "back\\\\slash.fli"},
        {"raw\x9b"
         "1m.fli",
         "raw\\x9B1m.fli"},
        {"bad\xff\xc3.fli", "bad\\xFF\\xC3.fli"},
        {"long\xc0\xaf.fli", "long\\xC0\\xAF.fli"},
        {"half\xe2\x82.fli", "half\\xE2\\x82.fli"},
        {"euro\xe2\x82\xac.fli", "euro\xe2\x82\xac.fli"},
        {"caf\xc3\xa9.fli", "caf\xc3\xa9.fli"},
    };
    const TempDir dir;
    for (const auto& c : cases) {
        const Result r = RunFlicdump({dir / c.name});
        EXPECT_EQ(r.status, 1);
        // The whole of standard error is compared, so an unescaped newline or control byte
        // anywhere in it would fail.
        EXPECT_EQ(r.err, "flicdump: " + (dir / c.shown) + ": cannot open: no such file\n");
    }
    // Names of unknown options pass through the same escaping. The newline at the end of the
    // expected text checks that the line ends right after the name.
    const Result option = RunFlicdump({"--a\nb"});
    EXPECT_EQ(option.status, 2);
    EXPECT_NE(option.err.find("unknown option --a\\nb\n"), std::string::npos) << option.err;
}

// "-" is standard input: a pipe is read once, so it gives one cycle at most;
// a file given on standard input seeks like any other.
TEST(Flicdump, StandardInput) {
    const Small s;
    const TempFile file(s.bytes);
    const std::string pipe = "cat '" + file.path() + "' |", redirect = "<'" + file.path() + "'";
    // None of these asks for more than one cycle, so a pipe can serve them all, and the output
    // must equal that of the named file.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--rects"}, std::vector<std::string>{"--null"},
          std::vector<std::string>{"--frames", "2"}}) {
        std::vector<std::string> fromFile = args, fromInput = args;
        fromFile.push_back(file.path());
        fromInput.push_back("-");
        const Result want = RunFlicdump(fromFile);
        for (const std::string& input : {pipe, redirect}) {
            const Result r = RunFlicdump(fromInput, "", input);
            EXPECT_EQ(r.status, 0) << input << ": " << r.err;
            EXPECT_EQ(r.out, want.out) << input;
        }
    }
    // A redirected file can be positioned, so going back to record 2 after the first cycle works
    // and seven steps are possible.
    const Result seven = RunFlicdump({"--frames", "7", "-"}, "", redirect);
    EXPECT_EQ(seven.status, 0) << seven.err;
    EXPECT_EQ(seven.out, RunFlicdump({"--frames", "7", file.path()}).out);

    // Four steps are the whole cycle; a fifth would mean going back in the pipe. The request is
    // refused before anything is written, hence the empty output, and not after four good steps.
    const Result more = RunFlicdump({"--frames", "5", "-"}, "", pipe);
    EXPECT_EQ(more.status, 1);
    EXPECT_TRUE(more.out.empty());
    EXPECT_EQ(more.err, "flicdump: standard input: a pipe is read once: at most 4 steps (one cycle), not 5\n");
}

// A frame that cannot be decoded says why: the file ends inside it (and
// where), or its chunk list is damaged.
TEST(Flicdump, LaterFramesSayWhyTheyFail) {
    const Small s;
    fliwriter::File f = fliwriter::Animation(Small::cx, Small::cy, 5, s.images, s.palettes);
    size_t record3 = 128;
    for (int i = 0; i < 2; ++i) record3 += fliwriter::SerializeFrame(f.frames[i]).size();
    // The file ends 20 bytes into record 3, and the expected message gives that end as a position
    // in the file, record3 + 20, not within the record.
    const Bytes cut(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(record3 + 20));
    // Record 3 is replaced by a hand-made colour chunk while the file itself is complete. The
    // reason must therefore be "damaged", as no end of file is involved.
    f.frames[2] = FrameOf({fliwriter::Raw(fliwriter::kColor, Bytes{0, 0}, 3)});
    const TempFile truncated(cut), damaged(fliwriter::Serialize(f));
    const Result t = RunFlicdump({"--rects", truncated.path()});
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(t.err, "flicdump: " + truncated.path() +
                         ": frame record 3 (step 3) is truncated: the file ends at byte " +
                         std::to_string(record3 + 20) + "\n");
    const Result d = RunFlicdump({"--rects", damaged.path()});
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(d.err, "flicdump: " + damaged.path() + ": frame record 3 (step 3) cannot be decoded: damaged\n");
    // The two steps before the damaged record have been written.
    EXPECT_EQ(Lines(Text(d.out)), 2);
}

// An input error is "cannot be read" wherever it happens: in the header, in
// frame 1 or in a later frame (the steps before it are written).
TEST(Flicdump, InputErrorsCannotBeRead) {
    const Small s;
    const fliwriter::File f = fliwriter::Animation(Small::cx, Small::cy, 5, s.images, s.palettes);
    // Offsets where records 2 and 3 begin. The fault positions below are set relative to them, so
    // each falls in the intended part of the file.
    const size_t record2 = 128 + fliwriter::SerializeFrame(f.frames[0]).size();
    const size_t record3 = record2 + fliwriter::SerializeFrame(f.frames[1]).size();
    const TempDir dir;
    const std::string path = dir / "clip.fault.fli";
    Store(path, s.bytes);
    // A library loaded ahead of the others makes reads fail. The ASAN_OPTIONS setting stops
    // AddressSanitizer from refusing to start because its own library is not loaded first. The
    // closing space matters, as the fault position is appended as one more assignment.
    const std::string preload = std::string("LD_PRELOAD='" READ_FAULT_PATH "' ASAN_OPTIONS=verify_asan_link_order=0 ");
    // at is the fault position in the file, and steps the number of lines written before it is
    // met. record2 - 10 is still in frame 1, so no step comes out. The last byte of the file
    // belongs to record 4, so three steps do.
    const struct {
        size_t at;
        std::string reason;
        int steps;
    } cases[] = {
        {0, "cannot be read", 0},
        {100, "cannot be read", 0},
        {record2 - 10, "cannot be read", 0},
        {record3 + 30, "frame record 3 (step 3) cannot be read", 2},
        {s.bytes.size() - 1, "frame record 4 (step 4) cannot be read", 3},
    };
    for (const auto& c : cases) {
        const Result r = RunFlicdump({"--rects", path}, preload + "ZOETRA_TEST_READ_FAULT_AT=" + std::to_string(c.at));
        EXPECT_EQ(r.status, 1) << c.at;
        EXPECT_EQ(r.err, "flicdump: " + path + ": " + c.reason + "\n") << c.at;
        EXPECT_EQ(Lines(Text(r.out)), c.steps) << c.at;
    }
    // The same file without a fault reads whole.
    EXPECT_EQ(RunFlicdump({"--rects", path}, preload).status, 0);
}

// --png writes what the raw output holds: the same indices, the same
// palette, as an 8-bit indexed PNG, one file a step, numbered from 1.
TEST(Flicdump, PngFilesHoldThePicturesAndPalettes) {
    const Small s;
    const TempFile file(s.bytes);
    const TempDir dir;
    const Result raw = RunFlicdump({"--frames", "6", file.path()});
    ASSERT_EQ(raw.status, 0) << raw.err;
    // Six steps go two beyond the cycle of four, so the PNG files are compared past the loop as
    // well.
    const Result r = RunFlicdump({"--png", dir / "step-%03d.png", "--frames", "6", file.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    for (size_t k = 0; k < 6; ++k) {
        char name[32];
        // Steps count from 0 in the raw output and from 1 in the file names: k = 0 is
        // "step-001.png".
        std::snprintf(name, sizeof name, "step-%03zu.png", k + 1);
        const Png png = ReadPng(dir / name);
        ASSERT_TRUE(png.ok) << name << ": colour type " << png.colorType << ", depth " << png.bitDepth;
        EXPECT_EQ(png.cx, static_cast<png_uint_32>(Small::cx));
        EXPECT_EQ(png.cy, static_cast<png_uint_32>(Small::cy));
        // Indices first and then the palette, the order of a raw step, so one comparison covers
        // both.
        Bytes both = png.pixels;
        both.insert(both.end(), png.palette.begin(), png.palette.end());
        EXPECT_EQ(both, RawStep(raw.out, k, Small::cx * Small::cy)) << name;
    }
    // Exactly one file a step: nothing is written for a seventh.
    EXPECT_FALSE(std::filesystem::exists(dir / "step-007.png"));

    // By default one cycle; the whole picture of the sample too.
    const Result sample = RunFlicdump({"--png=" + (dir / "s%d.png"), "--frames=2", "#302"});
    EXPECT_EQ(sample.status, 0) << sample.err;
    const Png s2 = ReadPng(dir / "s2.png");
    EXPECT_TRUE(s2.ok);
    // 64,000 pixels, close to the limit of 65,535, where the other pictures of this test have 32.
    EXPECT_EQ(s2.cx * s2.cy, 320u * 200u);
    EXPECT_EQ(s2.palette.size(), 768u);

    // A full disk: the message says so, the device stays.
    for (const char* size : {"16", "4096"}) {  // caught at the close, and by libpng
        // Scaled to 16 the picture is 16 x 8 and its PNG is small enough to wait in a buffer until
        // the file is closed; scaled to 4096 it is 4096 x 2048 and the write fails while libpng is
        // still working. Both ways must end in the same message.
        const Result full = RunFlicdump({"--thumbnail", size, file.path(), "/dev/full"});
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err, "flicdump: /dev/full: cannot write: No space left on device\n");
    }
    // Ordinary outputs are renamed into place, which would put a regular file where the device is,
    // so a device needs other treatment.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));

    // The message names the file of step 1, with the number filled in, and not the pattern.
    const Result unwritable = RunFlicdump({"--png", dir / "none/x%d.png", file.path()});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.err, "flicdump: " + (dir / "none/x1.png") + ": cannot write: No such file or directory\n");
}

TEST(Flicdump, PngPatternsHoldOneNumber) {
    const Small s;
    const TempFile file(s.bytes);
    const TempDir dir;
    // One plain whole number is accepted, with printf's flags and a width: "%-3i" gives "1  ",
    // padded on the right. "%%" is a percent sign and not a number, and no extension is required.
    // A second number, a missing one, a length modifier, a precision, a width of 1000, "*" or
    // another conversion is refused; in printf, "%s", "%n" and "*" would each want an argument
    // other than the step number.
    const struct {
        const char* pattern;
        const char* first;  // null: refused
    } cases[] = {
        {"f%d.png", "f1.png"},
        {"f%04d.png", "f0001.png"},
        {"f%-3i.png", "f1  .png"},
        {"f%+d.png", "f+1.png"},
        {"%u", "1"},
        {"100%%-%d", "100%-1"},
        {"f.png", nullptr},
        {"f%d%d.png", nullptr},
        {"f%s.png", nullptr},
        {"f%n%d.png", nullptr},
        {"f%d%", nullptr},
        {"f%ld.png", nullptr},
        {"f%.3d.png", nullptr},
        {"f%1000d.png", nullptr},
        {"f%*d.png", nullptr},
        {"%x", nullptr},
    };
    for (const auto& c : cases) {
        const Result r = RunFlicdump({"--frames", "1", "--png", dir / c.pattern, file.path()});
        if (c.first) {
            EXPECT_EQ(r.status, 0) << c.pattern << ": " << r.err;
            EXPECT_TRUE(ReadPng(dir / c.first).ok) << c.pattern;
        } else {
            // A refused pattern is a wrong command line, so the status is 2.
            EXPECT_EQ(r.status, 2) << c.pattern;
            EXPECT_NE(r.err.find("--png: the pattern"), std::string::npos) << r.err;
        }
    }
    // Valid patterns that still fail: combined with another choice of output, or with the pattern
    // missing after the option.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--png", "f%d.png", "--rects", file.path()},
                                                 std::vector<std::string>{"--png", "f%d.png", "--null", file.path()},
                                                 std::vector<std::string>{file.path(), "--png"}}) {
        EXPECT_EQ(RunFlicdump(args).status, 2) << args[0];
    }
}

// The thumbnail is frame 1 scaled by a whole number: each pixel repeated
// when it grows, the middle pixel of each n x n block when it shrinks.
TEST(Flicdump, ThumbnailsScaleByWholeNumbers) {
    // Growing uses the largest whole factor that fits: 20 / 8 gives 2, so the result is 16 wide
    // and not 20. Shrinking rounds up so that the longer side fits: 320 in 128 needs 3 and gives
    // 106 x 66. 30000 x 2 in 256 needs 118, and the height of 2 / 118 = 0 is raised to 1.
    const struct {
        int cx, cy, size, grow, shrink;
    } cases[] = {
        {8, 4, 128, 16, 1},    {8, 4, 8, 1, 1},       {8, 4, 20, 2, 1},      {200, 150, 128, 1, 2},
        {255, 255, 128, 1, 2}, {320, 200, 256, 1, 2}, {320, 200, 128, 1, 3}, {30000, 2, 256, 1, 118},
    };
    const TempDir dir;
    for (const auto& c : cases) {
        const Bytes img = TestImage(c.cx, c.cy, 1);
        const TempFile file(fliwriter::Serialize(FileWith(c.cx, c.cy, img, TestPalette(2), {})));
        const std::string out = dir / "thumb.png";
        const Result r = RunFlicdump({"--thumbnail", std::to_string(c.size), file.path(), out});
        ASSERT_EQ(r.status, 0) << r.err;
        const Png png = ReadPng(out);
        ASSERT_TRUE(png.ok);
        const int cxOut = c.grow > 1 ? c.cx * c.grow : std::max(1, c.cx / c.shrink);
        const int cyOut = c.grow > 1 ? c.cy * c.grow : std::max(1, c.cy / c.shrink);
        EXPECT_EQ(png.cx, static_cast<png_uint_32>(cxOut)) << c.cx << "x" << c.cy << " in " << c.size;
        EXPECT_EQ(png.cy, static_cast<png_uint_32>(cyOut)) << c.cx << "x" << c.cy << " in " << c.size;
        EXPECT_LE(std::max(png.cx, png.cy), static_cast<png_uint_32>(c.size));
        EXPECT_EQ(png.palette, fliwriter::WidenedRgb(TestPalette(2)));
        auto source = [&](int i, int side) {
            return std::min(c.shrink > 1 ? i * c.shrink + c.shrink / 2 : i / c.grow, side - 1);
        };
        // Mismatches are counted, so a wrong scaling gives one failure and not one for each pixel.
        int wrong = 0;
        for (int y = 0; y < cyOut; ++y)
            for (int x = 0; x < cxOut; ++x)
                wrong += png.pixels[static_cast<size_t>(y) * cxOut + x] !=
                         img[static_cast<size_t>(source(y, c.cy)) * c.cx + source(x, c.cx)];
        EXPECT_EQ(wrong, 0) << c.cx << "x" << c.cy << " in " << c.size;
    }
    const TempFile flc([] {
        Small s;
        s.bytes[4] = 0x12;
        return s.bytes;
    }());
    const Result r = RunFlicdump({"--thumbnail", "128", flc.path(), dir / "flc.png"});
    EXPECT_EQ(r.status, 1);
    // A source that is refused must leave no output file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(dir / "flc.png"));
    // "a.fli" need not exist: the expected status is 2 and not 1, so the arguments are judged
    // before the file is opened.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--thumbnail", "0", "a.fli", "b.png"},
          std::vector<std::string>{"--thumbnail", "128", "a.fli"},
          std::vector<std::string>{"--thumbnail", "128", "--rects", "a.fli", "b.png"},
          std::vector<std::string>{"--thumbnail", "5000", "a.fli", "b.png"}}) {
        EXPECT_EQ(RunFlicdump(args).status, 2) << args[1];
    }
}

// Binary output is not written into a terminal: nothing is written, the
// line says what to use instead, and the exit status is 2. Text and files
// are written as usual.
TEST(Flicdump, BinaryOutputIsNotWrittenIntoATerminal) {
    // A pseudo-terminal stands in for a real one. O_NOCTTY keeps it from becoming the controlling
    // terminal of the test process, and grantpt and unlockpt must come before its other end can be
    // opened. The master stays open through all the runs, since that end stops working once it is
    // closed.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string tty = ::ptsname(master);
    const Small s;
    const TempFile file(s.bytes);
    const TempDir dir;
    // An empty said matches whatever is on standard error, so the last three cases rest on the
    // exit status. With --png the pictures go to files, so the terminal does not matter.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* said;  // the start of the line on standard error
    } cases[] = {
        {{file.path()}, 2, "flicdump: standard output is a terminal: the raw pictures are not written to it; use"},
        {{"--thumbnail", "64", file.path(), "-"}, 2, "flicdump: standard output is a terminal: the PNG picture"},
        {{"--rects", file.path()}, 0, ""},
        {{"--null", file.path()}, 0, ""},
        {{"--png", dir / "t%d.png", file.path()}, 0, ""},
    };
    for (const auto& c : cases) {
        const TempFile err(Bytes{}, ".err");
        // bounded: a program that wrote the pictures would fill the terminal and wait
        std::string cmd = "timeout 20 '" FLICDUMP_PATH "'";
        for (const auto& a : c.args) cmd += " '" + a + "'";
        cmd += " >'" + tty + "' 2>'" + err.path() + "' </dev/null";
        const int rc = std::system(cmd.c_str());
        // timeout gives status 124 when the time runs out, so a program stuck on a full terminal
        // shows up as a wrong status and does not hang the test.
        EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, c.status) << c.args[0];
        EXPECT_EQ(Slurp(err.path()).rfind(c.said, 0), 0u) << Slurp(err.path());
    }
    ::close(master);
}

// "-" as the thumbnail's output is standard output.
TEST(Flicdump, AThumbnailToStandardOutput) {
    const Small s;
    const TempFile file(s.bytes);
    const TempDir dir;
    const Result named = RunFlicdump({"--thumbnail", "32", file.path(), dir / "t.png"});
    ASSERT_EQ(named.status, 0) << named.err;
    const Result r = RunFlicdump({"--thumbnail", "32", file.path(), "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    // "-" must not be taken as a file name, which would leave a file called "-" in the working
    // directory.
    EXPECT_FALSE(std::filesystem::exists("-"));
    const std::string png = Slurp(dir / "t.png");
    // The same picture gives the same bytes by either way out, so nothing else is mixed into
    // standard output.
    EXPECT_EQ(Text(r.out), png);
    // A PNG signature begins with the byte 0x89, so the letters stand at positions 1 to 3.
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

// Every file is written beside its name and renamed into place: a link at the
// name is replaced and its target left alone, a file there is replaced whole
// or, when the write fails, not at all; no temporary file stays behind.
TEST(Flicdump, OutputsReplaceNamesAndNeverWriteThroughThem) {
    const Small s;
    const TempFile file(s.bytes);
    const TempDir dir;
    const std::string victim = dir / "victim";
    // Gives both outputs the same start. remove takes away a link and not its target, and the
    // victim gets its known contents again for the next comparison.
    const auto reset = [&] {
        std::filesystem::remove(dir / "f-1.png");
        std::filesystem::remove(dir / "thumb.png");
        Store(victim, Bytes{'k', 'e', 'e', 'p'});
    };
    // Lists all names in the folder, hidden ones included, so a leftover temporary file under any
    // name is found. The order of a directory listing is unspecified, hence the sort.
    const auto folderHolds = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir / "")) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    for (const std::string& out : {std::string("f-1.png"), std::string("thumb.png")}) {
        const std::vector<std::string> args =
            out == "f-1.png" ? std::vector<std::string>{"--frames", "1", "--png", dir / "f-%d.png", file.path()}
                             : std::vector<std::string>{"--thumbnail", "32", file.path(), dir / out};
        reset();
        // The output name leads to the victim. Opening it for writing in the usual way would
        // follow the link and overwrite "keep"; renaming a finished file over it replaces only the
        // link.
        std::filesystem::create_symlink(victim, dir / out);
        const Result r = RunFlicdump(args);
        EXPECT_EQ(r.status, 0) << out << ": " << r.err;
        EXPECT_EQ(Slurp(victim), "keep") << out;
        EXPECT_FALSE(std::filesystem::is_symlink(dir / out)) << out;
        EXPECT_TRUE(ReadPng(dir / out).ok) << out;
        EXPECT_EQ(folderHolds(), (std::vector<std::string>{out, "victim"})) << out;
    }
    // A write that fails (a file size limit, as a full disk would) leaves the
    // old file as it was.
    Store(dir / "thumb.png", Bytes{'o', 'l', 'd'});
    const TempFile err(Bytes{}, ".err");
    // Ignoring XFSZ lets a write beyond the limit fail with an error; otherwise the signal would
    // end the program before it could report or tidy up. An ignored signal stays ignored in the
    // program the shell starts. The limit is a single block, which the 4096 x 2048 picture exceeds
    // while the error message fits.
    const std::string cmd = "trap '' XFSZ; ulimit -f 1; '" FLICDUMP_PATH "' --thumbnail 4096 '" + file.path() + "' '" +
                            (dir / "thumb.png") + "' 2>'" + err.path() + "'";
    // The limit and the trap are set in a shell of their own. The command sits in double quotes
    // there, so it can hold single quotes but no double ones.
    const int rc = std::system(("sh -c \"" + cmd + "\"").c_str());
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 1) << Slurp(err.path());
    EXPECT_EQ(Slurp(err.path()), "flicdump: " + (dir / "thumb.png") + ": cannot write: File too large\n");
    // The old contents survive because the new picture never reached its final name, and the
    // listing after this shows that the partial file was removed.
    EXPECT_EQ(Slurp(dir / "thumb.png"), "old");
    EXPECT_EQ(folderHolds(), (std::vector<std::string>{"thumb.png", "victim"}));
}
