// Fuzz target over the lead-in and both decoders: the input is an animation
// file, read through the kernel's file calls exactly as the player reads it
// (lead-in, first frame, colour table, then delta frames cycle after cycle
// with the seek back to the loop position).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "api/kernel.h"
#include "api/runtime.h"
#include "flic_decode.h"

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

void Play(HFILE hf) {
    PFLICHEADER ph = nullptr;
    USHORT cColors = 0;
    PBYTE pbPalette = nullptr;
    PCHUNKHEADER pch = nullptr;
    PBYTE pbData = nullptr;
    ULONG ulLoop = 0;
    if (!ReadLeadIn(hf, &ph, &cColors, &pbPalette, &pch, &pbData, &ulLoop)) {
        if (pbPalette || pch || pbData) __builtin_trap();  // only the lead-in may be left
        RtFree(ph);
        return;
    }
    const USHORT cbFrame = static_cast<USHORT>(ph->width * ph->height);
    PBYTE pbFrame = static_cast<PBYTE>(RtAlloc(cbFrame));
    if (pbFrame) DecodeFirstFrame(pbFrame, pbData, ph, pch);
    RtFree(pch);
    RtFree(pbData);
    PCOLORTABLE pct = static_cast<PCOLORTABLE>(RtAlloc(CB_COLORTABLE(cColors)));
    if (!pbFrame || !pct) {
        RtFree(pct);
        RtFree(pbFrame);
        RtFree(pbPalette);
        RtFree(ph);
        return;
    }
    std::memset(pct, 0, CB_COLORTABLE(cColors));
    std::memcpy(reinterpret_cast<PBYTE>(pct) + COLORTABLE_ENTRY(0), pbPalette, 3u * cColors);
    RtFree(pbPalette);

    SHORT sCounter = 0;
    for (int step = 0; step < kMaxSteps; ++step) {
        if (ph->frames > sCounter) {
            ++sCounter;
        } else {
            ULONG ulPos;
            DosChgFilePtr(hf, static_cast<LONG>(ulLoop), FILE_BEGIN, &ulPos);
            sCounter = 1;
        }
        RECTL rcl{-1, -1, -1, -1};
        const BOOL fOk = DecodeDeltaFrame(hf, pbFrame, &rcl, ph, pct);
        // the rectangle is always set and inside the frame
        if (rcl.xLeft < 0 || rcl.yBottom < 0 || rcl.xRight > ph->width || rcl.yTop > ph->height ||
            rcl.xLeft > ph->width || rcl.yBottom > ph->height || rcl.xRight < 0 || rcl.yTop < 0)
            __builtin_trap();
        if (!fOk) break;
    }
    RtFree(pct);
    RtFree(pbFrame);
    RtFree(ph);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!Store(data, size)) return 0;
    char szPath[64];
    std::snprintf(szPath, sizeof szPath, "/proc/self/fd/%d", MemoryFile());
    HFILE hf = 0;
    USHORT usAction = 0;
    if (DosOpen(szPath, &hf, &usAction, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY,
                0) != NO_ERROR)
        return 0;
    Play(hf);
    DosClose(hf);
    return 0;
}
