/*
 * Stores the given factory in g_testDriver, replacing any earlier one.
 */
#include "drv_test_support.h"

#include "drivers_internal.h"

namespace zoetra::drv {

void SetTestDriver(DriverFactory factory) { g_testDriver = factory; }

}  // namespace zoetra::drv
