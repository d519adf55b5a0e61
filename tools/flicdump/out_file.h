// The files flicdump writes. Each is written under a temporary name in its
// own folder and renamed into place once it is whole, so that a symbolic link
// standing at the name is replaced, never written through, and a write that
// fails leaves the folder as it was: no torn file, no changed one. "-" is
// standard output; an existing device or FIFO at the name is written as it
// is (it cannot be replaced, and nothing there can be torn).
#pragma once

#include <cstddef>
#include <cstdio>

#include "api/types.h"

struct OUTFILE {
    FILE* pf;             // where the bytes go
    const char* pszName;  // the name as given
    BOOL fReplace;        // pf is the temporary file, renamed to pszName at the end
    char szTemp[4096];
};

// Opens pszName for writing as above. FALSE, with the reason in psz, when it
// cannot be (its folder cannot be written into, it is a directory, ...).
BOOL OutFileOpen(OUTFILE* po, const char* pszName, char* psz, size_t cb);

// Finishes the file: with fWritten, flushes and closes it and puts it in
// place; without (a write failed), removes what was written. FALSE, with the
// system's reason in psz, when the file could not be put in place.
BOOL OutFileClose(OUTFILE* po, BOOL fWritten, char* psz, size_t cb);
