// DosOpenStandardInput: a handle on whatever standard input is, a pipe read
// once or a file read from where it stands.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "api/kernel.h"
#include "kernel_test_hooks.h"

namespace {

// Puts fd on standard input for the test's length and restores it after.
class StdinAs {
public:
    // Takes over fd: after dup2 standard input shares its open file, offset included, so the
    // original descriptor can be closed. The former standard input stays in saved_ for the
    // destructor.
    explicit StdinAs(int fd) : saved_(::dup(STDIN_FILENO)) {
        EXPECT_GE(saved_, 0);
        EXPECT_EQ(::dup2(fd, STDIN_FILENO), STDIN_FILENO);
        ::close(fd);
    }
    ~StdinAs() {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }
    // A copy would restore and close saved_ a second time.
    StdinAs(const StdinAs&) = delete;
    StdinAs& operator=(const StdinAs&) = delete;

private:
    int saved_;
};

// Cuts the string to the count delivered, so a short read gives a shorter string and the end of
// input an empty one.
std::string Read(HFILE hf, USHORT cb) {
    std::string s(cb, '\0');
    USHORT got = 0;
    EXPECT_EQ(DosRead(hf, s.data(), cb, &got), NO_ERROR);
    s.resize(got);
    return s;
}

// Returns the position and passes the call's result out through prc, so a test can check both.
ULONG Seek(HFILE hf, LONG l, USHORT method, USHORT* prc) {
    ULONG ul = 0;
    *prc = DosChgFilePtr(hf, l, method, &ul);
    return ul;
}

}  // namespace

TEST(StandardInput, APipeReadsOnceAndSeeksOnlyInWhatWasReadAhead) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string data = "0123456789abcdefghij";
    // Twenty bytes fit in the pipe's buffer, so this write completes before anything reads. With
    // the write end closed next, the reader meets the end of the data instead of waiting for more.
    ASSERT_EQ(::write(fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::close(fds[1]);
    const StdinAs in(fds[0]);
    const ULONG before = KernelTestOpenFiles();
    HFILE hf = 0;
    ASSERT_EQ(DosOpenStandardInput(&hf), NO_ERROR);
    EXPECT_NE(hf, 0);
    EXPECT_EQ(KernelTestOpenFiles(), before + 1);
    EXPECT_EQ(Read(hf, 4), "0123");
    USHORT rc = 0;
    EXPECT_EQ(Seek(hf, 0, FILE_CURRENT, &rc), 4u);
    EXPECT_EQ(rc, NO_ERROR);
    // A pipe cannot seek by itself, so going back from 4 to 1 works only on bytes the kernel has
    // kept.
    EXPECT_EQ(Seek(hf, 1, FILE_BEGIN, &rc), 1u);  // inside the read-ahead
    EXPECT_EQ(rc, NO_ERROR);
    EXPECT_EQ(Read(hf, 100), data.substr(1));
    EXPECT_EQ(Read(hf, 10), "");  // the end of the pipe
    EXPECT_EQ(DosClose(hf), NO_ERROR);
    EXPECT_EQ(KernelTestOpenFiles(), before);
}

TEST(StandardInput, AFileReadsFromWhereItStands) {
    char name[] = "/tmp/zoetra-stdin-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::unlink(name);
    const std::string data = "header--payload";
    ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    // "header--" is 8 bytes long, so offset 8 stands on the p of "payload".
    ASSERT_EQ(::lseek(fd, 8, SEEK_SET), 8);
    const StdinAs in(fd);
    HFILE hf = 0;
    ASSERT_EQ(DosOpenStandardInput(&hf), NO_ERROR);
    USHORT rc = 0;
    EXPECT_EQ(Seek(hf, 0, FILE_CURRENT, &rc), 8u);  // positions are the file's own
    EXPECT_EQ(Read(hf, 100), "payload");
    EXPECT_EQ(Seek(hf, 0, FILE_BEGIN, &rc), 0u);
    EXPECT_EQ(rc, NO_ERROR);
    EXPECT_EQ(Read(hf, 6), "header");
    EXPECT_EQ(Seek(hf, 0, FILE_END, &rc), data.size());
    DosClose(hf);
}

TEST(StandardInput, ADirectoryOrNoneIsRefused) {
    {
        const StdinAs in(::open("/tmp", O_RDONLY | O_DIRECTORY));
        // Starts at 7 so that the 0 expected below proves the failed open wrote to the handle.
        HFILE hf = 7;
        EXPECT_EQ(DosOpenStandardInput(&hf), ERROR_ACCESS_DENIED);
        EXPECT_EQ(hf, 0);
    }
    {
        // Standard input has to be truly closed here, which StdinAs cannot do, so it is saved and
        // put back by hand.
        const int saved = ::dup(STDIN_FILENO);
        ::close(STDIN_FILENO);
        HFILE hf = 7;
        EXPECT_EQ(DosOpenStandardInput(&hf), ERROR_INVALID_HANDLE);
        EXPECT_EQ(hf, 0);
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
    }
    EXPECT_EQ(DosOpenStandardInput(nullptr), ERROR_INVALID_PARAMETER);
}
