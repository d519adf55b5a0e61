// What zoetra and flicdump share on their command lines: the rule that turns
// an argument into the animation's name, and the version text.
#pragma once

#include "api/types.h"

// The animation's name for an argument: the argument itself, with ".FLI"
// appended when it contains no "." at all (the file system matches names
// without regard to case, so "clip" opens clip.fli). The block is at least
// 200 bytes and always fits the whole name (RtAlloc; free it with RtFree);
// null when it cannot be had.
PSZ AnimationName(PCSZ pszArg);

// Writes "<program> (ZOETRA) <version>" and the copyright and licence lines
// to standard output; FALSE when they cannot be written.
BOOL PrintVersion(const char* pszProgram);
