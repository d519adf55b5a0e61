// The whole platform API.
#pragma once

#include "api/gpi.h"
#include "api/kernel.h"
#include "api/runtime.h"
#include "api/types.h"
#include "api/win.h"
