// Helpers of the decoding tests: animations from the writer as files, opened
// through the kernel's file calls, and a player-like driver of the decoders.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/kernel.h"
#include "api/runtime.h"
#include "flic_decode.h"
#include "flic_sequence.h"
#include "fliwriter.h"

namespace zoetra::test::flic {

using fliwriter::Bytes;

// A file with given bytes in the temporary folder, removed at the end.
class TempFile {
public:
    explicit TempFile(const Bytes& bytes, const char* suffix = ".fli") {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/zoetra-flic-XXXXXX" + suffix;
        std::vector<char> name(path_.begin(), path_.end());
        name.push_back(0);
        int fd = mkstemps(name.data(), static_cast<int>(std::strlen(suffix)));
        EXPECT_GE(fd, 0);
        path_ = name.data();
        if (fd >= 0) {
            size_t done = 0;
            while (done < bytes.size()) {
                ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            EXPECT_EQ(done, bytes.size());
            ::close(fd);
        }
    }
    ~TempFile() { ::unlink(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// An open file handle over a temporary file, closed at the end.
class OpenFile {
public:
    explicit OpenFile(const Bytes& bytes) : file_(bytes) {
        USHORT action = 0;
        EXPECT_EQ(DosOpen(file_.path().c_str(), &hf_, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                          OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY, 0),
                  NO_ERROR);
    }
    ~OpenFile() {
        if (hf_) DosClose(hf_);
    }
    HFILE hf() const { return hf_; }
    ULONG tell() const {
        ULONG pos = 0;
        EXPECT_EQ(DosChgFilePtr(hf_, 0, FILE_CURRENT, &pos), NO_ERROR);
        return pos;
    }
    void seek(ULONG pos) const {
        ULONG got = 0;
        EXPECT_EQ(DosChgFilePtr(hf_, static_cast<LONG>(pos), FILE_BEGIN, &got), NO_ERROR);
    }

private:
    TempFile file_;
    HFILE hf_ = 0;
};

// The lead-in record as ReadLeadIn fills it, released at the end.
struct LeadIn : FLICLEADIN {
    FlicStatus status;
    BOOL ok;

    explicit LeadIn(HFILE hf) : FLICLEADIN{}, status(ReadLeadIn(hf, nullptr, this)), ok(status == FlicStatus::Ok) {}
    ~LeadIn() { FreeLeadIn(this); }
    LeadIn(const LeadIn&) = delete;
    LeadIn& operator=(const LeadIn&) = delete;
    Bytes paletteBytes() const { return pbPalette ? Bytes(pbPalette, pbPalette + 3 * usColors) : Bytes(); }
    Bytes dataBytes() const {
        return pbChunkData ? Bytes(pbChunkData, pbChunkData + ChunkDataLength(pChunk)) : Bytes();
    }
};

// Plays a file through the player's own sequence (flic_sequence.h): lead-in,
// frame 1, colour table, then one step per call.
class Player {
public:
    // mapped: each step decodes the file's bytes in memory, as a player of a
    // mapped file does, instead of reading the file.
    explicit Player(const Bytes& file, bool mapped = false) : file_(file), bytes_(file), mapped_(mapped) {
        ok_ = FlicSeqOpen(&seq_, file_.path().c_str()) == FlicStatus::Ok && FlicSeqFirstFrame(&seq_);
        if (ok_) rect_ = RECTL{0, 0, seq_.leadIn.pHeader->width, seq_.leadIn.pHeader->height};
        if (ok_) mapPos_ = seq_.leadIn.ulLoopPos;
    }
    ~Player() { FlicSeqClose(&seq_); }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    bool ok() const { return ok_; }
    const FLICHEADER* header() const { return seq_.leadIn.pHeader; }
    ULONG loop() const { return seq_.leadIn.ulLoopPos; }
    ULONG tell() const {
        if (mapped_) return mapPos_;
        ULONG pos = 0;
        EXPECT_EQ(DosChgFilePtr(seq_.hf, 0, FILE_CURRENT, &pos), NO_ERROR);
        return pos;
    }

    // One frame-loop step, from the file or from its bytes; FALSE when the
    // frame cannot be decoded (status() says why).
    BOOL step() {
        status_ = mapped_
                      ? FlicSeqNextFrameBytes(&seq_, bytes_.data(), static_cast<ULONG>(bytes_.size()), &mapPos_, &rect_)
                      : FlicSeqNextFrame(&seq_, &rect_);
        return status_ == FlicStatus::Ok;
    }
    FlicStatus status() const { return status_; }
    // Bottom-up frame buffer, and the same in file order.
    Bytes buffer() const {
        return Bytes(seq_.pbFrame,
                     seq_.pbFrame + static_cast<size_t>(seq_.leadIn.pHeader->width) * seq_.leadIn.pHeader->height);
    }
    Bytes picture() const {
        return fliwriter::FlipLines(buffer(), seq_.leadIn.pHeader->width, seq_.leadIn.pHeader->height);
    }
    // Colour-table entries (blue, green, red), 256 x 3 bytes.
    Bytes entries() const {
        const BYTE* pe = reinterpret_cast<const BYTE*>(seq_.pct) + COLORTABLE_ENTRY(0);
        return Bytes(pe, pe + 768);
    }
    fliwriter::Rect rect() const { return fliwriter::Rect{rect_.xLeft, rect_.yBottom, rect_.xRight, rect_.yTop}; }

private:
    TempFile file_;
    Bytes bytes_;
    bool mapped_;
    ULONG mapPos_ = 0;
    FLICSEQUENCE seq_{};
    bool ok_ = false;
    RECTL rect_{};
    FlicStatus status_ = FlicStatus::Ok;
};

inline std::ostream& operator<<(std::ostream& os, const fliwriter::Rect& r) {
    return os << "(" << r.xLeft << ", " << r.yBottom << ", " << r.xRight << ", " << r.yTop << ")";
}

// A palette whose entries all differ: entry i is (i % 64, (i / 4) % 64, 63 - i % 64).
inline fliwriter::Palette TestPalette(int seed = 0) {
    fliwriter::Palette p{};
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = static_cast<std::uint8_t>((i + seed) % 64);
        p[3 * i + 1] = static_cast<std::uint8_t>((i / 4 + seed) % 64);
        p[3 * i + 2] = static_cast<std::uint8_t>(63 - (i + seed) % 64);
    }
    return p;
}

// A picture with some structure (stripes and a gradient), file order.
inline Bytes TestImage(int cx, int cy, int seed = 0) {
    Bytes img(static_cast<size_t>(cx) * cy);
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            img[static_cast<size_t>(y) * cx + x] =
                static_cast<std::uint8_t>(((x / 7) * 3 + y + seed) % 5 == 0 ? 200 : (x + 2 * y + seed) & 0xFF);
    return img;
}

// A usual two-chunk frame 1 and given later frames; header fields as given.
inline fliwriter::File FileWith(int cx, int cy, const Bytes& image, const fliwriter::Palette& pal,
                                std::vector<fliwriter::Frame> later) {
    fliwriter::File f;
    f.header.width = static_cast<std::int16_t>(cx);
    f.header.height = static_cast<std::int16_t>(cy);
    fliwriter::Frame first;
    first.chunks = {fliwriter::ColorAll(pal), fliwriter::Brun(image, cx, cy)};
    f.frames.push_back(first);
    for (auto& fr : later) f.frames.push_back(std::move(fr));
    return f;
}

inline fliwriter::Frame FrameOf(std::vector<fliwriter::Chunk> chunks) {
    fliwriter::Frame f;
    f.chunks = std::move(chunks);
    return f;
}

}  // namespace zoetra::test::flic
