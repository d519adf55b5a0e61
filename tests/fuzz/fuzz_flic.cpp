// Fuzz target over the lead-in and both decoders: the input is an animation
// file, played through the player's own sequence (lead-in, first frame, colour
// table, then delta frames cycle after cycle with the seek back to the loop
// position), and again over its bytes in memory, as a mapped file is played:
// both roads must give the same pictures, colours and rectangles.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "api/kernel.h"
#include "api/runtime.h"
#include "flic_sequence.h"

namespace {

// One in-memory file for the whole run; each input replaces its contents.
int MemoryFile() {
    static int fd = memfd_create("fuzz_flic", 0);
    return fd;
}

bool Store(const uint8_t* data, size_t size) {
    int fd = MemoryFile();
    if (fd < 0 || ftruncate(fd, 0) != 0) return false;
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Steps decoded per input: enough for a few cycles of small animations.
constexpr int kMaxSteps = 96;

void Play(HFILE hf, HFILE hfMapped, const uint8_t* data, size_t size) {
    FLICSEQUENCE seq, mapped;
    if (FlicSeqOpenHandle(&seq, hf) != FlicStatus::Ok) {
        // a refusal leaves nothing behind
        if (seq.hf || seq.leadIn.pHeader || seq.leadIn.pbPalette || seq.leadIn.pChunk || seq.leadIn.pbChunkData)
            __builtin_trap();
        if (hfMapped) DosClose(hfMapped);
        return;
    }
    const bool fMapped = hfMapped && FlicSeqOpenHandle(&mapped, hfMapped) == FlicStatus::Ok;
    const FLICHEADER* ph = seq.leadIn.pHeader;
    const size_t cbFrame = static_cast<size_t>(ph->width) * static_cast<size_t>(ph->height);
    if (FlicSeqFirstFrame(&seq) && (!fMapped || FlicSeqFirstFrame(&mapped))) {
        ULONG ulPos = fMapped ? mapped.leadIn.ulLoopPos : 0;
        for (int step = 0; step < kMaxSteps; ++step) {
            RECTL rcl{-1, -1, -1, -1};
            const FlicStatus st = FlicSeqNextFrame(&seq, &rcl);
            // the rectangle is always set and inside the frame
            if (rcl.xLeft < 0 || rcl.yBottom < 0 || rcl.xRight > ph->width || rcl.yTop > ph->height ||
                rcl.xLeft > ph->width || rcl.yBottom > ph->height || rcl.xRight < 0 || rcl.yTop < 0)
                __builtin_trap();
            if (fMapped) {
                RECTL rclMapped{-1, -1, -1, -1};
                const FlicStatus stMapped =
                    FlicSeqNextFrameBytes(&mapped, data, static_cast<ULONG>(size), &ulPos, &rclMapped);
                if (stMapped != st || std::memcmp(&rcl, &rclMapped, sizeof rcl) != 0 ||
                    std::memcmp(seq.pbFrame, mapped.pbFrame, cbFrame) != 0 ||
                    std::memcmp(seq.pct, mapped.pct, CB_COLORTABLE(seq.leadIn.usColors)) != 0)
                    __builtin_trap();
            }
            if (st != FlicStatus::Ok) break;
        }
    }
    if (fMapped) FlicSeqClose(&mapped);
    FlicSeqClose(&seq);
}

HFILE Open(const char* pszPath) {
    HFILE hf = 0;
    USHORT usAction = 0;
    if (DosOpen(pszPath, &hf, &usAction, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY,
                0) != NO_ERROR)
        return 0;
    return hf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!Store(data, size)) return 0;
    char szPath[64];
    std::snprintf(szPath, sizeof szPath, "/proc/self/fd/%d", MemoryFile());
    const HFILE hf = Open(szPath);
    if (hf == 0) return 0;
    Play(hf, Open(szPath), data, size);  // the sequences close both handles
    return 0;
}
