// Test-side builders of resource modules and ELF files, written straight from
// the layouts (not from the build's resource compiler), with every field at a
// known place so that tests can damage it.
#pragma once

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "api/lebytes.h"

namespace zoetra::test::craft {

using Bytes = std::vector<std::uint8_t>;

// Values at a position, the vector growing with zeros where needed.
inline void Put16(Bytes& b, size_t at, unsigned v) { zoetra::bytes::Writer(b).put16(at, v); }
inline void Put32(Bytes& b, size_t at, std::uint32_t v) { zoetra::bytes::Writer(b).put32(at, v); }
inline void Put64(Bytes& b, size_t at, std::uint64_t v) { zoetra::bytes::Writer(b).put64(at, v); }
// Values at a position; 0 where they would run past the end.
inline unsigned Get16(const Bytes& b, size_t at) { return zoetra::bytes::Reader(b.data(), b.size()).from(at).u16(); }
inline std::uint32_t Get32(const Bytes& b, size_t at) {
    return zoetra::bytes::Reader(b.data(), b.size()).from(at).u32();
}
inline std::uint64_t Get64(const Bytes& b, size_t at) {
    return zoetra::bytes::Reader(b.data(), b.size()).from(at).u64();
}

struct Resource {
    std::uint16_t type, id;
    Bytes data;
};

// A module: old header (new header at newHeader), new header, segment table
// (extraSegments entries before the resource segments), resource table,
// resident-name table, then each resource's data at a multiple of 1 << shift.
struct Module {
    std::uint32_t newHeader = 0x40;
    unsigned shift = 4;
    unsigned extraSegments = 0;
    std::vector<Resource> resources;
};

// Where the pieces of a built module lie.
struct Layout {
    size_t newHeader, segTab, resTab, nameTab;
    std::vector<size_t> data;  // position of each resource's data
    size_t segEntry(size_t i) const { return segTab + 8 * i; }
};

inline Bytes Build(const Module& m, Layout* pl = nullptr) {
    Layout l;
    l.newHeader = m.newHeader;
    l.segTab = l.newHeader + 64;
    const size_t cSeg = m.extraSegments + m.resources.size();
    l.resTab = l.segTab + 8 * cSeg;
    l.nameTab = l.resTab + 4 * m.resources.size();
    Bytes b(l.nameTab + 8, 0);
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, m.newHeader);
    b[l.newHeader] = 'N';
    b[l.newHeader + 1] = 'E';
    Put16(b, l.newHeader + 0x22, static_cast<unsigned>(l.segTab - l.newHeader));
    Put16(b, l.newHeader + 0x24, static_cast<unsigned>(l.resTab - l.newHeader));
    Put16(b, l.newHeader + 0x26, static_cast<unsigned>(l.nameTab - l.newHeader));
    Put16(b, l.newHeader + 0x32, m.shift);
    b[l.nameTab] = 4;  // "TEST" + ordinal 0 + end
    b[l.nameTab + 1] = 'T';
    b[l.nameTab + 2] = 'E';
    b[l.nameTab + 3] = 'S';
    b[l.nameTab + 4] = 'T';
    const size_t align = size_t{1} << m.shift;
    for (unsigned i = 0; i < m.extraSegments; ++i) {
        // A segment that is no resource: its sector points nowhere useful.
        Put16(b, l.segEntry(i), 0xFFFF);
        Put16(b, l.segEntry(i) + 2, 0x1111);
    }
    for (size_t i = 0; i < m.resources.size(); ++i) {
        size_t pos = (b.size() + align - 1) / align * align;
        b.resize(pos, 0);
        l.data.push_back(pos);
        const Resource& r = m.resources[i];
        b.insert(b.end(), r.data.begin(), r.data.end());
        const size_t e = l.segEntry(m.extraSegments + i);
        Put16(b, e, static_cast<unsigned>(pos >> m.shift));
        Put16(b, e + 2, static_cast<unsigned>(r.data.size() & 0xFFFF));
        Put16(b, e + 4, 0x0CB1);
        Put16(b, l.resTab + 4 * i, r.type);
        Put16(b, l.resTab + 4 * i + 2, r.id);
    }
    if (pl) *pl = l;
    return b;
}

// An ELF file that carries payload as a section named name, at a position
// that is no multiple of anything in particular.
struct Elf {
    bool f64 = true;
    bool bigEndian = false;
    std::string name = ".zoetra.res";
    std::uint32_t type = 1;  // PROGBITS
};

struct ElfLayout {
    size_t sectionOffset;  // where the payload lies
    size_t shoff;          // section header table
    size_t shentsize;
    size_t payloadHeader;  // section header of the payload
    size_t strtabHeader;
};

inline Bytes WrapElf(const Bytes& payload, const Elf& e = {}, ElfLayout* pl = nullptr) {
    const size_t ehsize = e.f64 ? 64 : 52, shent = e.f64 ? 64 : 40;
    Bytes b(ehsize, 0);
    b[0] = 0x7F;
    b[1] = 'E';
    b[2] = 'L';
    b[3] = 'F';
    b[4] = e.f64 ? 2 : 1;
    b[5] = e.bigEndian ? 2 : 1;
    b[6] = 1;
    // A "code" section first, so that the payload does not start right away.
    const size_t textOff = b.size();
    b.resize(b.size() + 77, 0x90);
    const size_t payOff = b.size();
    b.insert(b.end(), payload.begin(), payload.end());
    const std::string strtab = std::string("\0.text\0", 7) + e.name + std::string("\0.shstrtab\0", 11);
    const size_t strOff = b.size();
    b.insert(b.end(), strtab.begin(), strtab.end());
    while (b.size() % 8) b.push_back(0);
    const size_t shoff = b.size();
    struct Sh {
        std::uint32_t name, type;
        std::uint64_t offset, size;
    };
    const Sh shs[4] = {{0, 0, 0, 0},
                       {1, 1, textOff, 77},
                       {7, e.type, payOff, payload.size()},
                       {static_cast<std::uint32_t>(7 + e.name.size() + 1), 3, strOff, strtab.size()}};
    b.resize(shoff + 4 * shent, 0);
    for (int i = 0; i < 4; ++i) {
        const size_t h = shoff + i * shent;
        Put32(b, h, shs[i].name);
        Put32(b, h + 4, shs[i].type);
        if (e.f64) {
            Put64(b, h + 24, shs[i].offset);
            Put64(b, h + 32, shs[i].size);
        } else {
            Put32(b, h + 16, static_cast<std::uint32_t>(shs[i].offset));
            Put32(b, h + 20, static_cast<std::uint32_t>(shs[i].size));
        }
    }
    if (e.f64) {
        Put64(b, 0x28, shoff);
        Put16(b, 0x3A, 64);
        Put16(b, 0x3C, 4);
        Put16(b, 0x3E, 3);
    } else {
        Put32(b, 0x20, static_cast<std::uint32_t>(shoff));
        Put16(b, 0x2E, 40);
        Put16(b, 0x30, 4);
        Put16(b, 0x32, 3);
    }
    if (pl) *pl = {payOff, shoff, shent, shoff + 2 * shent, shoff + 3 * shent};
    return b;
}

// A folder of its own for the files of one test, removed at the end.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/zoetra-res-XXXXXX";
        const char* p = ::mkdtemp(tmpl);
        path_ = p ? p : "/tmp";
    }
    ~TempDir() {
        for (const std::string& f : files_) std::remove(f.c_str());
        ::rmdir(path_.c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string write(const std::string& name, const Bytes& b) {
        const std::string f = path_ + "/" + name;
        std::FILE* fp = std::fopen(f.c_str(), "wb");
        if (fp) {
            if (!b.empty()) std::fwrite(b.data(), 1, b.size(), fp);
            std::fclose(fp);
        }
        files_.push_back(f);
        return f;
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

inline Bytes Pattern(size_t n, unsigned seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 131u + seed * 17u + 7u) & 0xFF);
    return b;
}

}  // namespace zoetra::test::craft
