// The "#" name convention, OpenEmbeddedFlic and DosGetResource2 over crafted
// modules and ELF files: where the data are found, and that every damaged
// table gives a clean failure without an open handle left behind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <functional>
#include <string>

#include "api/kernel.h"
#include "api/runtime.h"
#include "flic_locator.h"
#include "kernel_test_hooks.h"
#include "resources_support.h"

namespace craft = zoetra::test::craft;

namespace {

using craft::Bytes;

// ---- the "#" names -------------------------------------------------------------

TEST(ResourceName, NumberAfterTheHash) {
    // clang-format off
    struct Case {
        const char* text;  // what follows the "#"
        // The expected value is the number cut to its low 16 bits: 70000 - 65536 = 4464, and -1
        // gives 65535. Blanks and tabs may come first, then at most one sign with a digit right
        // behind it; reading stops at the first other character, so "3 02" gives 3. A leading zero
        // doesn't mean octal.
        USHORT id;
    } const cases[] = {
        {"302", 302},        {"302.FLI", 302},   {" 302", 302},        {"\t302", 302},
        {" \t \t302", 302},  {"+302", 302},      {" \t+302.FLI", 302}, {"-1", 65535},
        {"70000", 4464},     {"65536", 0},       {"-65535", 1},        {"4294967297", 1},  // 2^32 + 1 wraps
        {"", 0},             {"A", 0},           {"FLI", 0},           {"+", 0},
        {"+-5", 0},          {"- 5", 0},         {"\n302", 0},         {"0302", 302},
        {"3 02", 3},         {"12abc", 12},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(FlicResourceIdFromName(c.text), c.id) << '"' << c.text << '"';
    // Null gives 0 like a text without digits. Since "65536" gives 0 as well, the result alone
    // can't tell a missing number from a real one.
    EXPECT_EQ(FlicResourceIdFromName(nullptr), 0);
}

TEST(ResourceName, OnlyNamesBeginningWithHashAreResources) {
    EXPECT_TRUE(FlicIsResourceName("#302"));
    EXPECT_TRUE(FlicIsResourceName("#"));
    EXPECT_FALSE(FlicIsResourceName("302"));  // digits alone name a file
    EXPECT_FALSE(FlicIsResourceName(" #302"));
    EXPECT_FALSE(FlicIsResourceName(""));
    EXPECT_FALSE(FlicIsResourceName(nullptr));
}

// ---- the locator ---------------------------------------------------------------

constexpr USHORT kTypeFlic = 0x4321;

// Each test writes a crafted file into dir_, makes it the running program and asks the locator for
// a resource. TearDown then compares the count of open files with the one taken in SetUp, so a
// handle lost on any path fails the test even when every result was right.
class Locator : public ::testing::Test {
protected:
    void SetUp() override { openBefore_ = KernelTestOpenFiles(); }
    void TearDown() override {
        // This has to happen before dir_ is destroyed with the fixture, because the command line
        // may still name a file in that folder.
        KernelTestRestoreCommandLine();
        EXPECT_EQ(KernelTestOpenFiles(), openBefore_) << "a handle was left open";
    }

    // Makes the file the running program as far as DosGetEnv tells.
    void beProgram(const std::string& path) { KernelTestSetCommandLine(path.c_str()); }

    // Opens (type, id) and gives the handle's position and the first bytes
    // there; the handle is closed again. False when the locator gave 0.
    bool locate(USHORT type, USHORT id, ULONG* pulPos, Bytes* pbFirst = nullptr, USHORT cb = 16) {
        // 0 is the failure value, so there is nothing to close on that path. *pulPos keeps its old
        // value then, and callers must not read it after false.
        HFILE hf = OpenEmbeddedFlic(type, id);
        if (hf == 0) return false;
        ULONG pos = 0;
        // A move by 0 from the current place only reports the position. It has to come before the
        // read below, which would advance the pointer.
        EXPECT_EQ(DosChgFilePtr(hf, 0, FILE_CURRENT, &pos), NO_ERROR);
        *pulPos = pos;
        if (pbFirst) {
            pbFirst->assign(cb, 0);
            USHORT got = 0;
            EXPECT_EQ(DosRead(hf, pbFirst->data(), cb, &got), NO_ERROR);
            // A read near the end of the file may give fewer bytes than asked. Cutting the vector
            // to the real count makes such a read differ from the expected bytes instead of
            // leaving zeros at its end.
            pbFirst->resize(got);
        }
        EXPECT_EQ(DosClose(hf), NO_ERROR);
        return true;
    }

    // Resource i uses segment entry 2 + i, because the two extra segments come first. With 5
    // segments and 3 resources the tables end at 188, so the data start at the multiples of 16
    // that follow: 192, 240 and 544, in a file of 634 bytes. Tests rely on the resource
    // (kTypeFlic, 302) being index 1, with its entry at segEntry(3).
    static craft::Module threeResources() {
        craft::Module m;
        m.extraSegments = 2;
        m.resources = {
            {1, 300, craft::Pattern(40, 1)}, {kTypeFlic, 302, craft::Pattern(300, 2)}, {4, 301, craft::Pattern(90, 3)}};
        return m;
    }

    // The fixture's members outlive TearDown, so the files are still there while it runs; the
    // folder goes when the fixture is destroyed.
    craft::TempDir dir_;
    ULONG openBefore_ = 0;
};

TEST_F(Locator, HandleStandsAtTheResourceData) {
    craft::Layout l;
    const craft::Module m = threeResources();
    const Bytes file = craft::Build(m, &l);
    beProgram(dir_.write("prog", file));

    for (size_t i = 0; i < m.resources.size(); ++i) {
        ULONG pos = 0;
        Bytes first;
        ASSERT_TRUE(locate(m.resources[i].type, m.resources[i].id, &pos, &first)) << i;
        EXPECT_EQ(pos, l.data[i]);
        // The three patterns have different seeds and begin with 24, 41 and 58, so a handle
        // standing at another resource's data can't pass here.
        EXPECT_EQ(first, Bytes(m.resources[i].data.begin(), m.resources[i].data.begin() + 16));
    }
}

TEST_F(Locator, SegmentEntryAndShiftGiveTheDataPosition) {
    // 10 segment entries and 5 resource entries: resource entry 3 takes
    // segment entry 8; with shift 9 its sector 0x4E means position 0x9C00.
    craft::Module m;
    m.shift = 9;
    m.extraSegments = 5;
    // Only the ids differ, so the search has to count its way to index 3, and 10 - 5 + 3 = 8 is
    // the segment entry that belongs to it.
    for (USHORT i = 0; i < 5; ++i) m.resources.push_back({kTypeFlic, static_cast<USHORT>(500 + i), {0xEE}});
    craft::Layout l;
    Bytes file = craft::Build(m, &l);
    // The built file must end below the new position, or the resize further down would cut it
    // instead of padding it. The one-byte resources lie on 512-byte sectors from 512 to 2560, so
    // the file is 2561 bytes long.
    ASSERT_LT(file.size(), 0x9C00u);
    // Only the sector word changes: 0x4E << 9 = 0x9C00. The length word still says 1, yet 16 bytes
    // are read through the handle below, so the recorded length doesn't limit reading.
    craft::Put16(file, l.segEntry(8), 0x4E);
    const Bytes data = craft::Pattern(32, 9);
    file.resize(0x9C00, 0);
    file.insert(file.end(), data.begin(), data.end());
    beProgram(dir_.write("prog", file));

    ULONG pos = 0;
    Bytes first;
    ASSERT_TRUE(locate(kTypeFlic, 503, &pos, &first));
    EXPECT_EQ(pos, 0x9C00u);
    EXPECT_EQ(first, Bytes(data.begin(), data.begin() + 16));
}

TEST_F(Locator, TypeAndIdMustBothMatchAndTheFirstMatchWins) {
    craft::Module m;
    m.resources = {
        {1, 302, {1}}, {kTypeFlic, 301, {2}}, {kTypeFlic, 302, {3}}, {kTypeFlic, 302, {4}}, {kTypeFlic, 0, {5}}};
    craft::Layout l;
    beProgram(dir_.write("prog", craft::Build(m, &l)));
    ULONG pos = 0;
    ASSERT_TRUE(locate(kTypeFlic, 302, &pos));
    // Index 2 shows that entry 0 (right id, wrong type) and entry 1 (right type, wrong id) were
    // passed over, and that the search stopped before the duplicate at index 3.
    EXPECT_EQ(pos, l.data[2]);
    EXPECT_FALSE(locate(4, 302, &pos));                                // the id exists, but not with this type
    EXPECT_FALSE(locate(kTypeFlic, 303, &pos));                        // nor this id
    ASSERT_TRUE(locate(kTypeFlic, FlicResourceIdFromName(""), &pos));  // "#" alone: id 0
    EXPECT_EQ(pos, l.data[4]);
}

TEST_F(Locator, ElfFileIsWalkedThroughItsResourceSection) {
    craft::Layout l;
    const craft::Module m = threeResources();
    const Bytes module = craft::Build(m, &l);
    for (bool f64 : {true, false}) {
        craft::ElfLayout el;
        craft::Elf e;
        e.f64 = f64;
        // The payload follows the ELF header and 77 bytes of filler, so it begins at 64 + 77 = 141
        // in the 64-bit file and at 52 + 77 = 129 in the 32-bit one. The wanted data, at 240 in
        // the module, are therefore expected at 381 and 369.
        beProgram(dir_.write(f64 ? "elf64" : "elf32", craft::WrapElf(module, e, &el)));
        ULONG pos = 0;
        Bytes first;
        ASSERT_TRUE(locate(kTypeFlic, 302, &pos, &first)) << f64;
        // absolute in the file: the section's position plus the module's own
        EXPECT_EQ(pos, el.sectionOffset + l.data[1]) << f64;
        EXPECT_EQ(first, Bytes(m.resources[1].data.begin(), m.resources[1].data.begin() + 16));
    }
}

// One way of damaging a module or an ELF file.
struct Damage {
    // Printed with a failed check, as the only sign of which table row failed.
    const char* what;
    // Changes a copy of the good file in place. The module tests pass the real Layout; the ELF
    // test passes an empty one, so its rows must use the captured ElfLayout instead.
    std::function<void(Bytes&, const craft::Layout&)> apply;
};

TEST_F(Locator, DamagedModulesGiveZeroAndNoOpenHandle) {
    craft::Layout l;
    const Bytes good = craft::Build(threeResources(), &l);
    const size_t nh = l.newHeader;
    const size_t flicSeg = l.segEntry(3);  // 2 extra segments, then the resources
    const Damage damages[] = {
        {"no new header (position 0)",
         [](Bytes& b, const craft::Layout& lay) {
             // The old header would read as a usable new header; only its position rules it out.
             craft::Put32(b, 0x3C, 0);
             // Table offsets count from the new header. With that header at 0 they equal absolute
             // positions, so the layout's values can be stored as they are.
             craft::Put16(b, 0x22, static_cast<unsigned>(lay.segTab));
             craft::Put16(b, 0x24, static_cast<unsigned>(lay.resTab));
             craft::Put16(b, 0x26, static_cast<unsigned>(lay.nameTab));
             craft::Put16(b, 0x32, 4);
         }},
        {"shorter than the old header", [](Bytes& b, auto&) { b.resize(63); }},
        {"empty file", [](Bytes& b, auto&) { b.clear(); }},
        {"new header cut short",
         [](Bytes& b, auto&) { craft::Put32(b, 0x3C, static_cast<std::uint32_t>(b.size() - 63)); }},
        {"new header beyond the file", [](Bytes& b, auto&) { craft::Put32(b, 0x3C, 0x7FFFFFF0u); }},
        {"new header position overflows", [](Bytes& b, auto&) { craft::Put32(b, 0x3C, 0xFFFFFFF0u); }},
        {"no resource entries (N = 0)",
         [nh](Bytes& b, auto&) { craft::Put16(b, nh + 0x26, craft::Get16(b, nh + 0x24)); }},
        {"resident names before the resource table (N < 0)",
         [nh](Bytes& b, auto&) { craft::Put16(b, nh + 0x26, craft::Get16(b, nh + 0x24) - 40); }},
        {"resource table runs past the end",
         [nh](Bytes& b, const craft::Layout& lay) {
             b.resize(lay.resTab + 4);  // only the first entry is there
             // The resource table is at offset 104 from the header, so this claims (65535 - 104) /
             // 4 = 16357 entries. The one entry left is (1, 300), which doesn't match, and the
             // search has to go on to an entry that isn't there.
             craft::Put16(b, nh + 0x26, 0xFFFF);
         }},
        {"more resources than segments (index below 0)",
         [nh](Bytes& b, auto&) { craft::Put16(b, nh + 0x22, craft::Get16(b, nh + 0x24) - 8); }},
        {"segment table before its header's start (S < 0)",
         [nh](Bytes& b, auto&) { craft::Put16(b, nh + 0x22, 0xFFF0); }},
        {"segment entry beyond the file", [flicSeg](Bytes& b, auto&) { b.resize(flicSeg + 4); }},
        {"data beyond the file", [flicSeg](Bytes& b, auto&) { craft::Put16(b, flicSeg, 0xF000); }},
        {"data exactly at the end",
         [flicSeg](Bytes& b, auto&) {
             // 634 bytes become 624, which is 39 * 16. Sector 39 then means position 624, the
             // first byte past the end. The cut takes only the tail of the last resource, so the
             // tables stay whole.
             b.resize(b.size() / 16 * 16);
             craft::Put16(b, flicSeg, static_cast<unsigned>(b.size() / 16));
         }},
        {"shift of 32 or more", [nh](Bytes& b, auto&) { craft::Put16(b, nh + 0x32, 40); }},
        {"data position above 32 bits",
         [nh, flicSeg](Bytes& b, auto&) {
             // A shift of 31 is still below the limit of 32, but 2 << 31 is 2^32. Kept in 32 bits
             // it would wrap to 0, a position that exists in the file, so the overflow has to be
             // noticed before the seek.
             craft::Put16(b, nh + 0x32, 31);
             craft::Put16(b, flicSeg, 2);
         }},
    };
    for (const Damage& d : damages) {
        // Each row starts from a fresh copy, so damage doesn't add up from one row to the next.
        Bytes b = good;
        d.apply(b, l);
        beProgram(dir_.write("damaged", b));
        ULONG pos = 0;
        EXPECT_FALSE(locate(kTypeFlic, 302, &pos)) << d.what;
        // TearDown would only tell that some row left a handle open; checking here names the row.
        EXPECT_EQ(KernelTestOpenFiles(), openBefore_) << d.what;
    }
}

TEST_F(Locator, SegmentEntriesAreAddressedUpTo4095) {
    // One resource behind S segment entries takes entry S - 1.
    auto build = [](unsigned cSegments) {
        // The parts are the old header, the new header, 8 bytes per segment, one 4-byte resource
        // entry, 8 spare bytes and 64 bytes of data. For 4096 segments the resource table is at
        // 32896 and the data at 32908, which still fits the 16-bit sector word at shift 0.
        Bytes b(0x40 + 64 + 8 * cSegments + 4 + 8 + 64, 0);
        craft::Put32(b, 0x3C, 0x40);
        const size_t seg = 0x80, res = seg + 8 * cSegments;
        craft::Put16(b, 0x40 + 0x22, 0x40);
        // For 4096 segments this offset is 32832. It is above 32767, so it must be read as
        // unsigned.
        craft::Put16(b, 0x40 + 0x24, static_cast<unsigned>(res - 0x40));
        // The names begin 4 bytes after the resource table, which makes room for exactly one
        // entry.
        craft::Put16(b, 0x40 + 0x26, static_cast<unsigned>(res - 0x40 + 4));
        craft::Put16(b, res, kTypeFlic);
        craft::Put16(b, res + 2, 1);
        const size_t data = b.size() - 64;
        craft::Put16(b, seg + 8 * (cSegments - 1), static_cast<unsigned>(data));  // shift 0
        return std::make_pair(b, data);
    };
    ULONG pos = 0;
    auto [at4095, data] = build(4096);
    beProgram(dir_.write("s4096", at4095));
    ASSERT_TRUE(locate(kTypeFlic, 1, &pos));
    EXPECT_EQ(pos, data);
    // One segment more moves the resource to entry 4096. The file is otherwise built by the same
    // rules, so the refusal comes from the index alone.
    beProgram(dir_.write("s4097", build(4097).first));
    EXPECT_FALSE(locate(kTypeFlic, 1, &pos));
}

TEST_F(Locator, DamagedElfFilesGiveZeroAndNoOpenHandle) {
    const Bytes module = craft::Build(threeResources());
    craft::ElfLayout el;
    const Bytes good = craft::WrapElf(module, {}, &el);
    const Damage damages[] = {
        {"no section of that name",
         [](Bytes& b, auto&) {
             // Changing one letter to a capital keeps all lengths and offsets valid, so only the
             // name comparison can fail, and it must heed case.
             for (size_t i = 0; i + 11 <= b.size(); ++i)
                 if (std::string(b.begin() + i, b.begin() + i + 11) == ".zoetra.res") b[i + 1] = 'Z';
         }},
        {"section without bytes (NOBITS)", [&](Bytes& b, auto&) { craft::Put32(b, el.payloadHeader + 4, 8); }},
        {"section runs past the end", [&](Bytes& b, auto&) { craft::Put64(b, el.payloadHeader + 32, b.size()); }},
        {"section position overflows", [&](Bytes& b, auto&) { craft::Put64(b, el.payloadHeader + 24, ~0ull - 8); }},
        {"section headers beyond the file", [](Bytes& b, auto&) { craft::Put64(b, 0x28, b.size() + 100); }},
        {"section headers cut short", [&](Bytes& b, auto&) { b.resize(el.shoff + 3 * 64 + 10); }},
        {"string table index out of range", [](Bytes& b, auto&) { craft::Put16(b, 0x3E, 9); }},
        {"string table past the end", [&](Bytes& b, auto&) { craft::Put64(b, el.strtabHeader + 24, b.size() - 2); }},
        {"name offset past the string table", [&](Bytes& b, auto&) { craft::Put32(b, el.payloadHeader, 0xFFFFFFF0u); }},
        {"huge section count in section 0",
         [&](Bytes& b, auto&) {
             // In ELF a section count of 0 in the header means that the real count is in the size
             // field of section 0. The count stored there is so large that multiplying it by the
             // entry size overflows 64 bits.
             craft::Put16(b, 0x3C, 0);
             craft::Put64(b, el.shoff + 32, ~0ull);
         }},
        {"section header entries too small", [](Bytes& b, auto&) { craft::Put16(b, 0x3A, 16); }},
        {"big-endian file", [](Bytes& b, auto&) { b[5] = 2; }},
        {"unknown class", [](Bytes& b, auto&) { b[4] = 3; }},
        {"module inside the section damaged", [&](Bytes& b, auto&) { craft::Put32(b, el.sectionOffset + 0x3C, 0); }},
    };
    for (const Damage& d : damages) {
        Bytes b = good;
        d.apply(b, {});
        beProgram(dir_.write("damaged-elf", b));
        ULONG pos = 0;
        EXPECT_FALSE(locate(kTypeFlic, 302, &pos)) << d.what;
        EXPECT_EQ(KernelTestOpenFiles(), openBefore_) << d.what;
    }
    // The count of sections may also come from section 0 when it is right.
    Bytes b = good;
    craft::Put16(b, 0x3C, 0);
    // WrapElf writes four section headers, so 4 is the true count. A 0 in the header is thus no
    // damage by itself.
    craft::Put64(b, el.shoff + 32, 4);
    beProgram(dir_.write("ext-count", b));
    ULONG pos = 0;
    EXPECT_TRUE(locate(kTypeFlic, 302, &pos));
}

TEST_F(Locator, ProgramNameIsOpenedAsGivenWithoutSearching) {
    const std::string path = dir_.write("prog", craft::Build(threeResources()));
    ULONG pos = 0;
    // An empty name, a null one and the path of a file that doesn't exist must all end in the
    // plain 0 result.
    KernelTestSetCommandLine("");
    EXPECT_FALSE(locate(kTypeFlic, 302, &pos));
    KernelTestSetCommandLine(nullptr);
    EXPECT_FALSE(locate(kTypeFlic, 302, &pos));
    beProgram(dir_.path() + "/no-such-program");
    EXPECT_FALSE(locate(kTypeFlic, 302, &pos));

    // A bare name is taken from the current folder, and only from there.
    char cwd[PATH_MAX];
    // The current folder belongs to the whole process, so it is saved here and put back at the end
    // for the tests that run later.
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // The name stays the same for both lookups below. Only the current folder changes, and with it
    // the result.
    beProgram("prog");
    ASSERT_EQ(::chdir("/"), 0);
    EXPECT_FALSE(locate(kTypeFlic, 302, &pos));
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    EXPECT_TRUE(locate(kTypeFlic, 302, &pos));
    ASSERT_EQ(::chdir(cwd), 0);
}

TEST_F(Locator, EveryCallHasAHandleOfItsOwn) {
    craft::Layout l;
    const craft::Module m = threeResources();
    beProgram(dir_.write("prog", craft::Build(m, &l)));
    HFILE a = OpenEmbeddedFlic(kTypeFlic, 302), b = OpenEmbeddedFlic(kTypeFlic, 302);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_NE(a, b);
    BYTE buf[100];
    USHORT got = 0;
    // Only the first handle is read. With the data at 240 it must then stand at 340 while the
    // second stays at 240; a shared file pointer would move both.
    EXPECT_EQ(DosRead(a, buf, sizeof buf, &got), NO_ERROR);
    ULONG pa = 0, pb = 0;
    DosChgFilePtr(a, 0, FILE_CURRENT, &pa);
    DosChgFilePtr(b, 0, FILE_CURRENT, &pb);
    EXPECT_EQ(pa, l.data[1] + 100);
    EXPECT_EQ(pb, l.data[1]);
    DosClose(a);
    DosClose(b);
}

// ---- the platform's resource loader ------------------------------------------------

using ResourceLoader = Locator;

// The alias gives these tests a suite name of their own but the same fixture, so the check for
// open handles covers DosGetResource2 too.
TEST_F(ResourceLoader, GivesTheBytesOfEachResource) {
    const craft::Module m = threeResources();
    const Bytes module = craft::Build(m);
    for (const Bytes& file : {module, craft::WrapElf(module)}) {
        beProgram(dir_.write("prog", file));
        for (const craft::Resource& r : m.resources) {
            PVOID p = nullptr;
            ULONG cb = 0;
            ASSERT_EQ(DosGetResource2(NULLHANDLE, r.type, r.id, &p, &cb), NO_ERROR);
            ASSERT_NE(p, nullptr);
            // Building the vector from p and cb checks length and content together: 40, 300 and 90
            // bytes, the same from the bare module and from the ELF file.
            EXPECT_EQ(Bytes(static_cast<BYTE*>(p), static_cast<BYTE*>(p) + cb), r.data);
            EXPECT_EQ(DosFreeResource(p), NO_ERROR);
        }
    }
}

TEST_F(ResourceLoader, SegmentOf65536Bytes) {
    // A length of 0 in the segment table stands for 65,536 bytes.
    craft::Module m;
    // Build stores the size masked to 16 bits, so 0x10000 becomes the length word 0.
    m.resources = {{kTypeFlic, 7, craft::Pattern(0x10000, 4)}};
    beProgram(dir_.write("prog", craft::Build(m)));
    PVOID p = nullptr;
    ULONG cb = 0;
    ASSERT_EQ(DosGetResource2(NULLHANDLE, kTypeFlic, 7, &p, &cb), NO_ERROR);
    EXPECT_EQ(cb, 0x10000u);
    EXPECT_EQ(Bytes(static_cast<BYTE*>(p), static_cast<BYTE*>(p) + cb), m.resources[0].data);
    DosFreeResource(p);
}

TEST_F(ResourceLoader, FailuresLeaveNothingBehind) {
    craft::Layout l;
    const Bytes good = craft::Build(threeResources(), &l);
    beProgram(dir_.write("prog", good));
    // Values other than null and 0 are set first, so the checks after the failed call prove that
    // it cleared both outputs.
    PVOID p = reinterpret_cast<PVOID>(1);
    ULONG cb = 99;
    EXPECT_EQ(DosGetResource2(NULLHANDLE, 4, 999, &p, &cb), ERROR_RESOURCE_NOT_FOUND);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(cb, 0u);
    // The resource (4, 301) does exist, so the error comes from the module handle.
    EXPECT_EQ(DosGetResource2(0x1234, 4, 301, &p, &cb), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosGetResource2(NULLHANDLE, 4, 301, nullptr, &cb), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosFreeResource(nullptr), ERROR_INVALID_PARAMETER);

    // Makes the allocation in the next call fail. The second call of the hook switches this off
    // again, so that the later checks see their own errors and not this one.
    KernelTestFailAllocations(0, 1);
    EXPECT_EQ(DosGetResource2(NULLHANDLE, 4, 301, &p, &cb), ERROR_NOT_ENOUGH_MEMORY);
    KernelTestFailAllocations(0, 0);
    EXPECT_EQ(p, nullptr);

    // The data must lie wholly in the module, not only begin there.
    Bytes cut = good;
    // The last resource begins at 544 and needs 90 bytes; the cut leaves 10 of them.
    cut.resize(l.data[2] + 10);
    beProgram(dir_.write("cut", cut));
    EXPECT_EQ(DosGetResource2(NULLHANDLE, 4, 301, &p, &cb), ERROR_RESOURCE_NOT_FOUND);
    EXPECT_EQ(p, nullptr);

    // A program that can't be opened is reported as a missing resource too, not with an error code
    // of its own.
    KernelTestSetCommandLine("");
    EXPECT_EQ(DosGetResource2(NULLHANDLE, 4, 301, &p, &cb), ERROR_RESOURCE_NOT_FOUND);
}

}  // namespace
