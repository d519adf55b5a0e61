// The lead-in: colour widening, palette order, the image chunk, the loop
// position, the refused headers and frame 1 in other layouts.
#include <algorithm>
#include "flic_support.h"
#include "kernel_test_hooks.h"

namespace fliwriter = zoetra::fliwriter;

using namespace zoetra::test::flic;
using fliwriter::Bytes;

// Shifts a 6-bit value up two places and copies its low two bits into the gap, so the range ends
// meet: 0 stays 0 and 63 becomes 252 + 3 = 255. For 62 it is 248 + 2 = 250. Inputs above 63 lose
// their high bits, as 65 gives 260 - 256 = 4, then 4 OR 1 = 5.
TEST(ConvertColor, RepeatsTheLowBitsOfTheInput) {
    // clang-format off
    const struct {
        int in, out;
    } cases[] = {{0, 0}, {1, 5}, {2, 10}, {3, 15}, {31, 127}, {32, 128}, {62, 250}, {63, 255},
                 // outside 0..63: (v * 4) mod 256, OR (v AND 3)
                 {64, 0}, {65, 5}, {255, 255}, {128, 0}};
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(ConvertColor(static_cast<BYTE>(c.in)), c.out) << "v = " << c.in;
}

// Takes a two-chunk frame 1 through ReadLeadIn and compares each result with what the writer put
// into the file. The other tests change one thing at a time from this layout.
TEST(LeadIn, ReadsAUsualFile) {
    const int cx = 320, cy = 200;
    fliwriter::Palette pal = TestPalette(3);
    // Three different positions but one non-zero value: a red of 63 shows which byte of the BGR
    // triple it lands in, and that it was widened to 255.
    pal[0] = 63, pal[1] = 0, pal[2] = 0;  // entry 0: red 63, green 0, blue 0
    Bytes img = TestImage(cx, cy);
    fliwriter::File f = FileWith(cx, cy, img, pal, {fliwriter::Frame{}, fliwriter::Frame{}});
    f.header.speed = 10;
    const Bytes bytes = fliwriter::Serialize(f);
    OpenFile file(bytes);
    LeadIn lead(file.hf());
    ASSERT_TRUE(lead.ok);
    EXPECT_EQ(lead.pHeader->frames, 2);
    EXPECT_EQ(lead.pHeader->width, cx);
    EXPECT_EQ(lead.pHeader->height, cy);
    EXPECT_EQ(lead.pHeader->speed, 10);
    EXPECT_EQ(lead.pHeader->packets, 1);
    EXPECT_EQ(lead.pHeader->skip, 0);
    EXPECT_EQ(lead.pHeader->count, 0);
    // The block holds the start of the file byte for byte, so the fields checked above are the
    // file's own values, not converted ones.
    EXPECT_EQ(std::memcmp(lead.pHeader, bytes.data(), CB_FLICHEADER), 0);
    ASSERT_EQ(lead.usColors, 256);
    EXPECT_EQ(lead.paletteBytes(), fliwriter::WidenedBgr(pal));
    EXPECT_EQ(lead.pbPalette[0], 0);    // bBlue
    EXPECT_EQ(lead.pbPalette[1], 0);    // bGreen
    EXPECT_EQ(lead.pbPalette[2], 255);  // bRed
    const fliwriter::Chunk brun = fliwriter::Brun(img, cx, cy);
    EXPECT_EQ(lead.pChunk->type, FLI_BRUN);
    // A chunk's size counts its own 6-byte header, so the data is 6 bytes shorter than the size
    // says.
    EXPECT_EQ(lead.pChunk->size, brun.data.size() + 6);
    EXPECT_EQ(lead.dataBytes(), brun.data);
    // 128 bytes of file header, 16 of frame header and 778 of colour chunk (6 header, 4 for the
    // packet fields, 768 for 256 colours) come before the image chunk.
    EXPECT_EQ(lead.ulLoopPos, 128u + 16 + 778 + brun.data.size() + 6);
    // The file pointer is left exactly where frame 2 begins, so playback can read on without a
    // seek.
    EXPECT_EQ(file.tell(), lead.ulLoopPos);
}

// A FLI_COPY chunk's size field is not used: exactly width x height bytes are
// its data, and the loop position follows them.
TEST(LeadIn, CopyChunkSizeIsCorrected) {
    const int cx = 40, cy = 25;
    const Bytes img = TestImage(cx, cy, 1);
    // The picture needs 1000 + 6 = 1006. The list holds sizes below the chunk header (0, 5), an
    // empty and a one-byte chunk (6, 7), the right size, one too many, a value that is right only
    // in its low 16 bits, and the largest possible.
    const std::uint32_t sizes[] = {0, 5, 6, 7, 1006, 1007, 0x10000 + 1006, 0xFFFFFFFF};
    for (std::uint32_t size : sizes) {
        fliwriter::File f = FileWith(cx, cy, img, TestPalette(), {fliwriter::Frame{}});
        // chunks[0] is the colour chunk and chunks[1] the image chunk, which is replaced here.
        f.frames[0].chunks[1] = fliwriter::Copy(img, size);
        OpenFile file(fliwriter::Serialize(f));
        LeadIn lead(file.hf());
        ASSERT_TRUE(lead.ok) << "size " << size;
        EXPECT_EQ(lead.pChunk->type, FLI_COPY);
        // The size in memory is rewritten to 1006 whatever the file said, so later code can take
        // the data length from it.
        EXPECT_EQ(lead.pChunk->size, static_cast<ULONG>(cx * cy + 6));
        EXPECT_EQ(lead.dataBytes(), img);
        EXPECT_EQ(lead.ulLoopPos, 128u + 16 + 778 + 6 + cx * cy);
    }
}

TEST(LeadIn, CopyOfTheLargestPictureWrapsItsSizeIn16Bits) {
    const int cx = 21845, cy = 3;  // 65,535 pixels; size 65,541 in 16 bits: 5
    Bytes img(cx * cy);
    for (int i = 0; i < cx * cy; ++i) img[i] = static_cast<std::uint8_t>(i * 7);
    fliwriter::File f = FileWith(cx, cy, Bytes(img.size(), 0), TestPalette(), {fliwriter::Frame{}});
    f.frames[0].chunks[1] = fliwriter::Copy(img);
    OpenFile file(fliwriter::Serialize(f));
    LeadIn lead(file.hf());
    ASSERT_TRUE(lead.ok);
    // 65,541 - 65,536 = 5, which is less than a chunk header. Code must ask ChunkDataLength for
    // the length and not subtract 6 from this size in wider arithmetic: in 16 bits 5 - 6 wraps
    // back to 65,535, in 32 bits it does not.
    EXPECT_EQ(lead.pChunk->size, 5u);
    EXPECT_EQ(ChunkDataLength(lead.pChunk), cx * cy);
    EXPECT_EQ(lead.dataBytes(), img);
}

// The loop position is the file's own pointer, so an animation that lies
// inside a larger file gives a position counted from that file's start.
TEST(LeadIn, LoopPositionOfAnAnimationInsideALargerFile) {
    const int cx = 16, cy = 8;
    const Bytes anim = fliwriter::Serialize(FileWith(cx, cy, TestImage(cx, cy), TestPalette(), {fliwriter::Frame{}}));
    // The 300 bytes of 0xA5 after the animation and the 0x5A bytes before it are filler, so a read
    // from the wrong place meets no valid header.
    Bytes outer(1000 + anim.size() + 300, 0xA5);
    std::fill_n(outer.begin(), 1000, BYTE{0x5A});
    std::copy(anim.begin(), anim.end(), outer.begin() + 1000);
    OpenFile file(outer);
    // ReadLeadIn starts at the current file pointer, so the caller has to place it on the
    // animation first.
    file.seek(1000);
    LeadIn lead(file.hf());
    ASSERT_TRUE(lead.ok);
    const ULONG brunSize = static_cast<USHORT>(lead.pChunk->size);
    EXPECT_EQ(lead.ulLoopPos, 1000u + 128 + 16 + 778 + brunSize);
}

// Every refusal leaves only the lead-in block.
TEST(LeadIn, RefusesWhatItCannotPlay) {
    const int cx = 32, cy = 10;
    const Bytes img = TestImage(cx, cy);
    const Bytes good = fliwriter::Serialize(FileWith(cx, cy, img, TestPalette(), {fliwriter::Frame{}}));
    // Offset 922, where the image chunk begins; 154 + 768 palette bytes gives the same number.
    const size_t brunAt = 128 + 16 + 778;
    // Applies one change to a fresh, otherwise valid file, so a refusal can come from that change
    // alone.
    auto with = [&](auto change) {
        fliwriter::File f = FileWith(cx, cy, img, TestPalette(), {fliwriter::Frame{}});
        change(f);
        return fliwriter::Serialize(f);
    };
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
    // Several values catch checks made too narrowly. Depth 0x0108 has 8 in its low byte. 256 x 256
    // is 65,536 pixels, one more than the largest picture accepted above, and is 0 in 16 bits;
    // 32767 x 3 is 98,301, which would pass as 32,765. The cut at 154 + 500 ends inside the
    // palette, and the one at 922 + 3 halfway through the chunk header.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"magic 0xAF12", with([](fliwriter::File& f) { f.header.magic = 0xAF12; })},
        {"magic 0", with([](fliwriter::File& f) { f.header.magic = 0; })},
        {"depth 4", with([](fliwriter::File& f) { f.header.depth = 4; })},
        {"depth 0x0108", with([](fliwriter::File& f) { f.header.depth = 0x108; })},
        {"width 0", with([](fliwriter::File& f) { f.header.width = 0; })},
        {"width -320", with([](fliwriter::File& f) { f.header.width = -320; })},
        {"height 0", with([](fliwriter::File& f) { f.header.height = 0; })},
        {"height -1", with([](fliwriter::File& f) { f.header.height = -1; })},
        {"256 x 256 pixels", with([](fliwriter::File& f) { f.header.width = 256, f.header.height = 256; })},
        {"32767 x 3 pixels", with([](fliwriter::File& f) { f.header.width = 32767, f.header.height = 3; })},
        {"image chunk size 5",
         with([&](fliwriter::File& f) { f.frames[0].chunks[1] = fliwriter::Raw(FLI_BRUN, {}, 5); })},
        {"image chunk size 0",
         with([&](fliwriter::File& f) { f.frames[0].chunks[1] = fliwriter::Raw(FLI_BRUN, {}, 0); })},
        {"image chunk size 65536 (0 in 16 bits)",
         with([&](fliwriter::File& f) { f.frames[0].chunks[1].size = 0x10000; })},
        {"empty file", Bytes{}},
        {"file of 100 bytes", cut(100)},
        {"lead-in only", cut(154)},
        {"cut in the palette", cut(154 + 500)},
        {"cut in the image chunk's header", cut(brunAt + 3)},
        {"cut in the image chunk's data", cut(good.size() - 20)},
    };
    for (const auto& c : cases) {
        OpenFile file(c.bytes);
        LeadIn lead(file.hf());
        EXPECT_FALSE(lead.ok) << c.what;
        // Even the empty file leaves a header block, so a refused lead-in still has something to
        // release.
        EXPECT_NE(lead.pHeader, nullptr) << c.what;
        EXPECT_EQ(lead.pbPalette, nullptr) << c.what;
        EXPECT_EQ(lead.pChunk, nullptr) << c.what;
        EXPECT_EQ(lead.pbChunkData, nullptr) << c.what;
    }
}

// The lead-in block is published where the caller says, accepted or refused,
// and FreeLeadIn takes it back from there; a second FreeLeadIn does nothing.
TEST(LeadIn, PublishesTheLeadInUntilItIsReleased) {
    const int cx = 16, cy = 4;
    fliwriter::File usual = FileWith(cx, cy, TestImage(cx, cy), TestPalette(), {fliwriter::Frame{}});
    fliwriter::File refused = usual;
    refused.header.magic = 0xAF12;
    const struct {
        const char* what;
        Bytes bytes;
        FlicStatus status;
    } cases[] = {{"usual", fliwriter::Serialize(usual), FlicStatus::Ok},
                 {"refused", fliwriter::Serialize(refused), FlicStatus::NotFli}};
    for (const auto& c : cases) {
        OpenFile file(c.bytes);
        // Its own address serves as a non-null marker that no allocated block can share, so a null
        // or a block address found later must have been written by the calls under test.
        PFLICHEADER published = reinterpret_cast<PFLICHEADER>(&published);  // not null before
        FLICLEADIN li;
        EXPECT_EQ(ReadLeadIn(file.hf(), &published, &li), c.status) << c.what;
        ASSERT_NE(li.pHeader, nullptr) << c.what;
        EXPECT_EQ(published, li.pHeader) << c.what;
        EXPECT_EQ(li.ppHeader, &published) << c.what;
        FreeLeadIn(&li);
        EXPECT_EQ(published, nullptr) << c.what;
        EXPECT_EQ(li.pHeader, nullptr) << c.what;
        // The marker is put back so that a second FreeLeadIn that still wrote null through the old
        // pointer would show.
        published = reinterpret_cast<PFLICHEADER>(&published);
        FreeLeadIn(&li);
        EXPECT_EQ(published, reinterpret_cast<PFLICHEADER>(&published)) << c.what;
    }
}

// Each allocation that ReadLeadIn makes may fail; it then fails cleanly (the
// leak checker sees any block left behind).
TEST(LeadIn, FailsCleanlyWhenAnAllocationFails) {
    const int cx = 24, cy = 6;
    const Bytes img = TestImage(cx, cy);
    fliwriter::File usual = FileWith(cx, cy, img, TestPalette(), {fliwriter::Frame{}});
    fliwriter::File walked = usual;  // colour in two packets: frame 1 is walked
    // 100 + 156 = 256 colours, three bytes each, hence 300 and 468 bytes. The palette is still
    // complete, but the packet count of 2 takes the file off the usual path.
    walked.frames[0].chunks[0] = fliwriter::ColorPackets({{0, 100, Bytes(300, 7)}, {0, 156, Bytes(468, 9)}});
    for (const fliwriter::File* f : {&usual, &walked}) {
        const Bytes bytes = fliwriter::Serialize(*f);
        int failures = 0;
        // Fails the first allocation, then the second, and so on, with a newly opened file each
        // time, until a run gets through without reaching the failing one.
        for (ULONG k = 0; k < 16; ++k) {
            OpenFile file(bytes);
            // The counter only grows, so it is compared with its value before the run to tell
            // whether the armed failure was hit.
            const ULONG before = KernelTestFailedAllocations();
            KernelTestFailAllocations(k, 1);
            LeadIn lead(file.hf());
            // Disarmed before the checks, since a failure not yet used up would otherwise strike
            // some later allocation.
            KernelTestFailAllocations(0, 0);
            if (KernelTestFailedAllocations() == before) {
                EXPECT_TRUE(lead.ok) << "no allocation failed at " << k;
                break;
            }
            ++failures;
            EXPECT_FALSE(lead.ok) << "allocation " << k + 1 << " failed";
            // The header block is the first allocation; once it exists, later failures keep it, as
            // a refusal does.
            EXPECT_EQ(lead.pHeader == nullptr, k == 0);
            EXPECT_EQ(lead.pbPalette, nullptr);
            EXPECT_EQ(lead.pChunk, nullptr);
            EXPECT_EQ(lead.pbChunkData, nullptr);
        }
        // Guards against a hook that never fires, with which the loop would end at k = 0 and prove
        // nothing.
        EXPECT_GE(failures, 4);
    }
}

// Frame 1 in other layouts is walked by its chunk list; the result comes back
// as a palette and a FLI_COPY chunk, and playback goes on from frame 2.
TEST(LeadIn, WalksFrame1InOtherLayouts) {
    const int cx = 20, cy = 12;
    const fliwriter::Palette pal = TestPalette(5);
    const Bytes img = TestImage(cx, cy, 2);
    const Bytes black(static_cast<size_t>(cx) * cy, 0);
    Bytes img2 = img;
    // Six pixels of row 4, offsets 83 to 88.
    for (int x = 3; x < 9; ++x) img2[static_cast<size_t>(4) * cx + x] = 77;
    const fliwriter::LcResult lcFromBlack = *fliwriter::Lc(black, img, cx, cy);
    const fliwriter::LcResult lcToImg2 = *fliwriter::Lc(img, img2, cx, cy);
    fliwriter::Palette half{};  // only entries 0..99 and 200..255 set
    std::copy(pal.begin(), pal.begin() + 300, half.begin());
    std::copy(pal.begin() + 600, pal.end(), half.begin() + 600);
    // The second packet's skip counts from the end of the first: 100 + 100 = entry 200, and 56
    // entries reach 255. Entries 100..199 are named by neither packet and must come back black.
    const fliwriter::Chunk twoPackets = fliwriter::ColorPackets(
        {{0, 100, Bytes(pal.begin(), pal.begin() + 300)}, {100, 56, Bytes(pal.begin() + 600, pal.end())}});
    // Two spare bytes make the 778-byte chunk 780 long, so the next chunk is found only by going
    // by the size and not by where the colours end.
    fliwriter::Chunk padded = fliwriter::ColorAll(pal);
    padded.data.push_back(0);
    padded.data.push_back(0);

    struct Case {
        const char* what;
        std::vector<fliwriter::Chunk> chunks;
        std::optional<std::int16_t> chunkCount;
        Bytes picture;
        fliwriter::Palette palette;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, std::vector<fliwriter::Chunk> chunks, const Bytes& picture,
                   const fliwriter::Palette& palette, std::optional<std::int16_t> count = {}) {
        cases.push_back(Case{what, std::move(chunks), count, picture, palette});
    };
    add("palette in two packets", {twoPackets, fliwriter::Brun(img, cx, cy)}, img, half);
    add("image chunk first", {fliwriter::Brun(img, cx, cy), fliwriter::ColorAll(pal)}, img, pal);
    add("a third chunk", {fliwriter::ColorAll(pal), fliwriter::Brun(img, cx, cy), lcToImg2.chunk}, img2, pal);
    add("FLI_LC over black", {fliwriter::ColorAll(pal), lcFromBlack.chunk}, img, pal);
    add("FLI_BLACK", {fliwriter::ColorAll(pal), fliwriter::Black()}, black, pal);
    add("FLI_COPY alone", {fliwriter::Copy(img)}, img, fliwriter::Palette{});
    add("colour chunk of 780 bytes", {padded, fliwriter::Brun(img, cx, cy)}, img, pal);
    add("an unknown chunk", {fliwriter::ColorAll(pal), fliwriter::Raw(18, Bytes(33, 1)), fliwriter::Copy(img)}, img,
        pal);
    add("no chunks", {}, black, fliwriter::Palette{});
    add("chunk count -3", {}, black, fliwriter::Palette{}, std::int16_t{-3});
    for (const auto& c : cases) {
        // Frame 2 holds just the difference from the expected picture to img2, so reaching img2
        // also depends on frame 1 having been decoded right.
        fliwriter::File f = FileWith(cx, cy, img, pal, {FrameOf({fliwriter::LcChunk(c.picture, img2, cx, cy)})});
        f.frames[0].chunks = c.chunks;
        f.frames[0].chunkCount = c.chunkCount;
        const Bytes bytes = fliwriter::Serialize(f);
        Player player(bytes);
        ASSERT_TRUE(player.ok()) << c.what;
        {
            OpenFile of(bytes);
            LeadIn lead(of.hf());
            ASSERT_TRUE(lead.ok) << c.what;
            EXPECT_EQ(lead.pChunk->type, FLI_COPY) << c.what;
        }
        // The loop position must follow the frame as stored in the file, not the FLI_COPY chunk
        // that replaces it in memory.
        EXPECT_EQ(player.loop(), 128 + fliwriter::SerializeFrame(f.frames[0]).size()) << c.what;
        EXPECT_EQ(player.picture(), c.picture) << c.what;
        EXPECT_EQ(player.entries(), fliwriter::WidenedBgr(c.palette)) << c.what;
        ASSERT_TRUE(player.step()) << c.what;
        EXPECT_EQ(player.picture(), img2) << c.what;
        ASSERT_TRUE(player.step()) << c.what;  // back to frame 2 from the loop position
        EXPECT_EQ(player.picture(), img2) << c.what;
    }
}

TEST(LeadIn, RefusesAFrame1WhoseChunksCannotBeRead) {
    const int cx = 20, cy = 12;
    const Bytes img = TestImage(cx, cy);
    const struct {
        const char* what;
        std::vector<fliwriter::Chunk> chunks;
        // Bytes taken off the end of the file.
        size_t cutTail;
    } cases[] = {
        {"chunk size 3", {fliwriter::ColorAll(TestPalette()), fliwriter::Raw(FLI_LC, {}, 3)}, 0},
        {"three chunks, file ends in the third",
         {fliwriter::ColorAll(TestPalette()), fliwriter::Brun(img, cx, cy), fliwriter::Raw(FLI_LC, Bytes(40, 0))},
         10},
    };
    for (const auto& c : cases) {
        // No frames follow frame 1, so the 10 bytes cut off belong to its third chunk, whose 40
        // data bytes then end early.
        fliwriter::File f = FileWith(cx, cy, img, TestPalette(), {});
        f.frames[0].chunks = c.chunks;
        Bytes bytes = fliwriter::Serialize(f);
        bytes.resize(bytes.size() - c.cutTail);
        OpenFile file(bytes);
        LeadIn lead(file.hf());
        EXPECT_FALSE(lead.ok) << c.what;
        EXPECT_EQ(lead.pbPalette, nullptr) << c.what;
    }
}

// A read that fails is told apart from a file that ends early.
TEST(LeadIn, AFailedReadIsNotATruncatedFile) {
    FLICSEQUENCE seq;
    // a handle that is not open: every read fails
    EXPECT_EQ(FlicSeqOpenHandle(&seq, static_cast<HFILE>(KernelTestMaxOpenFiles())), FlicStatus::CannotRead);
    // Unlike a refusal by ReadLeadIn, which keeps the header block for FreeLeadIn, a failed open
    // of the sequence leaves no block to the caller.
    EXPECT_EQ(seq.leadIn.pHeader, nullptr);
    char sz[64];
    FlicStatusText(FlicStatus::CannotRead, &seq, sz, sizeof sz);
    EXPECT_STREQ(sz, "cannot be read");
}
