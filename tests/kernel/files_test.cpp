// DosOpen / DosRead / DosChgFilePtr / DosClose over a scratch directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/kernel.h"
#include "kernel_test_hooks.h"

namespace fs = std::filesystem;

namespace {

// With these flags a missing name has to fail; nothing is ever created by an open in these tests.
constexpr USHORT kOpenFlags = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
constexpr USHORT kOpenMode = OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE;

USHORT Open(const std::string& name, HFILE* phf, USHORT mode = kOpenMode) {
    USHORT action = 0;
    return DosOpen(name.c_str(), phf, &action, 0, 0, kOpenFlags, mode, 0);
}

// Reads from the current pointer on. An error ends the loop just as the end of the file does, so
// callers notice a failure only by comparing the content.
std::string ReadAll(HFILE hf) {
    std::string out;
    char buf[256];
    USHORT got = 0;
    while (DosRead(hf, buf, sizeof buf, &got) == NO_ERROR && got > 0) out.append(buf, got);
    return out;
}

// Gives each test its own scratch directory and checks afterwards that the number of open kernel
// handles is back where it was before the test.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        baseline_ = KernelTestOpenFiles();
        // mkdtemp replaces the X's in place, so the name has to sit in a writable string, which
        // then holds the real path.
        std::string tmpl = (fs::temp_directory_path() / "zk-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        // NoPermissionIsAccessDenied leaves entries with mode 0. Unless the owner's rights come
        // back first, an ordinary user could neither walk nor empty those directories.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        // A directory gets its rights back in the loop body, before the iterator's next step tries
        // to enter it.
        for (auto& p : fs::recursive_directory_iterator(dir_, ec))
            fs::permissions(p.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
        EXPECT_EQ(KernelTestOpenFiles(), baseline_) << "a test left a handle open";
    }
    // Creates missing parents and replaces an existing file. The temporary stream is closed at the
    // end of its statement, so the content is on the file before the path is returned.
    std::string put(const std::string& rel, const std::string& content) {
        fs::path p = fs::path(dir_) / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    std::string p(const std::string& rel) const { return (fs::path(dir_) / rel).string(); }

    std::string dir_;
    ULONG baseline_ = 0;
};

TEST_F(FilesTest, NamesResolveWithoutRegardToCaseExactMatchFirst) {
    put("Anim/Sub/clip.fli", "clip");
    put("mixed/A.FLI", "upper");
    put("mixed/a.fli", "lower");
    // For "mixed/a.FLI" neither file matches exactly and both match folded. 'A' (0x41) sorts
    // before 'a' (0x61), so A.FLI is the one opened.
    struct Case {
        const char* name;
        const char* content;
    } cases[] = {
        {"Anim/Sub/clip.fli", "clip"},                               // as written
        {"Anim/Sub/clip.FLI", "clip"},                               // the player's ".FLI" suffix
        {"anim/SUB/Clip.Fli", "clip"},                               // every component folded
        {"ANIM//sub/./CLIP.fli", "clip"}, {"mixed/A.FLI", "upper"},  // an exact match wins over a folded one
        {"mixed/a.fli", "lower"},         {"mixed/a.FLI", "upper"},  // several folded matches: first in byte order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HFILE hf = 0;
        USHORT action = 0;
        ASSERT_EQ(DosOpen(p(c.name).c_str(), &hf, &action, 0, 0, kOpenFlags, kOpenMode, 0), NO_ERROR);
        EXPECT_NE(hf, 0);
        EXPECT_EQ(action, FILE_EXISTED);
        EXPECT_EQ(ReadAll(hf), c.content);
        EXPECT_EQ(DosClose(hf), NO_ERROR);
    }
    // A relative name is resolved from the working directory.
    std::string cwd = fs::current_path().string();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    HFILE hf = 0;
    USHORT rc = Open("ANIM/sub/CLIP.FLI", &hf);
    // The working directory is put back before rc is checked; a failed open would otherwise leave
    // the later tests inside a directory that TearDown removes.
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    ASSERT_EQ(rc, NO_ERROR);
    EXPECT_EQ(ReadAll(hf), "clip");
    DosClose(hf);
}

TEST_F(FilesTest, OpenFailuresAreReportedHonestly) {
    put("dir/file.fli", "x");
    ASSERT_EQ(mkfifo(p("pipe").c_str(), 0600), 0);

    // The error tells which part of the name failed: a missing last component is a missing file, a
    // bad component before it a missing path. The 5000 characters exceed the limit for a whole
    // path, the 300 that for a single component.
    struct Case {
        std::string name;
        USHORT rc;
    } cases[] = {
        {p("missing.fli"), ERROR_FILE_NOT_FOUND},
        {p("dir/missing.fli"), ERROR_FILE_NOT_FOUND},
        {p("nodir/file.fli"), ERROR_PATH_NOT_FOUND},
        {p("NODIR/x/file.fli"), ERROR_PATH_NOT_FOUND},
        {p("dir/file.fli/x"), ERROR_PATH_NOT_FOUND},  // a file used as a directory
        {p("dir"), ERROR_ACCESS_DENIED},
        {p("DIR"), ERROR_ACCESS_DENIED},
        {p("dir/"), ERROR_ACCESS_DENIED},
        {p("pipe"), ERROR_ACCESS_DENIED},  // refused without waiting for a writer
        {"/dev/null", ERROR_ACCESS_DENIED},
        {"", ERROR_FILE_NOT_FOUND},
        {std::string(5000, 'a'), ERROR_FILENAME_EXCED_RANGE},
        {p(std::string(300, 'b')), ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 120));
        // Starts at a value other than 0, so the check below proves that a failed open clears the
        // handle.
        HFILE hf = 77;
        EXPECT_EQ(Open(c.name, &hf), c.rc);
        EXPECT_EQ(hf, 0);
    }
}

TEST_F(FilesTest, NoPermissionIsAccessDenied) {
    std::string secret = put("secret.fli", "x");
    put("locked/inner.fli", "x");
    ASSERT_EQ(chmod(secret.c_str(), 0), 0);
    ASSERT_EQ(chmod(p("locked").c_str(), 0), 0);
    // The folded spellings matter as well: the lookup has to find the entry under its other case
    // and still report the denial, not a missing file.
    const std::string names[] = {secret, p("SECRET.FLI"), p("locked/inner.fli"), p("LOCKED/inner.fli")};
    // Counts mismatches instead of asserting, because it also runs in a forked child that can hand
    // back only an exit status. At most 4 can be counted, which keeps clear of the 100 used below.
    auto check = [&]() {
        int mismatches = 0;
        for (const std::string& n : names) {
            HFILE hf = 0;
            if (Open(n, &hf) != ERROR_ACCESS_DENIED || hf != 0) ++mismatches;
        }
        return mismatches;
    };
    // Mode bits do not hold root back, so only an ordinary user can check in this process. For the
    // child, the scratch directory is widened to 0755 first: mkdtemp made it 0700, and every open
    // would be refused there, whatever the modes further down.
    if (geteuid() != 0) {
        EXPECT_EQ(check(), 0);
        return;
    }
    // Root reads everything: check as an unprivileged user in a child.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, since after setuid the process may no longer change it. _exit
        // leaves the child without running the fixture's TearDown, which would delete the parent's
        // directory.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
        _exit(check());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "opens that were not refused";
}

TEST_F(FilesTest, ArgumentsOutsideReadOnlyOpenAreRejected) {
    std::string name = put("a.fli", "x");
    HFILE hf = 0;
    USHORT action = 0;
    // Each row departs from an accepted call in one argument only: the flags, the mode or the
    // reserved value.
    struct Case {
        USHORT flags, mode;
        ULONG reserved;
    } cases[] = {
        {OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS, kOpenMode, 0},
        {OPEN_ACTION_REPLACE_IF_EXISTS, kOpenMode, 0},
        {kOpenFlags, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, 0},
        {kOpenFlags, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, 0},
        {kOpenFlags, 0x0050, 0},  // no such share mode
        {kOpenFlags, 0x8000 | kOpenMode, 0},
        {kOpenFlags, kOpenMode, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DosOpen(name.c_str(), &hf, &action, 0, 0, c.flags, c.mode, c.reserved), ERROR_INVALID_PARAMETER)
            << c.flags << " " << c.mode << " " << c.reserved;
    }
    EXPECT_EQ(DosOpen(nullptr, &hf, &action, 0, 0, kOpenFlags, kOpenMode, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosOpen(name.c_str(), nullptr, &action, 0, 0, kOpenFlags, kOpenMode, 0), ERROR_INVALID_PARAMETER);
    // The action word is optional.
    ASSERT_EQ(DosOpen(name.c_str(), &hf, nullptr, 0, 0, kOpenFlags, OPEN_SHARE_DENYNONE, 0), NO_ERROR);
    DosClose(hf);
}

TEST_F(FilesTest, SharingModesAreHonouredBetweenHandles) {
    std::string name = put("s.fli", "x");
    HFILE a = 0, b = 0, c = 0;
    ASSERT_EQ(Open(name, &a, OPEN_SHARE_DENYWRITE), NO_ERROR);
    ASSERT_EQ(Open(name, &b, OPEN_SHARE_DENYNONE), NO_ERROR);  // readers share
    // The conflict counts in this direction too: the new open would deny reading, and two readers
    // already hold the file, although neither of them denies reading to others.
    EXPECT_EQ(Open(name, &c, OPEN_SHARE_DENYREAD), ERROR_SHARING_VIOLATION);
    DosClose(a);
    DosClose(b);
    ASSERT_EQ(Open(name, &a, OPEN_SHARE_DENYREADWRITE), NO_ERROR);
    EXPECT_EQ(Open(name, &c, OPEN_SHARE_DENYNONE), ERROR_SHARING_VIOLATION);
    DosClose(a);
    // Succeeds only if closing gave up the exclusive claim and the refused open of c left none
    // behind.
    ASSERT_EQ(Open(name, &b, OPEN_SHARE_DENYNONE), NO_ERROR);
    DosClose(b);
}

TEST_F(FilesTest, ReadAndSeekFollowTheFilePointer) {
    std::string data;
    // Each byte equals its own offset, so the content read shows where the pointer stood.
    for (int i = 0; i < 100; ++i) data.push_back(static_cast<char>(i));
    HFILE hf = 0;
    ASSERT_EQ(Open(put("d.bin", data), &hf), NO_ERROR);

    unsigned char buf[16] = {};
    USHORT got = 0;
    ULONG pos = 12345;
    ASSERT_EQ(DosRead(hf, buf, 10, &got), NO_ERROR);
    EXPECT_EQ(got, 10);
    EXPECT_EQ(buf[9], 9);

    // The steps run in order on one handle, each from the pointer the last one left, so they
    // cannot be reordered. From 5, going back 6 would give -1 and is refused. Twice 0x7FFFFFFF is
    // 0xFFFFFFFE, which still fits; 2 more would make 0x100000000.
    struct Step {
        LONG distance;
        USHORT method;
        USHORT rc;
        ULONG pos;  // pointer afterwards
    } steps[] = {
        {0, FILE_CURRENT, NO_ERROR, 10},  // asking for the pointer
        {-5, FILE_CURRENT, NO_ERROR, 5},
        {-6, FILE_CURRENT, ERROR_NEGATIVE_SEEK, 5},  // refused, pointer unchanged
        {-1, FILE_BEGIN, ERROR_NEGATIVE_SEEK, 5},
        {-101, FILE_END, ERROR_NEGATIVE_SEEK, 5},
        {-100, FILE_END, NO_ERROR, 0},
        {-1, FILE_END, NO_ERROR, 99},
        {7, FILE_BEGIN, NO_ERROR, 7},
        {50, FILE_END, NO_ERROR, 150},  // past the end is allowed
        {0x7FFFFFFF, FILE_BEGIN, NO_ERROR, 0x7FFFFFFFu},
        {0x7FFFFFFF, FILE_CURRENT, NO_ERROR, 0xFFFFFFFEu},        // reported in 32 bits
        {2, FILE_CURRENT, ERROR_INVALID_PARAMETER, 0xFFFFFFFEu},  // beyond 32 bits
        {3, 3, ERROR_INVALID_PARAMETER, 0xFFFFFFFEu},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.distance << " from " << s.method);
        // A marker value: a refused seek must leave the caller's word as it was, so 4242 has to
        // survive.
        ULONG reported = 4242;
        EXPECT_EQ(DosChgFilePtr(hf, s.distance, s.method, &reported), s.rc);
        EXPECT_EQ(reported, s.rc == NO_ERROR ? s.pos : 4242u);
        // A seek of 0 from the current place reads the pointer back independently of what the step
        // itself reported.
        ASSERT_EQ(DosChgFilePtr(hf, 0, FILE_CURRENT, &pos), NO_ERROR);
        EXPECT_EQ(pos, s.pos);
    }

    // Short read at the end of the file, then reads of nothing.
    ASSERT_EQ(DosChgFilePtr(hf, 97, FILE_BEGIN, nullptr), NO_ERROR);
    // Asks for 16 bytes at offset 97 of 100, so only 97, 98 and 99 come back, and without an
    // error.
    ASSERT_EQ(DosRead(hf, buf, sizeof buf, &got), NO_ERROR);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(buf[0], 97);
    EXPECT_EQ(buf[2], 99);
    ASSERT_EQ(DosRead(hf, buf, sizeof buf, &got), NO_ERROR);
    EXPECT_EQ(got, 0);
    // A pointer far past the end is no error for a read either; it succeeds with a count of 0.
    ASSERT_EQ(DosChgFilePtr(hf, 1000, FILE_BEGIN, &pos), NO_ERROR);
    ASSERT_EQ(DosRead(hf, buf, sizeof buf, &got), NO_ERROR);
    EXPECT_EQ(got, 0);
    // A read of 0 bytes needs no buffer; a read of more does.
    EXPECT_EQ(DosRead(hf, nullptr, 0, &got), NO_ERROR);
    EXPECT_EQ(DosRead(hf, nullptr, 4, &got), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosRead(hf, buf, 4, nullptr), ERROR_INVALID_PARAMETER);
    DosClose(hf);
}

TEST_F(FilesTest, ReadFillsTheWholeCountUpTo64K) {
    std::string data(70000, '\0');
    // The cast keeps the low 8 bits of i * 7; the check of the last byte below makes the same
    // reduction.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    HFILE hf = 0;
    ASSERT_EQ(Open(put("big.bin", data), &hf), NO_ERROR);
    std::vector<unsigned char> buf(65535);
    USHORT got = 0;
    // 65535 is the largest count a USHORT can ask for. It must arrive in one call, leaving 70000 -
    // 65535 = 4465 bytes for the next.
    ASSERT_EQ(DosRead(hf, buf.data(), 65535, &got), NO_ERROR);
    ASSERT_EQ(got, 65535);
    EXPECT_EQ(buf[65534], static_cast<unsigned char>(65534 * 7));
    ASSERT_EQ(DosRead(hf, buf.data(), 65535, &got), NO_ERROR);
    EXPECT_EQ(got, 70000 - 65535);
    DosClose(hf);
}

// Reads and seeks in every order across the read-ahead's edges give the file
// as it is and the pointers that a read(2) per call would give, on handles
// that read ahead (deny-write) and on those that do not (deny-none).
TEST_F(FilesTest, ReadsAndSeeksAcrossTheReadAheadBoundaries) {
    std::string data(200000, '\0');
    // i * 31 alone would repeat every 256 bytes. The slowly growing i / 251 breaks that, so data
    // taken from a place 256 bytes off is noticed.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + i / 251);
    const std::string name = put("edges.bin", data);
    const long long size = static_cast<long long>(data.size());
    for (USHORT mode : {kOpenMode, static_cast<USHORT>(OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE)}) {
        SCOPED_TRACE(mode);
        HFILE hf = 0;
        ASSERT_EQ(Open(name, &hf, mode), NO_ERROR);
        std::vector<unsigned char> buf(65535);
        // The model of the file pointer. It is moved only by what a plain read or seek would do,
        // and each operation is compared with it.
        long long pos = 0;
        // A fixed seed gives both modes the same operations on every run, so a failing op number
        // can be reproduced.
        std::uint32_t seed = 12345;
        auto next = [&](std::uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            // The low bits of such a generator repeat quickly, so they are dropped before the
            // remainder is taken.
            return (seed >> 8) % n;
        };
        const USHORT sizes[] = {0, 1, 6, 16, 100, 4095, 4096, 30000, 32767, 32768, 40000, 65535};
        for (int op = 0; op < 400; ++op) {
            SCOPED_TRACE(op);
            if (next(3) != 0) {
                const USHORT cb = sizes[next(sizeof sizes / sizeof sizes[0])];
                USHORT got = 1;
                ASSERT_EQ(DosRead(hf, buf.data(), cb, &got), NO_ERROR);
                // The pointer may lie past the end: at 205000 the rest is -5000, which the outer
                // max turns into an expected count of 0.
                const long long expected = std::max(0LL, std::min<long long>(cb, size - pos));
                ASSERT_EQ(got, expected);
                if (got > 0) {
                    ASSERT_EQ(std::memcmp(buf.data(), data.data() + pos, got), 0);
                }
                pos += got;
            } else {
                // back a little, forward a little, anywhere, or past the end
                const USHORT method = static_cast<USHORT>(next(3));
                const long long base = method == FILE_BEGIN ? 0 : method == FILE_CURRENT ? pos : size;
                // One seek in four goes anywhere in 0..209999, up to 9999 past the end; the others
                // land from 35000 back to 34999 forward of the pointer. The target is chosen first
                // and turned into a distance from the base, so all three methods are held to the
                // same result.
                const long long target = next(4) == 0 ? static_cast<long long>(next(210000))
                                                      : pos + static_cast<long long>(next(70000)) - 35000;
                ULONG reported = 0;
                const USHORT rc = DosChgFilePtr(hf, static_cast<LONG>(target - base), method, &reported);
                // pos is left alone here, so the check after the operation also proves that a
                // refused seek did not move the pointer.
                if (target < 0) {
                    ASSERT_EQ(rc, ERROR_NEGATIVE_SEEK);
                } else {
                    ASSERT_EQ(rc, NO_ERROR);
                    ASSERT_EQ(reported, target);
                    pos = target;
                }
            }
            ULONG now = 0;
            ASSERT_EQ(DosChgFilePtr(hf, 0, FILE_CURRENT, &now), NO_ERROR);
            ASSERT_EQ(now, pos);
        }
        DosClose(hf);
    }
}

// A file that grows is read on from where the handle stands; a handle that
// lets others write sees a file shortened or rewritten under it at once.
TEST_F(FilesTest, ReadsAfterTheFileGrowsOrShrinks) {
    const std::string name = put("grows.bin", std::string(1000, 'a'));
    for (USHORT mode : {kOpenMode, static_cast<USHORT>(OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE)}) {
        SCOPED_TRACE(mode);
        // The previous pass appended to the file, so each mode starts again from 1000 bytes.
        put("grows.bin", std::string(1000, 'a'));
        HFILE hf = 0;
        ASSERT_EQ(Open(name, &hf, mode), NO_ERROR);
        char buf[2000];
        USHORT got = 0;
        ASSERT_EQ(DosRead(hf, buf, 990, &got), NO_ERROR);
        EXPECT_EQ(got, 990);
        // Appends through an ordinary stream while the handle is open, which works even for the
        // deny-write handle.
        std::ofstream(name, std::ios::binary | std::ios::app) << std::string(500, 'b');
        // 10 old bytes are left after the first 990, and 500 new ones follow, hence 510 of the 600
        // asked for. Stopping at the end seen earlier would give 10.
        ASSERT_EQ(DosRead(hf, buf, 600, &got), NO_ERROR);
        ASSERT_EQ(got, 510);
        EXPECT_EQ(std::string(buf, 510), std::string(10, 'a') + std::string(500, 'b'));
        ULONG end = 0;
        EXPECT_EQ(DosChgFilePtr(hf, 0, FILE_END, &end), NO_ERROR);
        EXPECT_EQ(end, 1500u);
        DosClose(hf);
    }
    HFILE hf = 0;
    ASSERT_EQ(Open(name, &hf, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE), NO_ERROR);
    char buf[200];
    USHORT got = 0;
    ASSERT_EQ(DosRead(hf, buf, 100, &got), NO_ERROR);
    // The pointer stands at 100, now past the new end of 50. Bytes kept from the earlier read
    // would wrongly give 10 here.
    ASSERT_EQ(::truncate(name.c_str(), 50), 0);
    ASSERT_EQ(DosRead(hf, buf, 10, &got), NO_ERROR);
    EXPECT_EQ(got, 0);
    {
        // Opening for both input and output keeps the content, so only the first three bytes
        // change and the length stays 50. The stream is closed at the end of the block, which
        // flushes it before the next read.
        std::fstream f(name, std::ios::binary | std::ios::in | std::ios::out);
        f << "XYZ";
    }
    ASSERT_EQ(DosChgFilePtr(hf, 0, FILE_BEGIN, nullptr), NO_ERROR);
    ASSERT_EQ(DosRead(hf, buf, 200, &got), NO_ERROR);
    ASSERT_EQ(got, 50);
    EXPECT_EQ(std::string(buf, 3), "XYZ");
    DosClose(hf);
}

TEST_F(FilesTest, HandlesAreSmallReusedAndCheckedAfterClose) {
    std::string name = put("h.fli", "abc");
    ULONG max = KernelTestMaxOpenFiles();
    ASSERT_GE(max, 20u);
    // The numbers are compared with i + 1 below, which holds only when no other handle is open.
    ASSERT_EQ(KernelTestOpenFiles(), 0u) << "this test needs the whole table";
    std::vector<HFILE> handles;
    for (ULONG i = 0; i < max; ++i) {
        HFILE hf = 0;
        ASSERT_EQ(Open(name, &hf, OPEN_SHARE_DENYNONE), NO_ERROR) << i;
        EXPECT_EQ(hf, i + 1);  // 1..N, lowest free first
        handles.push_back(hf);
    }
    HFILE extra = 5;
    EXPECT_EQ(Open(name, &extra, OPEN_SHARE_DENYNONE), ERROR_TOO_MANY_OPEN_FILES);
    EXPECT_EQ(extra, 0);
    EXPECT_EQ(KernelTestOpenFiles(), max);

    // Closing frees the number for the next open; the closed handle is dead.
    ASSERT_EQ(DosClose(handles[4]), NO_ERROR);
    char c;
    USHORT got = 9;
    ULONG pos = 0;
    // handles[4] is number 5. The count starts at 9 to show that a read on a dead handle sets it
    // to 0.
    EXPECT_EQ(DosRead(handles[4], &c, 1, &got), ERROR_INVALID_HANDLE);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(DosChgFilePtr(handles[4], 0, FILE_BEGIN, &pos), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosClose(handles[4]), ERROR_INVALID_HANDLE);
    HFILE again = 0;
    ASSERT_EQ(Open(name, &again, OPEN_SHARE_DENYNONE), NO_ERROR);
    // The table was full, so the number just closed is the only one free. The loop below therefore
    // closes the new handle through its old entry.
    EXPECT_EQ(again, handles[4]);
    for (HFILE hf : handles) EXPECT_EQ(DosClose(hf), NO_ERROR);

    // Below the range, just above it, far above it, and a number that was valid until the loop
    // before closed it.
    for (HFILE bad : {HFILE(0), HFILE(max + 1), HFILE(0xFFFF), HFILE(3)}) {
        EXPECT_EQ(DosRead(bad, &c, 1, &got), ERROR_INVALID_HANDLE) << bad;
        EXPECT_EQ(DosChgFilePtr(bad, 0, FILE_CURRENT, &pos), ERROR_INVALID_HANDLE) << bad;
        EXPECT_EQ(DosClose(bad), ERROR_INVALID_HANDLE) << bad;
    }
}

TEST_F(FilesTest, DescriptorsAreNotInheritedByChildren) {
    HFILE hf = 0;
    std::string name = put("cloexec.fli", "x");
    ASSERT_EQ(Open(name, &hf), NO_ERROR);
    int found = 0;
    // Finds the kernel's descriptor from outside, by the path its link points to, since a handle
    // number is not a descriptor number.
    for (auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        fs::path target = fs::read_symlink(entry.path(), ec);
        if (ec || target != fs::path(name)) continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        std::string key, flags;
        // The entries are pairs of a key and a value; stopping at "flags:" leaves its value in
        // flags, which is written in octal.
        while (info >> key >> flags)
            if (key == "flags:") break;
        EXPECT_NE(std::strtoul(flags.c_str(), nullptr, 8) & O_CLOEXEC, 0u);
        ++found;
    }
    // Without this count the test would pass when no descriptor was matched and no flag looked at.
    EXPECT_EQ(found, 1);
    DosClose(hf);
}

// ---- faults in the reads -------------------------------------------------------
// Every read system call passes through one fault of the table; whatever a
// handle's buffer does, each DosRead must report what an unbuffered read of
// the same request gives under that fault: result, count, bytes and the
// file pointer afterwards.
enum class Fault { Eintr, Short, EioAt, EioWhole };
// Global because the hook is a plain function with no argument for its own state. The test sets it
// before each run; calls is used only by Eintr.
struct {
    Fault kind;
    long long at;  // EioAt: the byte that cannot be read; EioWhole: a read covering it fails whole
    unsigned calls;
} g_fault;

// Takes the place of the system read: it either fails or shortens the request, then reads the real
// file.
long FaultyRead(int fd, const iovec* iov, int cnt) {
    size_t want = 0;
    for (int i = 0; i < cnt; ++i) want += iov[i].iov_len;
    // Asks for the descriptor's offset without moving it, so faults can be tied to places in the
    // file rather than to the number of calls.
    const long long pos = ::lseek(fd, 0, SEEK_CUR);
    switch (g_fault.kind) {
    case Fault::Eintr:
        // Every odd call is interrupted and every even one goes through, so a caller that retries
        // makes progress.
        if (++g_fault.calls % 2 == 1) {
            errno = EINTR;
            return -1;
        }
        break;
    case Fault::Short: want = std::min<size_t>(want, 777); break;
    case Fault::EioAt:
        if (pos == g_fault.at) {
            errno = EIO;
            return -1;
        }
        // A read that starts before the bad byte stops just short of it. With at = 1000, 100 bytes
        // wanted at 990 become 10, and the next call, at 1000, fails.
        if (pos < g_fault.at && pos + static_cast<long long>(want) > g_fault.at)
            want = static_cast<size_t>(g_fault.at - pos);
        break;
    case Fault::EioWhole:
        // Here no part is delivered: the same 100 bytes at 990 fail outright, and only a request
        // ending before the bad byte succeeds. A read-ahead can thus fail where the caller's
        // smaller request would not.
        if (pos <= g_fault.at && g_fault.at < pos + static_cast<long long>(want)) {
            errno = EIO;
            return -1;
        }
        break;
    }
    // The shortened request is laid over copies of the caller's buffers. With the limit of 777,
    // buffers of 500 and 32768 bytes become 500 and 277.
    iovec part[4];
    int k = 0;
    for (int i = 0; i < cnt && k < 4 && want > 0; ++i, ++k) {
        part[k] = iov[i];
        part[k].iov_len = std::min(want, iov[i].iov_len);
        want -= part[k].iov_len;
    }
    return ::readv(fd, part, k);
}

// What an unbuffered read of n bytes at pos gives under g_fault in a file of
// size bytes.
struct Outcome {
    USHORT rc;
    long long count, pointer;
};
Outcome Unbuffered(long long pos, long long n, long long size) {
    const long long avail = std::max(0LL, std::min(n, size - pos));
    // Uses the bytes available, not those asked for, and so ignores a fault outside the request.
    // For 6 bytes at 0 and a fault at 3, EioAt gives an error with count 3 and pointer 3, EioWhole
    // one with count 0 and pointer 0. Interrupted and short reads must not show at all.
    const bool covered = pos <= g_fault.at && g_fault.at < pos + avail;
    if (g_fault.kind == Fault::EioAt && covered) return {ERROR_READ_FAULT, g_fault.at - pos, g_fault.at};
    if (g_fault.kind == Fault::EioWhole && covered) return {ERROR_READ_FAULT, 0, pos};
    return {NO_ERROR, avail, pos + avail};
}

TEST_F(FilesTest, FailingReadsReportWhatAnUnbufferedReadWould) {
    constexpr long long kSize = 150000;
    std::string content(kSize, '\0');
    for (long long i = 0; i < kSize; ++i) content[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    const std::string name = put("faults.fli", content);
    // A decoder's pattern: small reads through the buffer, a large one
    // straight into the block, seeks inside and outside what was read, the end.
    const struct {
        long long seekTo;  // -1: none
        USHORT cb;
    } steps[] = {{-1, 6},    {-1, 10}, {-1, 65535}, {100, 1000}, {-1, 30000}, {-1, 4000}, {kSize - 1000, 65535},
                 {0, 40000}, {-1, 16}};
    const struct {
        Fault kind;
        const char* what;
    } faults[] = {{Fault::Eintr, "EINTR"},
                  {Fault::Short, "short counts"},
                  {Fault::EioAt, "EIO at"},
                  {Fault::EioWhole, "EIO for the whole request"}};
    for (const auto& f : faults) {
        // 65551 is 6 + 10 + 65535, the first byte after the large read of the third step. kSize -
        // 500 falls in the middle of the last 1000 bytes.
        for (long long at : {3LL, 1000LL, 16LL + 32752LL, 32768LL, 40000LL, 65551LL, 100000LL, kSize - 500}) {
            for (USHORT mode : {kOpenMode, static_cast<USHORT>(OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE)}) {
                SCOPED_TRACE(std::string(f.what) + " " + std::to_string(at) +
                             (mode == kOpenMode ? " deny-write" : " deny-none"));
                HFILE hf = 0;
                ASSERT_EQ(Open(name, &hf, mode), NO_ERROR);
                // Set afresh for each run, so the Eintr count starts at 0 and the first read is
                // interrupted. The hook goes in only after the open has succeeded.
                g_fault = {f.kind, at, 0};
                KernelTestSetReadHook(FaultyRead);
                long long pos = 0;
                int i = 0;
                for (const auto& step : steps) {
                    SCOPED_TRACE("step " + std::to_string(i++));
                    if (step.seekTo >= 0) {
                        ULONG ul = 0;
                        ASSERT_EQ(DosChgFilePtr(hf, static_cast<LONG>(step.seekTo), FILE_BEGIN, &ul), NO_ERROR);
                        pos = step.seekTo;
                    }
                    std::vector<char> buf(step.cb);
                    USHORT got = 0xFFFF;
                    const USHORT rc = DosRead(hf, buf.data(), step.cb, &got);
                    const Outcome want = Unbuffered(pos, step.cb, kSize);
                    EXPECT_EQ(rc, want.rc);
                    EXPECT_EQ(got, want.count);
                    // Checked after errors as well: the bytes counted before a fault must be the
                    // right ones.
                    EXPECT_EQ(std::string(buf.data(), got), content.substr(static_cast<size_t>(pos), got));
                    ULONG ul = 0;
                    ASSERT_EQ(DosChgFilePtr(hf, 0, FILE_CURRENT, &ul), NO_ERROR);
                    EXPECT_EQ(static_cast<long long>(ul), want.pointer);
                    // The next step goes on from the expected pointer. After EioAt that is the bad
                    // byte itself, so further reads fail with a count of 0 until a step seeks
                    // away.
                    pos = want.pointer;
                }
                // Taken out before the handle is closed, so no later read, in this test or
                // another, goes through the fault.
                KernelTestSetReadHook(nullptr);
                DosClose(hf);
            }
        }
    }
}

}  // namespace
