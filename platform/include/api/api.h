// The whole platform API.
#pragma once

#include "api/types.h"
#include "api/kernel.h"
#include "api/runtime.h"
#include "api/win.h"
#include "api/gpi.h"
