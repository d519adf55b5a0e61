// The resource module of an executable file, read with plain file calls.
//
// A resource module has the 16-bit executable layout: an old header whose
// double word at 0x3C gives the position of the new header; the new header
// names the segment table (0x22), the resource table (0x24) and the
// resident-name table (0x26), each relative to itself, and the alignment shift
// count (0x32, low byte). The resource table holds (type, id) pairs of 4 bytes;
// each resource is one segment of its own, and the resource segments are the
// last entries of the segment table in the order of the resource table.
//
// The module is either the whole file (a file of that layout), or, in an ELF
// executable, the contents of the section ".zoetra.res". Positions inside the
// module count from its start; the positions handed out here are absolute in
// the file.
//
// Every value taken from the file is checked before it is used: a position or
// length outside the module, a value that overflows, a table that ends early
// or a short read makes the call fail, and nothing is ever read outside the
// file. Only DosRead and DosChgFilePtr are used; the file pointer is left
// anywhere. No state is kept: the functions are re-entrant.
#pragma once

#include "api/kernel.h"
#include "api/lebytes.h"

// Where the module lies in the file.
struct EXEMODULE {
    ULONG ulBase;  // absolute position of the module's old header
    ULONG cb;      // length of the module
};
typedef EXEMODULE* PEXEMODULE;

// Where one resource's data lie.
struct EXERESOURCE {
    ULONG ulPos;  // absolute position of the first byte
    ULONG cb;     // length the segment table gives (0 there stands for 65,536)
};
typedef EXERESOURCE* PEXERESOURCE;

// Highest segment index the segment table can address (8 x index fits in a
// signed 16-bit offset).
constexpr LONG EXE_MAX_SEGMENT_INDEX = 4095;

namespace exemodule_detail {

// Largest position a seek from the beginning can reach.
constexpr ULONG kMaxSeek = 0x7FFFFFFFu;

using zoetra::bytes::Reader;

inline BOOL Seek(HFILE hf, std::uint64_t ullPos) {
    if (ullPos > kMaxSeek) return FALSE;
    ULONG ulNew = 0;
    return DosChgFilePtr(hf, static_cast<LONG>(ullPos), FILE_BEGIN, &ulNew) == NO_ERROR && ulNew == ullPos;
}

inline BOOL ReadNext(HFILE hf, PVOID pv, USHORT cb) {
    USHORT cbRead = 0;
    return DosRead(hf, pv, cb, &cbRead) == NO_ERROR && cbRead == cb;
}

// Reads cb bytes at ullPos, which must lie wholly below ullEnd.
inline BOOL ReadAt(HFILE hf, std::uint64_t ullPos, std::uint64_t ullEnd, PVOID pv, USHORT cb) {
    if (ullPos > ullEnd || cb > ullEnd - ullPos) return FALSE;
    return Seek(hf, ullPos) && ReadNext(hf, pv, cb);
}

// One section header of an ELF file, the fields that matter here.
struct ElfSection {
    ULONG ulName;
    ULONG ulType;
    std::uint64_t ullOffset;
    std::uint64_t ullSize;
    ULONG ulLink;
};

inline BOOL ReadElfSection(HFILE hf, BOOL f64, std::uint64_t ullPos, std::uint64_t ullEnd, ElfSection* ps) {
    BYTE ab[64];
    const USHORT cb = f64 ? 64 : 40;
    if (!ReadAt(hf, ullPos, ullEnd, ab, cb)) return FALSE;
    // name, type, flags, address, offset, size, link: the last three in the
    // file's word size
    Reader r(ab, cb);
    ps->ulName = r.u32();
    ps->ulType = r.u32();
    r.skip(f64 ? 16 : 8);
    ps->ullOffset = f64 ? r.u64() : r.u32();
    ps->ullSize = f64 ? r.u64() : r.u32();
    ps->ulLink = r.u32();
    return !r.failed();
}

// Finds the section ".zoetra.res" of a little-endian ELF file whose first 64
// bytes are pbHead.
inline BOOL FindElfModule(HFILE hf, const BYTE* pbHead, std::uint64_t ullFile, PEXEMODULE pmod) {
    static const char kName[] = ".zoetra.res";
    constexpr ULONG kNoBits = 8;        // a section without bytes in the file
    constexpr USHORT kXIndex = 0xFFFF;  // string-table index kept in section 0

    const Reader head(pbHead, 64);
    const BYTE bClass = pbHead[4];
    if ((bClass != 1 && bClass != 2) || pbHead[5] != 1) return FALSE;  // 32/64-bit, little-endian only
    const BOOL f64 = bClass == 2;
    const std::uint64_t ullShOff = f64 ? head.from(0x28).u64() : head.from(0x20).u32();
    // section-header size, count and string-table index follow one another
    Reader sh = head.from(f64 ? 0x3A : 0x2E);
    const USHORT cbEntry = sh.u16();
    std::uint64_t cSections = sh.u16();
    std::uint64_t iStrings = sh.u16();
    if (cbEntry < (f64 ? 64 : 40) || ullShOff == 0 || ullShOff >= ullFile) return FALSE;

    // Large section counts and string-table indexes live in section 0.
    if (cSections == 0 || iStrings == kXIndex) {
        ElfSection s0;
        if (!ReadElfSection(hf, f64, ullShOff, ullFile, &s0)) return FALSE;
        if (cSections == 0) cSections = s0.ullSize;
        if (iStrings == kXIndex) iStrings = s0.ulLink;
    }
    // Every section header must lie in the file.
    const std::uint64_t cFit = (ullFile - ullShOff) / cbEntry;
    if (cSections > cFit) return FALSE;
    if (iStrings >= cSections) return FALSE;

    ElfSection strtab;
    if (!ReadElfSection(hf, f64, ullShOff + iStrings * cbEntry, ullFile, &strtab)) return FALSE;
    if (strtab.ulType == kNoBits || strtab.ullOffset > ullFile || strtab.ullSize > ullFile - strtab.ullOffset)
        return FALSE;

    for (std::uint64_t i = 0; i < cSections; ++i) {
        ElfSection s;
        if (!ReadElfSection(hf, f64, ullShOff + i * cbEntry, ullFile, &s)) return FALSE;
        if (s.ulType == kNoBits || s.ulName > strtab.ullSize || sizeof kName > strtab.ullSize - s.ulName) continue;
        char achName[sizeof kName];
        if (!ReadAt(hf, strtab.ullOffset + s.ulName, ullFile, achName, sizeof kName)) return FALSE;
        BOOL fSame = TRUE;
        for (unsigned k = 0; k < sizeof kName; ++k) fSame = fSame && achName[k] == kName[k];
        if (!fSame) continue;
        if (s.ullOffset > ullFile || s.ullSize > ullFile - s.ullOffset) return FALSE;
        pmod->ulBase = static_cast<ULONG>(s.ullOffset);
        pmod->cb = static_cast<ULONG>(s.ullSize);
        return TRUE;
    }
    return FALSE;
}

}  // namespace exemodule_detail

// Opens the running program's own file, named by the first string of the
// command line, read-only and deny-none, without any path search. 0 when the
// name is empty or the file cannot be opened.
inline HFILE ExeOpenProgram() {
    SEL selEnv = 0;
    USHORT offCmd = 0;
    if (DosGetEnv(&selEnv, &offCmd) != NO_ERROR) return 0;
    PCSZ pszProgram = MAKEP(selEnv, offCmd);
    if (!pszProgram || *pszProgram == '\0') return 0;
    HFILE hf = 0;
    USHORT usAction = 0;
    if (DosOpen(pszProgram, &hf, &usAction, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, 0) != NO_ERROR)
        return 0;
    return hf;
}

// Finds the resource module of the open file hf: the section ".zoetra.res" of
// an ELF file, or else the whole file. FALSE when the file is shorter than an
// old header, or is an ELF file without that section (or with damaged section
// headers).
inline BOOL ExeFindModule(HFILE hf, PEXEMODULE pmod) {
    namespace d = exemodule_detail;
    ULONG ulSize = 0;
    if (!pmod || DosChgFilePtr(hf, 0, FILE_END, &ulSize) != NO_ERROR) return FALSE;
    // Nothing beyond the reach of a seek from the beginning can be read.
    const std::uint64_t ullFile = ulSize > d::kMaxSeek ? d::kMaxSeek : ulSize;
    BYTE abHead[64];
    if (!d::ReadAt(hf, 0, ullFile, abHead, sizeof abHead)) return FALSE;
    if (abHead[0] == 0x7F && abHead[1] == 'E' && abHead[2] == 'L' && abHead[3] == 'F')
        return d::FindElfModule(hf, abHead, ullFile, pmod);
    pmod->ulBase = 0;
    pmod->cb = static_cast<ULONG>(ullFile);
    return TRUE;
}

// Walks the module's tables to the first resource entry whose type is idType
// and whose id is idName, and gives the position and length of its data. The
// data position must lie inside the module (the length is not checked here).
//
// The walk: the old header's new-header position (0 fails); the new header;
// segment count S = (resource table - segment table) / 8, resource count
// N = (resident-name table - resource table) / 4; the resource entries read
// one by one; the matching entry i takes segment entry S - N + i, whose sector
// shifted left by the shift count gives the data position.
inline BOOL ExeFindResource(HFILE hf, const EXEMODULE* pmod, USHORT idType, USHORT idName, PEXERESOURCE pres) {
    namespace d = exemodule_detail;
    if (!pmod || !pres) return FALSE;
    const std::uint64_t ullBase = pmod->ulBase;
    const std::uint64_t ullEnd = ullBase + pmod->cb;  // module positions lie below this

    BYTE abOld[64];
    if (!d::ReadAt(hf, ullBase, ullEnd, abOld, sizeof abOld)) return FALSE;
    const std::uint64_t ullNew = ullBase + d::Reader(abOld, sizeof abOld).from(0x3C).u32();
    if (ullNew == ullBase) return FALSE;

    BYTE abNew[64];
    if (!d::ReadAt(hf, ullNew, ullEnd, abNew, sizeof abNew)) return FALSE;
    d::Reader hdr = d::Reader(abNew, sizeof abNew).from(0x22);
    const LONG lSegTab = hdr.u16();  // relative to the new header
    const LONG lResTab = hdr.u16();
    const LONG lNameTab = hdr.u16();
    const unsigned uShift = d::Reader(abNew, sizeof abNew).from(0x32).u8();
    const LONG cSegments = (lResTab - lSegTab) / 8;
    const LONG cResources = (lNameTab - lResTab) / 4;
    const std::uint64_t ullSegTab = ullNew + static_cast<ULONG>(lSegTab);
    const std::uint64_t ullResTab = ullNew + static_cast<ULONG>(lResTab);
    if (cResources <= 0) return FALSE;

    // The table is read one entry after the other; where it runs past the
    // module, the remaining entries cannot be read and so cannot match.
    if (!d::Seek(hf, ullResTab)) return FALSE;
    LONG iFound = -1;
    for (LONG i = 0; i < cResources && iFound < 0; ++i) {
        BYTE abEntry[4];
        if (ullResTab + 4u * static_cast<ULONG>(i) + 4 > ullEnd || !d::ReadNext(hf, abEntry, 4)) break;
        d::Reader entry(abEntry, sizeof abEntry);
        const USHORT usType = entry.u16();
        if (usType == idType && entry.u16() == idName) iFound = i;
    }
    if (iFound < 0) return FALSE;

    const LONG iSegment = cSegments - cResources + iFound;
    if (iSegment < 0 || iSegment > EXE_MAX_SEGMENT_INDEX) return FALSE;
    BYTE abSeg[8];
    if (!d::ReadAt(hf, ullSegTab + 8u * static_cast<ULONG>(iSegment), ullEnd, abSeg, sizeof abSeg)) return FALSE;

    // The data position is a 32-bit value: a sector that does not fit shifted
    // by the shift count is refused rather than wrapped.
    d::Reader seg(abSeg, sizeof abSeg);
    const std::uint64_t ullSector = seg.u16();
    if (ullSector != 0 && uShift >= 32) return FALSE;
    const std::uint64_t ullOffset = ullSector == 0 ? 0 : ullSector << uShift;
    if (ullOffset > 0xFFFFFFFFu) return FALSE;
    const std::uint64_t ullPos = ullBase + ullOffset;
    if (ullPos >= ullEnd || ullPos > d::kMaxSeek) return FALSE;

    const USHORT cbSeg = seg.u16();
    pres->ulPos = static_cast<ULONG>(ullPos);
    pres->cb = cbSeg == 0 ? 0x10000u : cbSeg;
    return TRUE;
}
