// EncryptStreamContext: the caller-owned state of one stream of ZAVEncryptBufferFirst and
// ZAVEncryptBufferNext calls.
//
// Contract: the host provides the memory and passes the same context to one First and the Next
// calls that follow it, one after another. First fills it; every Next reads it and advances it.
// The last Next, every Next whose encryption fails and a first piece refused as a document that
// is protected already end the stream: they release the content cipher's context and leave
// fekContext null, so a released handle never stays behind; the two refusals (a protected first
// piece, a piece past the 4 GiB count) also clear started, so a later Next is refused with
// ZAV_ERR_INVALID_ARGUMENT rather than continuing behind them. The header is borrowed:
// the host keeps it alive until the stream ends and releases it itself. A host that may call
// Next after a failed First zeroes the context first. No lock: one context belongs to one stream.
//
// Layout (natural alignment, 32 bytes on x86-64):
//   0   u8                   started          1 once First wrote the start of the container
//   8   ZAVDocumentHeader*   header           the stream's header, not owned
//   16  FEKContext*          fekContext       content cipher context carried between calls,
//                                             null = none
//   24  u32                  plaintextOffset  plaintext bytes encrypted so far
// One stream therefore carries less than 4 GiB of plaintext.
#pragma once

#include <stddef.h>
#include <stdint.h>

class ZAVDocumentHeader;
// The crypto library's content cipher context; opaque to the host.
struct FEKContext;

struct EncryptStreamContext {
    uint8_t started;
    ZAVDocumentHeader* header;
    FEKContext* fekContext;
    uint32_t plaintextOffset;
};

static_assert(sizeof(void*) == 8, "the context layout is that of a 64-bit platform");
static_assert(sizeof(EncryptStreamContext) == 32, "EncryptStreamContext is 32 bytes");
static_assert(offsetof(EncryptStreamContext, started) == 0, "started at 0");
static_assert(offsetof(EncryptStreamContext, header) == 8, "header at 8");
static_assert(offsetof(EncryptStreamContext, fekContext) == 16, "fekContext at 16");
static_assert(offsetof(EncryptStreamContext, plaintextOffset) == 24, "plaintextOffset at 24");
