// Buffers that the client hands out inside answer blocks.
//
// A client-made text is one heap block: a 16-byte prefix (u64 magic, u64 length of the text
// without NUL) followed by the text and its NUL; callers see only the text. freeRestCallData
// checks the magic, wipes prefix and text, and frees the block, so that sign-in texts do not
// linger in freed memory. Permission storage is plain global operator new storage, the form
// the product releases.
#include <stdlib.h>
#include <string.h>

#include <new>

#include "varnorv/restclient_backend.h"
#include "varnorv/secret.h"

namespace varnorv::rest {

namespace {

constexpr uint64_t kTextMagic = 0x5654584554524f56ULL;  // marks a block made by AllocateText

struct TextPrefix {
    uint64_t magic;
    uint64_t length;
};
static_assert(sizeof(TextPrefix) == 16, "text prefix keeps the text 16-byte aligned");

}  // namespace

char* AllocateText(const char* text, size_t length) {
    if (text == nullptr && length != 0) {
        return nullptr;
    }
    if (length > SIZE_MAX - sizeof(TextPrefix) - 1) {
        return nullptr;
    }
    auto* block = static_cast<uint8_t*>(malloc(sizeof(TextPrefix) + length + 1));
    if (block == nullptr) {
        return nullptr;
    }
    TextPrefix prefix{kTextMagic, length};
    memcpy(block, &prefix, sizeof(prefix));
    char* out = reinterpret_cast<char*>(block + sizeof(TextPrefix));
    if (length != 0) {
        memcpy(out, text, length);
    }
    out[length] = '\0';
    return out;
}

DocumentPermission* AllocatePermissions(UserCapabilities* capabilities, size_t count) {
    if (capabilities == nullptr) {
        return nullptr;
    }
    capabilities->first = capabilities->last = capabilities->storageEnd = nullptr;
    if (count == 0 || count > SIZE_MAX / sizeof(DocumentPermission)) {
        return nullptr;
    }
    void* storage = ::operator new(count * sizeof(DocumentPermission), std::nothrow);
    if (storage == nullptr) {
        return nullptr;
    }
    memset(storage, 0, count * sizeof(DocumentPermission));
    auto* first = static_cast<DocumentPermission*>(storage);
    capabilities->first = first;
    capabilities->last = first + count;
    capabilities->storageEnd = first + count;
    return first;
}

void ReleasePermissions(UserCapabilities* capabilities) {
    if (capabilities == nullptr) {
        return;
    }
    ::operator delete(static_cast<void*>(capabilities->first));
    capabilities->first = capabilities->last = capabilities->storageEnd = nullptr;
}

void ReleaseSettingsTexts(ClientSettings* settings) {
    if (settings == nullptr) {
        return;
    }
    freeRestCallData(settings->htmlTemplate);
    freeRestCallData(settings->extraText);
    freeRestCallData(settings->entryList);
    settings->htmlTemplate = nullptr;
    settings->extraText = nullptr;
    settings->entryList = nullptr;
}

}  // namespace varnorv::rest

extern "C" void freeRestCallData(void* buffer) {
    using varnorv::rest::TextPrefix;
    if (buffer == nullptr) {
        return;
    }
    uint8_t* block = static_cast<uint8_t*>(buffer) - sizeof(TextPrefix);
    TextPrefix prefix;
    memcpy(&prefix, block, sizeof(prefix));
    // A buffer the client did not make is left alone rather than handed to free.
    if (prefix.magic != varnorv::rest::kTextMagic) {
        return;
    }
    OPENSSL_cleanse(block, sizeof(TextPrefix) + prefix.length + 1);
    free(block);
}
