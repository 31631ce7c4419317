// Operating-system facilities the library expects from its platform: the calls keep the names,
// argument forms and status results of the system interfaces the library was written against, so
// that the code above reads the same on every platform.
//
// Contract: every function is thread-safe and keeps no state between calls. Status results are
// RPC_STATUS values: RPC_S_OK (0) is success, any other value says what went wrong (a null
// pointer where an object is required gives RPC_S_INVALID_ARG); no function throws.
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
