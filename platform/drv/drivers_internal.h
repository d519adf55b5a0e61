// The table's one seam for tests: the factory that ZOETRA_DISPLAY=test names
// (null: none). Only the test side (test_support/drv_test_support.cpp) sets
// it; in the programs it stays null.
#pragma once

#include <atomic>

#include "drv/driver.h"

namespace zoetra::drv {

extern std::atomic<DriverFactory> g_testDriver;

}  // namespace zoetra::drv
