// UUIDs over libuuid. libuuid keeps the 16 bytes in text order (RFC 4122); the Windows layout the
// library keeps stores the first three groups little-endian, so every crossing swaps them.
#include <uuid/uuid.h>

#include <new>

#include "varnorv/os.h"

namespace varnorv::os {
namespace {

// Converts between the two byte orders; the swap is its own inverse.
void SwapFirstGroups(const uint8_t* in, uint8_t* out) {
    out[0] = in[3];
    out[1] = in[2];
    out[2] = in[1];
    out[3] = in[0];
    out[4] = in[5];
    out[5] = in[4];
    out[6] = in[7];
    out[7] = in[6];
    for (int i = 8; i < 16; ++i) {
        out[i] = in[i];
    }
}

}  // namespace
}  // namespace varnorv::os

using namespace varnorv::os;

RPC_STATUS UuidCreate(UUID* uuid) {
    if (uuid == nullptr) {
        return RPC_S_INVALID_ARG;
    }
    uuid_t generated;
    uuid_generate_random(generated);
    SwapFirstGroups(generated, uuid->bytes);
    return RPC_S_OK;
}

RPC_STATUS UuidToStringA(const UUID* uuid, RPC_CSTR* text) {
    if (uuid == nullptr || text == nullptr) {
        return RPC_S_INVALID_ARG;
    }
    *text = nullptr;
    char* out = new (std::nothrow) char[UUID_TEXT_LENGTH + 1];
    if (out == nullptr) {
        return RPC_S_OUT_OF_MEMORY;
    }
    uuid_t textOrder;
    SwapFirstGroups(uuid->bytes, textOrder);
    uuid_unparse_lower(textOrder, out);
    *text = reinterpret_cast<RPC_CSTR>(out);
    return RPC_S_OK;
}

RPC_STATUS UuidFromStringA(RPC_CSTR text, UUID* uuid) {
    if (uuid == nullptr) {
        return RPC_S_INVALID_ARG;
    }
    if (text == nullptr) {
        *uuid = UUID{};
        return RPC_S_OK;
    }
    uuid_t textOrder;
    if (uuid_parse(reinterpret_cast<const char*>(text), textOrder) != 0) {
        return RPC_S_INVALID_STRING_UUID;
    }
    SwapFirstGroups(textOrder, uuid->bytes);
    return RPC_S_OK;
}

RPC_STATUS RpcStringFreeA(RPC_CSTR* text) {
    if (text == nullptr) {
        return RPC_S_INVALID_ARG;
    }
    delete[] reinterpret_cast<char*>(*text);
    *text = nullptr;
    return RPC_S_OK;
}
