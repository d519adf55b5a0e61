// What zoetra and flicdump say of an animation they cannot play: file names
// made safe for one line, and the reasons why an animation cannot be opened
// or a frame cannot be decoded, as precise as what the decoder found allows.
#pragma once

#include <cstddef>

#include "flic_sequence.h"

// name with every control character (C0, DEL, and C1 both as a raw byte and
// in UTF-8), every byte that is not part of well-formed UTF-8, and "\"
// written as escapes (\n, \t, \\, \xHH), into psz (cb bytes, at least 5); a
// name too long for it ends in "...".
void EscapeName(const char* pszName, char* psz, size_t cb);

// Why FlicSeqOpen(pszName) gave st: the reason of FlicStatusText, made
// precise where more is known (what the name is when it cannot be opened,
// where a short file ends, which side of a picture is out of range).
// pszName is null for standard input.
void OpenFailureReason(FlicStatus st, const FLICSEQUENCE* ps, const char* pszName, char* psz, size_t cb);

// The reason when the name that AnimationName formed from pszArg (".FLI"
// appended) does not exist: the rule, and what pszArg itself is when it
// exists (a directory, not a regular file, or a file that "./" before its
// last component names).
void AppendedNameReason(const char* pszArg, char* psz, size_t cb);

// The whole reason when FlicSeqOpen(pszName) gave st, pszName being what
// AnimationName formed from the argument pszArg: OpenFailureReason, and
// AppendedNameReason where the lengthened name does not exist.
void DescribeOpenFailure(FlicStatus st, const FLICSEQUENCE* ps, const char* pszArg, const char* pszName, char* psz,
                         size_t cb);

// Why FlicSeqNextFrame gave st at step lStep: the frame record cannot be read
// (an input error), the file ends inside it (with where), or it cannot be
// decoded (damaged, not enough memory). Nothing is read again to tell.
void FrameFailureReason(FlicStatus st, const FLICSEQUENCE* ps, long lStep, char* psz, size_t cb);
