// Animations stored in the program's own executable.
//
// A player name that begins with "#" names an animation stored as a resource
// of type RT_FLIC; the number after the "#" is its id ("#302" is the sample).
// Any other name is a file name.
#pragma once

#include "api/types.h"
#include "flic_format.h"

// TRUE when pszName names an embedded animation (its first character is "#").
inline BOOL FlicIsResourceName(PCSZ pszName) { return pszName && pszName[0] == '#' ? TRUE : FALSE; }

// The resource id that the text after the "#" gives: blanks and tabs are
// skipped, one "+" or "-" may follow, then decimal digits are taken up to the
// first character that is not one (32-bit arithmetic that wraps, negated for
// "-"); the id is the low 16 bits. Whatever follows the digits (".FLI") is
// ignored; no digits at all give 0. "302" and "302.FLI" give 302, " \t+302"
// gives 302, "-1" gives 65535, "70000" gives 4464.
USHORT FlicResourceIdFromName(PCSZ pszAfterHash);

// Opens the running program's executable (the first string of the command
// line that DosGetEnv reports), read-only and deny-none, and positions the
// handle at the first byte of resource (usType, usId) of its resource module.
// The caller owns the handle and closes it with DosClose. Every position seen
// through the handle is absolute in the executable.
//
// Returns 0, with no handle left open, when the program name is empty, the
// file cannot be opened, it holds no resource module, no entry has this type
// and id, or any table or position in the module is damaged.
HFILE OpenEmbeddedFlic(USHORT usType, USHORT usId);
