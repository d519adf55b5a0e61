// The headless driver: native windows are memory pictures, input comes from
// the test side (test_support/headless_test_support.h).
#include "headless_driver.h"

namespace zoetra::drv {

// The constructor registers the driver for the test functions; the caller owns it and ends that by
// deleting it.
Driver* CreateHeadlessDriver() { return new headless::HeadlessDriver(); }

}  // namespace zoetra::drv
