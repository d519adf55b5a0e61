// Reads that do not return: RtInterruptReads ends one where a signal can end
// its wait and leaves every read that completes as it is; RtReadStalled tells
// that a read waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "api/kernel.h"
#include "api/runtime.h"
#include "bounded_wait.h"
#include "kernel/read_stall.h"
#include "kernel_test_hooks.h"

namespace fs = std::filesystem;
using zoetra::test::Bounded;
using zoetra::test::kernel::ReadStall;

namespace {

// A thread that opens a file and reads it from the start.
struct Reading {
    std::string path;
    std::string content;
    SEMCELL semDone = 1;  // cleared when the read returned
    int tid = -1;
    USHORT rc = 0xFFFF;
    USHORT got = 0;
    std::string bytes;

    static void body(void* p) {
        auto* r = static_cast<Reading*>(p);
        HFILE hf = 0;
        USHORT action = 0;
        if (DosOpen(r->path.c_str(), &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                    OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, 0) == NO_ERROR) {
            std::string buf(r->content.size(), '\0');
            r->rc = DosRead(hf, buf.data(), static_cast<USHORT>(buf.size()), &r->got);
            r->bytes = buf.substr(0, r->got);
            DosClose(hf);
        }
        DosSemClear(&r->semDone);
        EndThread();
    }
};

class ReadStallTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zk-stall-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        r_.content.assign(5000, 'x');
        for (size_t i = 0; i < r_.content.size(); ++i) r_.content[i] = static_cast<char>('a' + i % 26);
        r_.path = (fs::path(dir_) / "stall.fli").string();
        std::ofstream(r_.path, std::ios::binary) << r_.content;
    }
    void TearDown() override {
        ReadStall::disarm();
        EXPECT_TRUE(KernelTestWaitForThreads(10000));
        EXPECT_EQ(KernelTestOpenFiles(), 0u);
        fs::remove_all(dir_);
    }
    // Starts the reader and waits until its read is held.
    void startHeld(ReadStall::Kind kind) {
        ReadStall::arm(r_.path, 100, kind);
        r_.tid = BeginThread(Reading::body, 0x4000, &r_);
        ASSERT_NE(r_.tid, -1);
        Bounded("the read's arrival at the hold", [] {
            while (!RtReadStalled(50)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        EXPECT_EQ(ReadStall::held(), 1u);
    }
    USHORT waitRead(LONG ms) { return DosSemWait(&r_.semDone, ms); }

    std::string dir_;
    Reading r_;
};

TEST_F(ReadStallTest, AReadThatASignalCanEndEndsWithTheInterruption) {
    startHeld(ReadStall::kSignalEnds);
    Bounded("RtInterruptReads", [&] { RtInterruptReads(r_.tid); });
    ASSERT_EQ(Bounded("DosRead's return after RtInterruptReads", [&] { return waitRead(SEM_INDEFINITE_WAIT); }),
              NO_ERROR);
    EXPECT_EQ(r_.rc, ERROR_INTERRUPT);
    EXPECT_EQ(r_.got, 0);
    EXPECT_FALSE(RtReadStalled(0));
}

// Where nothing ends the wait, the read waits on, is seen to wait, and once
// it returns it returns whole, as if nothing had been asked.
TEST_F(ReadStallTest, AReadThatNothingEndsReturnsWholeOnceItCan) {
    startHeld(ReadStall::kNothingEnds);
    Bounded("RtInterruptReads", [&] { RtInterruptReads(r_.tid); });
    EXPECT_EQ(waitRead(100), ERROR_SEM_TIMEOUT);
    EXPECT_TRUE(RtReadStalled(50));
    ReadStall::release();
    ASSERT_EQ(Bounded("DosRead's return after the release", [&] { return waitRead(SEM_INDEFINITE_WAIT); }), NO_ERROR);
    EXPECT_EQ(r_.rc, NO_ERROR);
    EXPECT_EQ(r_.bytes, r_.content);
}

// Asked while no read waits, the interruption touches no read: a thread that
// reads afterwards reads as usual, and one that is not reading is not there.
TEST_F(ReadStallTest, AnInterruptionWithoutAWaitingReadChangesNothing) {
    RtInterruptReads(1);     // this thread has made no read
    RtInterruptReads(4000);  // no such thread
    ReadStall::arm(r_.path, 1LL << 40, ReadStall::kSignalEnds);
    r_.tid = BeginThread(Reading::body, 0x4000, &r_);
    ASSERT_NE(r_.tid, -1);
    RtInterruptReads(r_.tid);
    ASSERT_EQ(Bounded("DosRead's return", [&] { return waitRead(SEM_INDEFINITE_WAIT); }), NO_ERROR);
    EXPECT_EQ(r_.rc, NO_ERROR);
    EXPECT_EQ(r_.bytes, r_.content);
}

}  // namespace
