// System semaphores: names, reference counts, stale and foreign handles.
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/kernel.h"
#include "kernel_test_hooks.h"

namespace {

// Takes named semaphores through create, open, set, wait and close, and checks that several
// handles share one semaphore, which lives until the last of them is closed. The fixture notes the
// counts of live semaphores and open handles before a test and compares them afterwards, so a test
// has to close whatever it opened, in its own thread or another. Closed handles are used again on
// purpose, to show that they stay refused after the name is created anew.
class SysSemTest : public ::testing::Test {
protected:
    void SetUp() override {
        sems_ = KernelTestLiveSystemSems();
        handles_ = KernelTestOpenSemHandles();
    }
    void TearDown() override {
        EXPECT_EQ(KernelTestLiveSystemSems(), sems_);
        EXPECT_EQ(KernelTestOpenSemHandles(), handles_);
    }
    // Counts from before the test; comparing with them, not with zero, keeps semaphores held
    // elsewhere in the process out of the result.
    ULONG sems_ = 0, handles_ = 0;
};

TEST_F(SysSemTest, NamesAreCheckedAndFoundWithoutRegardToCase) {
    HSYSSEM h = nullptr;
    struct Case {
        const char* name;
        USHORT rc;
    } bad[] = {
        {"FLIC0101.sem", ERROR_INVALID_NAME}, {"\\SEM", ERROR_INVALID_NAME},     {"\\SEM\\", ERROR_INVALID_NAME},
        {"/sem/x", ERROR_INVALID_NAME},       {"\\SEMX\\x", ERROR_INVALID_NAME}, {"", ERROR_INVALID_NAME},
        {nullptr, ERROR_INVALID_NAME},
    };
    for (const Case& c : bad) {
        EXPECT_EQ(DosCreateSem(CSEM_PUBLIC, &h, c.name), c.rc) << (c.name ? c.name : "null");
        // A refused create must leave no handle behind.
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(DosOpenSem(&h, c.name), c.rc) << (c.name ? c.name : "null");
    }
    // The prefix is right and the whole is 305 characters, so only the length can be refused.
    std::string longName = "\\SEM\\" + std::string(300, 'x');
    EXPECT_EQ(DosCreateSem(CSEM_PUBLIC, &h, longName.c_str()), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(DosCreateSem(2, &h, "\\SEM\\x"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosCreateSem(CSEM_PUBLIC, nullptr, "\\SEM\\x"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosOpenSem(nullptr, "\\SEM\\x"), ERROR_INVALID_PARAMETER);

    EXPECT_EQ(DosOpenSem(&h, "\\sem\\FLIC1202.sem"), ERROR_SEM_NOT_FOUND);
    HSYSSEM created = nullptr;
    ASSERT_EQ(DosCreateSem(CSEM_PUBLIC, &created, "\\sem\\FLIC1202.sem"), NO_ERROR);
    ASSERT_NE(created, nullptr);
    // Differs from the existing name in case and in kind, and still counts as the same name.
    EXPECT_EQ(DosCreateSem(CSEM_PRIVATE, &h, "\\SEM\\flic1202.SEM"), ERROR_ALREADY_EXISTS);
    HSEM opened = nullptr;
    ASSERT_EQ(DosOpenSem(&opened, "\\Sem\\Flic1202.Sem"), NO_ERROR);
    // Both handles reach the same semaphore, which starts clear.
    EXPECT_EQ(DosSemWait(opened, 0), NO_ERROR);
    DosSemSet(created);
    EXPECT_EQ(DosSemWait(opened, 0), ERROR_SEM_TIMEOUT);
    DosSemClear(opened);
    // The request sets the semaphore itself and not the handle, so the next one, through the other
    // handle, finds it taken.
    EXPECT_EQ(DosSemRequest(created, 0), NO_ERROR);
    EXPECT_EQ(DosSemRequest(opened, 0), ERROR_SEM_TIMEOUT);
    EXPECT_EQ(DosCloseSem(created), NO_ERROR);
    EXPECT_EQ(DosCloseSem(opened), NO_ERROR);
}

TEST_F(SysSemTest, TheLastCloseRemovesTheNameAndStaleHandlesAreRefused) {
    HSYSSEM a = nullptr, b = nullptr;
    ASSERT_EQ(DosCreateSem(CSEM_PUBLIC, &a, "\\SEM\\refcount"), NO_ERROR);
    ASSERT_EQ(DosOpenSem(&b, "\\SEM\\refcount"), NO_ERROR);
    EXPECT_EQ(KernelTestLiveSystemSems(), sems_ + 1);
    DosSemSet(a);
    ASSERT_EQ(DosCloseSem(a), NO_ERROR);
    // Still there through the other handle, and still set.
    EXPECT_EQ(DosSemWait(b, 0), ERROR_SEM_TIMEOUT);
    HSEM c = nullptr;
    // Opened after the creating handle was closed: b and c now hold the semaphore, and the name
    // goes only when both are closed.
    ASSERT_EQ(DosOpenSem(&c, "\\SEM\\REFCOUNT"), NO_ERROR);
    EXPECT_EQ(DosCloseSem(b), NO_ERROR);
    EXPECT_EQ(DosCloseSem(c), NO_ERROR);
    EXPECT_EQ(DosOpenSem(&c, "\\SEM\\refcount"), ERROR_SEM_NOT_FOUND);
    EXPECT_EQ(KernelTestLiveSystemSems(), sems_);

    // A closed handle stays dead even once its slot and record are reused.
    HSYSSEM fresh = nullptr;
    ASSERT_EQ(DosCreateSem(CSEM_PUBLIC, &fresh, "\\SEM\\refcount"), NO_ERROR);
    EXPECT_EQ(DosSemWait(fresh, 0), NO_ERROR);  // a new semaphore: clear
    // c has been through a failed open since its close; whatever that left in it must be refused
    // too.
    for (HSEM stale : {a, b, c}) {
        EXPECT_EQ(DosSemSet(stale), ERROR_INVALID_HANDLE);
        EXPECT_EQ(DosSemClear(stale), ERROR_INVALID_HANDLE);
        EXPECT_EQ(DosSemWait(stale, 0), ERROR_INVALID_HANDLE);
        EXPECT_EQ(DosSemRequest(stale, 0), ERROR_INVALID_HANDLE);
        EXPECT_EQ(DosCloseSem(stale), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(DosSemWait(fresh, 0), NO_ERROR);  // untouched by the stale calls
    // Values that were never handles.
    SEMCELL ram = 0;
    for (HSEM foreign : {HSEM(nullptr), HSEM(std::uintptr_t{0x12345}), HSEM(~std::uintptr_t{0}), HSEM(&ram)}) {
        EXPECT_EQ(DosCloseSem(foreign), ERROR_INVALID_HANDLE);
        // &ram is a genuine RAM semaphore, which DosSemSet accepts; only closing it is an error.
        if (foreign != &ram) {
            EXPECT_EQ(DosSemSet(foreign), ERROR_INVALID_HANDLE);
        }
    }
    EXPECT_EQ(DosCloseSem(fresh), NO_ERROR);
}

TEST_F(SysSemTest, WaitersOnOneHandleAreReleasedThroughAnother) {
    HSYSSEM a = nullptr;
    ASSERT_EQ(DosCreateSem(CSEM_PUBLIC, &a, "\\SEM\\across"), NO_ERROR);
    DosSemSet(a);
    std::vector<std::thread> waiters;
    std::atomic<int> released{0};
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            HSEM mine = nullptr;
            // A failed ASSERT leaves just this lambda, so a waiter lost here also shows in the
            // count of released ones.
            ASSERT_EQ(DosOpenSem(&mine, "\\SEM\\ACROSS"), NO_ERROR);
            if (DosSemWait(mine, 20000) == NO_ERROR) released.fetch_add(1);
            DosCloseSem(mine);
        });
    }
    // Lets the waiters reach their wait. One that comes later finds the semaphore clear and
    // passes, so the count does not depend on this pause.
    usleep(10000);
    DosSemClear(a);
    for (auto& t : waiters) t.join();
    EXPECT_EQ(released.load(), 4);
    // Closed after the joins, because a late waiter still needs the name to open its handle.
    DosCloseSem(a);
}

TEST_F(SysSemTest, TheTableHasALimit) {
    std::vector<HSYSSEM> made;
    USHORT rc = NO_ERROR;
    // The bound ends the loop if no limit is met; rc is then still NO_ERROR and the check below
    // fails.
    for (int i = 0; i < 10000 && rc == NO_ERROR; ++i) {
        HSYSSEM h = nullptr;
        rc = DosCreateSem(CSEM_PUBLIC, &h, ("\\SEM\\many" + std::to_string(i)).c_str());
        if (rc == NO_ERROR) made.push_back(h);
    }
    EXPECT_EQ(rc, ERROR_TOO_MANY_SEMAPHORES);
    EXPECT_GE(made.size(), 64u);
    for (HSYSSEM h : made) EXPECT_EQ(DosCloseSem(h), NO_ERROR);
    HSYSSEM h = nullptr;
    // Succeeds only if the closes gave back both the room in the table and the name.
    EXPECT_EQ(DosCreateSem(CSEM_PUBLIC, &h, "\\SEM\\many0"), NO_ERROR);
    DosCloseSem(h);
}

}  // namespace
