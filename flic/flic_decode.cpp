// (decoders: being written)
#include "flic_decode.h"
