// Kernel services of the platform: files, process facts, semaphores, the
// periodic timer, process exit and resources of the executable.
#pragma once

#include "api/types.h"

// ---- error numbers (results of the Dos calls; 0 is success) --------------
constexpr USHORT NO_ERROR = 0;
constexpr USHORT ERROR_INVALID_FUNCTION = 1;
constexpr USHORT ERROR_FILE_NOT_FOUND = 2;
constexpr USHORT ERROR_PATH_NOT_FOUND = 3;
constexpr USHORT ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr USHORT ERROR_ACCESS_DENIED = 5;
constexpr USHORT ERROR_INVALID_HANDLE = 6;
constexpr USHORT ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr USHORT ERROR_READ_FAULT = 30;
constexpr USHORT ERROR_SHARING_VIOLATION = 32;
constexpr USHORT ERROR_INVALID_PARAMETER = 87;
constexpr USHORT ERROR_TS_NOTIMER = 89;
constexpr USHORT ERROR_TS_HANDLE = 90;
constexpr USHORT ERROR_INTERRUPT = 95;
constexpr USHORT ERROR_TOO_MANY_SEMAPHORES = 100;
constexpr USHORT ERROR_SEM_TIMEOUT = 121;
constexpr USHORT ERROR_INVALID_NAME = 123;
constexpr USHORT ERROR_NEGATIVE_SEEK = 131;
constexpr USHORT ERROR_MAX_THRDS_REACHED = 164;
constexpr USHORT ERROR_ALREADY_EXISTS = 183;
constexpr USHORT ERROR_SEM_NOT_FOUND = 187;
constexpr USHORT ERROR_FILENAME_EXCED_RANGE = 206;
constexpr USHORT ERROR_RESOURCE_NOT_FOUND = 1702;

// ---- files ----------------------------------------------------------------
// DosOpen open flags (what to do if the file exists / does not exist).
constexpr USHORT OPEN_ACTION_FAIL_IF_EXISTS = 0x0000;
constexpr USHORT OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
constexpr USHORT OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
constexpr USHORT OPEN_ACTION_FAIL_IF_NEW = 0x0000;
constexpr USHORT OPEN_ACTION_CREATE_IF_NEW = 0x0010;

// DosOpen open mode: access in the low bits, sharing in bits 4 to 6.
constexpr USHORT OPEN_ACCESS_READONLY = 0x0000;
constexpr USHORT OPEN_ACCESS_WRITEONLY = 0x0001;
constexpr USHORT OPEN_ACCESS_READWRITE = 0x0002;
constexpr USHORT OPEN_SHARE_DENYREADWRITE = 0x0010;
constexpr USHORT OPEN_SHARE_DENYWRITE = 0x0020;
constexpr USHORT OPEN_SHARE_DENYREAD = 0x0030;
constexpr USHORT OPEN_SHARE_DENYNONE = 0x0040;

// Action reported by DosOpen.
constexpr USHORT FILE_EXISTED = 0x0001;
constexpr USHORT FILE_CREATED = 0x0002;

// DosChgFilePtr methods.
constexpr USHORT FILE_BEGIN = 0;
constexpr USHORT FILE_CURRENT = 1;
constexpr USHORT FILE_END = 2;

USHORT DosOpen(PCSZ pszFileName, PHFILE phf, PUSHORT pusAction, ULONG ulFileSize, USHORT usAttribute,
               USHORT fsOpenFlags, USHORT fsOpenMode, ULONG ulReserved);
// ERROR_READ_FAULT when the system's read fails; ERROR_INTERRUPT when a read
// that did not return was ended on purpose (RtInterruptReads, api/runtime.h).
USHORT DosRead(HFILE hf, PVOID pBuffer, USHORT cbRead, PUSHORT pcbActual);
USHORT DosChgFilePtr(HFILE hf, LONG lDistance, USHORT fsMethod, PULONG pulNewPointer);
USHORT DosClose(HFILE hf);
// A handle of its own on the process's standard input, read from where that
// stands (a pipe or a terminal reads once: a seek moves only within what was
// read ahead). Directories are refused with ERROR_ACCESS_DENIED.
USHORT DosOpenStandardInput(PHFILE phf);

// ---- process facts ----------------------------------------------------------
// The environment segment: environment strings, then the command line, whose
// first string is the full path of the running executable, followed by the
// arguments, the block ending with an empty string.
USHORT DosGetEnv(PSEL pselEnv, PUSHORT pusOffsetCmd);
// Far pointer from a selector and an offset (the environment's selector only).
PCH MAKEP(SEL sel, USHORT off);

struct PIDINFO {
    PID pid;
    TID tid;
    PID pidParent;
};
typedef PIDINFO* PPIDINFO;
USHORT DosGetPID(PPIDINFO ppidInfo);

constexpr USHORT EXIT_THREAD = 0;
constexpr USHORT EXIT_PROCESS = 1;
[[noreturn]] void DosExit(USHORT fTerminate, USHORT usExitCode);

// ---- semaphores -------------------------------------------------------------
// A RAM semaphore is a 32-bit cell in the caller's memory (0 = clear); its
// handle is the cell's address. System semaphores are found by a name that
// begins with "\SEM\" (case does not matter) and use the same four calls.
typedef ULONG SEMCELL;  // storage of a RAM semaphore
typedef void* HSEM;
typedef HSEM* PHSEM;
typedef HSEM HSYSSEM;
typedef HSYSSEM* PHSYSSEM;

constexpr LONG SEM_INDEFINITE_WAIT = -1;
constexpr LONG SEM_IMMEDIATE_RETURN = 0;

constexpr USHORT CSEM_PRIVATE = 0;  // owned exclusively by its creator
constexpr USHORT CSEM_PUBLIC = 1;   // any thread may set and clear it

USHORT DosSemSet(HSEM hsem);
USHORT DosSemClear(HSEM hsem);
USHORT DosSemWait(HSEM hsem, LONG lTimeOut);
USHORT DosSemRequest(HSEM hsem, LONG lTimeOut);

// Waits until any one of the listed semaphores (RAM or system) is clear and
// reports the index of the first clear one in *pisemCleared. Same time-outs
// as DosSemWait.
struct MUXSEM {
    USHORT zero;  // must be 0
    HSEM hsem;
};
struct MUXSEMLIST {
    USHORT cmxs;  // 1 to 16 entries
    MUXSEM amxs[16];
};
USHORT DosMuxSemWait(PUSHORT pisemCleared, MUXSEMLIST* pmsxl, LONG lTimeOut);

USHORT DosCreateSem(USHORT fNoExclusive, PHSYSSEM phsem, PCSZ pszSemName);
USHORT DosOpenSem(PHSEM phsem, PCSZ pszSemName);
USHORT DosCloseSem(HSEM hsem);

// ---- periodic timer -----------------------------------------------------------
typedef USHORT HTIMER;
typedef HTIMER* PHTIMER;
// Clears the system semaphore hsem each time ulTime milliseconds have passed.
USHORT DosTimerStart(ULONG ulTime, HSEM hsem, PHTIMER phtimer);
USHORT DosTimerStop(HTIMER htimer);

// ---- resources of the executable ---------------------------------------------
constexpr USHORT RT_POINTER = 1;
constexpr USHORT RT_BITMAP = 2;
constexpr USHORT RT_MENU = 3;
constexpr USHORT RT_DIALOG = 4;
constexpr USHORT RT_STRING = 5;
constexpr USHORT RT_ACCELTABLE = 8;

// Loads resource (idType, idName) of module hmod (NULLHANDLE: the running
// executable) into a block owned by the caller until DosFreeResource.
// ppData receives the block, pcb (if not null) its length. The resources are
// read from the program file that DosGetEnv names (see api/exemodule.h).
// Results: ERROR_RESOURCE_NOT_FOUND when the program holds no such resource
// or its resource module is damaged, ERROR_INVALID_HANDLE for any hmod but
// NULLHANDLE, ERROR_NOT_ENOUGH_MEMORY, ERROR_READ_FAULT; *ppData is null then.
USHORT DosGetResource2(HMODULE hmod, USHORT idType, USHORT idName, PVOID* ppData, PULONG pcb = nullptr);
USHORT DosFreeResource(PVOID pData);
