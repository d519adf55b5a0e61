/*
 * Swaps the controls' template source by one store into a shared global.
 */
#include "controls_test_support.h"

#include "controls/resources.h"

namespace zoetra::pm {

void SetResourceSourceForTesting(ResourceSource source) { g_resourceSource.store(source); }

}  // namespace zoetra::pm
