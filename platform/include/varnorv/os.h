// Operating-system facilities the library expects from its platform: the calls keep the names,
// argument forms and status results of the system interfaces the library was written against, so
// that the code above reads the same on every platform.
//
// Contract: every function is thread-safe and keeps no state between calls; no function throws.
// Each family answers in the result form of the system call it stands for: the UUID calls give
// RPC_STATUS values (RPC_S_OK is success; a null pointer where an object is required gives
// RPC_S_INVALID_ARG), the registry calls Win32 error codes, the others booleans or sizes.
//
// UUID: 16 bytes in the byte order of the Windows GUID, so that a document UUID written into a
// header or a request block means the same to every reader:
//   0   4  first group   (8 hex digits), little-endian
//   4   2  second group  (4 hex digits), little-endian
//   6   2  third group   (4 hex digits), little-endian
//   8   2  fourth group  (4 hex digits), in text order
//   10  6  fifth group   (12 hex digits), in text order
// Its text form has 36 characters: the groups 8-4-4-4-12 in lower-case hexadecimal joined by '-',
// e.g. bytes 33 22 11 00 55 44 77 66 88 99 aa bb cc dd ee ff are
// "00112233-4455-6677-8899-aabbccddeeff".
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef int32_t RPC_STATUS;
// A text handed out by UuidToStringA; release it with RpcStringFreeA.
typedef unsigned char* RPC_CSTR;

#define RPC_S_OK 0
#define RPC_S_OUT_OF_MEMORY 14
#define RPC_S_INVALID_ARG 87
#define RPC_S_INVALID_STRING_UUID 1705

typedef struct UUID {
    uint8_t bytes[16];
} UUID;

// Length of the text form, without its NUL.
#define UUID_TEXT_LENGTH 36

// A new random (version 4) UUID.
RPC_STATUS UuidCreate(UUID* uuid);
// The text form of *uuid in a new NUL-terminated string stored in *text; RPC_S_OUT_OF_MEMORY when
// it cannot be allocated (*text is then null).
RPC_STATUS UuidToStringA(const UUID* uuid, RPC_CSTR* text);
// Reads the 36-character text form (hexadecimal digits in either case, nothing before or after
// it). A null text gives the nil UUID, as the system call does. RPC_S_INVALID_STRING_UUID leaves
// *uuid unchanged.
RPC_STATUS UuidFromStringA(RPC_CSTR text, UUID* uuid);
// Frees a string from UuidToStringA and sets *text to null; accepts a null string.
RPC_STATUS RpcStringFreeA(RPC_CSTR* text);

static_assert(sizeof(UUID) == 16, "UUID is 16 bytes");

// Registry: a read-only store of values under HKEY_LOCAL_MACHINE, kept in a text file that the
// environment variable VARNORV_REGISTRY_FILE names. Nothing writes to it. The file is read whole
// by every RegOpenKeyExA (and RegGetValueA on HKEY_LOCAL_MACHINE), so a change shows at the next
// open; an open key keeps the values it saw. Results are Win32 error codes (ERROR_SUCCESS, 0).
//
// Store file, at most REGISTRY_STORE_MAX_BYTES bytes: one value per line, each line ending in LF
// (the last one may end without it):
//   <key>\<value name>=<type>:<data>
//   <key>         names joined by single '\', none empty, e.g. Software\Varnholt\Orvessa
//   <value name>  what follows the last '\' before the first '='; not empty
//   <type>        REG_SZ: <data> is the text, up to the end of the line (may be empty);
//                 REG_DWORD: <data> is a decimal number 0 to 4294967295, no sign, no leading 0
// Example:
//   Software\Varnholt\Orvessa\deviceUUID=REG_SZ:1b4e28ba-2fa1-11d2-883f-0016d3cca427
// Keys and value names are compared exactly, letter case included. A key exists when a line names
// it or one of its subkeys. Without the variable, or when the file is missing, unreadable, too
// large, holds a NUL or CR byte, a line of another form, or the same value twice, the store is
// empty: every key other than HKEY_LOCAL_MACHINE itself is missing.
typedef int32_t LSTATUS;
typedef struct RegistryKey* HKEY;

#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_PARAMETER 87
#define ERROR_MORE_DATA 234
#define ERROR_UNSUPPORTED_TYPE 1630

// The one root the store holds; never needs closing.
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)
// Value types.
#define REG_SZ 1u
#define REG_DWORD 4u
// Access rights: only reading is granted.
#define KEY_READ 0x20019u
// Type restriction of RegGetValueA: only texts are read.
#define RRF_RT_REG_SZ 0x00000002u

#define REGISTRY_STORE_MAX_BYTES 65536u

// Opens key\subKey (subKey null or empty: key itself). options must be 0; access rights beyond
// KEY_READ give ERROR_ACCESS_DENIED. ERROR_FILE_NOT_FOUND when the key does not exist.
LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, uint32_t options, uint32_t desired,
                      HKEY* result);
// Reads the REG_SZ value valueName of key\subKey; flags must be RRF_RT_REG_SZ. *dataSize is the
// capacity of data in bytes on entry and the text's length with its NUL on return. data null:
// only the size is stored. A text that does not fit gives ERROR_MORE_DATA with the needed size and
// leaves data untouched; a value of another type gives ERROR_UNSUPPORTED_TYPE; a missing key or
// value ERROR_FILE_NOT_FOUND. *type, when given, receives REG_SZ on success.
LSTATUS RegGetValueA(HKEY key, const char* subKey, const char* valueName, uint32_t flags,
                     uint32_t* type, void* data, uint32_t* dataSize);
LSTATUS RegCloseKey(HKEY key);

// Computer and system description. Where Linux has the same fact the call answers from the
// running system; where it has none, the call gives the answer the Windows call gives when it
// fails, so that callers take their documented fallback.
typedef enum COMPUTER_NAME_FORMAT {
    ComputerNameDnsFullyQualified = 3,
} COMPUTER_NAME_FORMAT;

// The host name as DNS resolves it canonically (getaddrinfo with AI_CANONNAME), else the plain
// host name. *size is the capacity in bytes on entry; on success the length without NUL. A name
// that does not fit gives false, the needed size with the NUL, and leaves buffer untouched.
bool GetComputerNameExA(COMPUTER_NAME_FORMAT format, char* buffer, uint32_t* size);

#define VER_NT_WORKSTATION 1
typedef struct OSVERSIONINFOEXA {
    uint32_t dwOSVersionInfoSize;
    uint32_t dwMajorVersion;
    uint32_t dwMinorVersion;
    uint32_t dwBuildNumber;
    uint32_t dwPlatformId;
    char szCSDVersion[128];
    uint16_t wServicePackMajor;
    uint16_t wServicePackMinor;
    uint16_t wSuiteMask;
    uint8_t wProductType;
    uint8_t wReserved;
} OSVERSIONINFOEXA;
static_assert(sizeof(OSVERSIONINFOEXA) == 156, "OSVERSIONINFOEXA is 156 bytes");
static_assert(offsetof(OSVERSIONINFOEXA, wProductType) == 154, "wProductType at 154");

// Linux has no Windows product record (edition, product type): always false, *info untouched.
bool GetVersionExA(OSVERSIONINFOEXA* info);
// Linux has no Windows system directory: always 0 (the failure answer), buffer untouched.
uint32_t GetSystemDirectoryA(char* buffer, uint32_t size);

// Root of a version resource's fixed part.
typedef struct VS_FIXEDFILEINFO {
    uint32_t dwSignature;
    uint32_t dwStrucVersion;
    uint32_t dwFileVersionMS;
    uint32_t dwFileVersionLS;
    uint32_t dwProductVersionMS;
    uint32_t dwProductVersionLS;
    uint32_t dwFileFlagsMask;
    uint32_t dwFileFlags;
    uint32_t dwFileOS;
    uint32_t dwFileType;
    uint32_t dwFileSubtype;
    uint32_t dwFileDateMS;
    uint32_t dwFileDateLS;
} VS_FIXEDFILEINFO;
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "VS_FIXEDFILEINFO is 52 bytes");

// Files on Linux carry no version resource: the size is 0 and the two readers answer false.
uint32_t GetFileVersionInfoSizeA(const char* path, uint32_t* handle);
bool GetFileVersionInfoA(const char* path, uint32_t handle, uint32_t length, void* data);
bool VerQueryValueA(const void* block, const char* subBlock, void** buffer, uint32_t* length);

#define SM_SERVERR2 89
// Linux keeps no Windows system metrics: always 0, the answer for an unknown metric.
int32_t GetSystemMetrics(int32_t index);

// Binary to text; only Base64 without line breaks (CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF)
// is offered, over VarnOrvCrypt's Base64. text null: *length receives the size the text needs
// with its NUL. Otherwise *length is the capacity in characters on entry and the text's length
// without NUL on return; a text that does not fit with its NUL gives false (nothing written).
#define CRYPT_STRING_BASE64 0x00000001u
#define CRYPT_STRING_NOCRLF 0x40000000u
bool CryptBinaryToStringA(const uint8_t* data, uint32_t dataLength, uint32_t flags, char* text,
                          uint32_t* length);
