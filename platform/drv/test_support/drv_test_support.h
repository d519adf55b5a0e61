// TEST-ONLY: the drivers' table as a test sees it. Only tests link its
// library (zoetra_drv_test_support); no program carries it.
#pragma once

#include "drv/driver.h"

namespace zoetra::drv {

// The driver that ZOETRA_DISPLAY=test names, made by this factory (null:
// none). Tests use it to watch the choice of a driver.
void SetTestDriver(DriverFactory factory);

}  // namespace zoetra::drv
