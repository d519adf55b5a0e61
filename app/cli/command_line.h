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

// The option before a name that is taken exactly as given, as a desktop's
// file manager passes the file it was asked to open (the desktop entry's
// Exec line): no ".FLI" appended, and a leading "#" not taken for an
// animation stored in the program.
constexpr char kExactFileOption[] = "--file";

// The name for "--file pszArg": the argument as it is, with "./" before a
// leading "#"; the block as AnimationName's.
PSZ ExactFileName(PCSZ pszArg);

// Writes "<program> (ZOETRA) <version>" and the copyright and licence lines
// to standard output; FALSE when they cannot be written.
BOOL PrintVersion(const char* pszProgram);
