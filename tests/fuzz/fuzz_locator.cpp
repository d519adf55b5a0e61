// Fuzz target over the reading of the executable's resource module: the input
// is the program file (a bare module or an ELF file carrying one). The
// locator looks up a few resources and reads a little through each handle it
// gives; the platform's loader loads the same resources. No input may leave a
// handle open or a block unreleased.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "api/kernel.h"
#include "api/runtime.h"
#include "flic_locator.h"
#include "kernel_test_hooks.h"

namespace {

// One in-memory file for the whole run, named as the program once; each
// input replaces its contents.
int ProgramFile() {
    static const int fd = [] {
        const int f = memfd_create("fuzz_locator", 0);
        char szPath[64];
        std::snprintf(szPath, sizeof szPath, "/proc/self/fd/%d", f);
        KernelTestSetCommandLine(szPath);
        return f;
    }();
    return fd;
}

bool Store(const uint8_t* data, size_t size) {
    const int fd = ProgramFile();
    if (fd < 0 || ftruncate(fd, 0) != 0) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void Look(USHORT type, USHORT id) {
    const HFILE hf = OpenEmbeddedFlic(type, id);
    if (hf != 0) {
        BYTE ab[154];
        USHORT cb = 0;
        DosRead(hf, ab, sizeof ab, &cb);
        ULONG pos = 0;
        DosChgFilePtr(hf, 0, FILE_CURRENT, &pos);
        DosClose(hf);
    }
    PVOID pv = nullptr;
    ULONG cbData = 0;
    if (DosGetResource2(NULLHANDLE, type, id, &pv, &cbData) == NO_ERROR) {
        // The block is as long as reported: touch both ends.
        volatile BYTE b = static_cast<BYTE*>(pv)[0];
        b = static_cast<BYTE*>(pv)[cbData - 1];
        (void)b;
        DosFreeResource(pv);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!Store(data, size)) return 0;
    Look(RT_FLIC, 302);
    Look(RT_FLIC, 0);
    Look(RT_POINTER, 300);
    Look(RT_DIALOG, 301);
    if (size >= 4) {  // and whatever the input's last four bytes name
        Look(static_cast<USHORT>(data[size - 4] | (data[size - 3] << 8)),
             static_cast<USHORT>(data[size - 2] | (data[size - 1] << 8)));
    }
    if (KernelTestOpenFiles() != 0) std::abort();  // a handle was left open
    return 0;
}
