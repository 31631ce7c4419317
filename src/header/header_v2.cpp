// Lifecycle, generation and the envelope-related operations of the version-2 header object.
#include "header/header_v2.h"

#include <openssl/crypto.h>
#include <string.h>
#include <time.h>

#include <new>

#include "frame/result.h"
#include "frame/text_util.h"
#include "header/envelope_head.h"
#include "varnorv/crypt.h"
#include "varnorv/os_clock.h"

namespace varnorv {

namespace {

// Content term of the protected size when the chunk sizes cannot be had: Base64 and chunk
// overhead never double the plaintext.
constexpr uint64_t kFallbackContentFactor = 2;

// The chunk sizes of the content cipher: constants of the crypto library, which would make no
// chunk context for a header without its key, so such a header has none.
bool ChunkSizes(const KeyBlock& keyBlock, uint32_t* plainSize, uint32_t* cipherSize) {
    if (keyBlock.fekLength == 0) {
        return false;
    }
    *plainSize = VARNORV_CRYPT_CHUNK_PLAIN_SIZE;
    *cipherSize = VARNORV_CRYPT_CHUNK_TEXT_SIZE;
    return true;
}

}  // namespace

ZAVDocumentHeaderV2Impl::ZAVDocumentHeaderV2Impl() : ZAVDocumentHeaderImpl(), contentOffset(0) {
    SetDefaultAlgorithms();
    versionText = kVersionTextV2;
    containerHeader.version = kHeaderVersion2;
    containerHeader.fixedTag = kContainerFixedTag;
}

ZAVDocumentHeaderV2Impl::ZAVDocumentHeaderV2Impl(ZAVServerInfo* server, const char* nameText,
                                                 int64_t creation, const char* uuidText)
    : ZAVDocumentHeaderImpl(), contentOffset(0) {
    InitV2Header(server, nameText, creation, uuidText, nullptr, 0, 0);
}

ZAVDocumentHeaderV2Impl::ZAVDocumentHeaderV2Impl(ZAVServerInfo* server, const char* nameText,
                                                 int64_t creation, const char* uuidText,
                                                 const uint8_t* fek, int64_t encryption,
                                                 uint64_t keyTime)
    : ZAVDocumentHeaderImpl(), contentOffset(0) {
    InitV2Header(server, nameText, creation, uuidText, fek, encryption, keyTime);
}

// The version-2 fields hold nothing secret; the base destructor wipes the key material.
ZAVDocumentHeaderV2Impl::~ZAVDocumentHeaderV2Impl() = default;

ZAVDocumentHeaderV2Impl* ZAVDocumentHeaderV2Impl::FromInterface(
    ZAVDocumentHeader* header) noexcept {
    return dynamic_cast<ZAVDocumentHeaderV2Impl*>(ZAVDocumentHeaderImpl::FromInterface(header));
}

void ZAVDocumentHeaderV2Impl::SetDefaultAlgorithms() {
    fileEncryptionAlgorithm = kFileEncryptionAlgorithm;
    fileEncodingAlgorithm = kFileEncodingAlgorithm;
    fileIntegrityAlgorithm = kFileIntegrityAlgorithm;
    headerIntegrityAlgorithm = kHeaderIntegrityAlgorithm;
}

void ZAVDocumentHeaderV2Impl::InitV2Header(ZAVServerInfo* server, const char* nameText,
                                           int64_t creation, const char* uuidText,
                                           const uint8_t* fek, int64_t encryption,
                                           uint64_t keyTime) {
    try {
        creationTime = creation;
        status = ZAV_ERR_NOT_READY;
        encryptionTime = encryption != 0 ? encryption : os::Now();
        versionText = kVersionTextV2;
        SetDefaultAlgorithms();
        contentOffset = 0;
        if (server == nullptr) {
            status = ZAV_ERR_INVALID_ARGUMENT;
            return;
        }
        signedCustomData.clear();
        unsignedCustomData.clear();
        encryptionChannel.clear();
        ownerId.clear();
        if (!StartGeneration(server, nameText, uuidText, kHeaderVersion2)) {
            status = ZAV_ERR_TEMPLATE_INVALID;
            return;
        }

        status = GenerateFEK();
        if (Failed(status)) {
            return;
        }
        if (fek != nullptr) {
            // The document keeps its key; the nonce just made stays, so the key is used anew
            // under a different nonce.
            OPENSSL_cleanse(keyBlock.fek, sizeof(keyBlock.fek));
            memcpy(keyBlock.fek, fek, kFekCapacity);
            keyBlock.fekLength = kFekCapacity;
            keyBlock.keyTime = keyTime;
        }
        status = WrapFEK(server->GetPublicKey());
        if (Failed(status)) {
            return;
        }
        status = SerializeRecords();
        if (Failed(status)) {
            return;
        }
        status = BuildRecoveryData();
    } catch (const std::bad_alloc&) {
        status = ZAV_ERR_OUT_OF_MEMORY;
    }
}

bool ZAVDocumentHeaderV2Impl::IsValid() {
    if (Failed(status) || name.empty() || encryptedFek.empty() || recordsXml.empty()) {
        return false;
    }
    // As in version 1, a header still waiting for its key, or never signed, stays valid.
    return VerifySignature() != ZAV_ERR_INVALID_HEADER;
}

uint32_t ZAVDocumentHeaderV2Impl::GetContentOffset() {
    return contentOffset <= UINT32_MAX ? static_cast<uint32_t>(contentOffset) : 0;
}

uint32_t ZAVDocumentHeaderV2Impl::GetTemplateOffset() { return 0; }

bool ZAVDocumentHeaderV2Impl::SetHtmlTemplate(const char* html) {
    // The envelope has no binary layout that would follow the template.
    return AssignHtmlTemplate(html);
}

ZAVerror ZAVDocumentHeaderV2Impl::WriteDocumentHead(uint8_t* buffer, uint32_t* length) {
    if (length == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (!IsValid()) {
        return ZAV_ERR_NOT_READY;
    }
    ZAVerror err = ZAV_OK;
    if (!CanEncrypt(&err)) {
        return err;
    }
    if (buffer == nullptr || *length == 0) {
        *length = EstimateHeadSize();
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    return PrintEnvelopeHead(AsInterface(), buffer, length);
}

ZAVerror ZAVDocumentHeaderV2Impl::WriteBody(uint8_t*, uint32_t*) { return ZAV_ERR_NOT_SUPPORTED; }

uint32_t ZAVDocumentHeaderV2Impl::GetBodyLength() { return 0; }

uint32_t ZAVDocumentHeaderV2Impl::EstimateHeadSize() {
    const uint64_t estimate =
        envelope::EstimateHead(tag.c_str(), recoverySize, htmlTemplate.size(), recordsXml.size());
    // A head past 32 bits cannot be written into any buffer; the saturated size says so.
    return SaturateToField(estimate);
}

uint32_t ZAVDocumentHeaderV2Impl::GetPlainChunkSize() {
    if (!IsValid()) {
        return 0;
    }
    uint32_t plainSize = 0;
    uint32_t cipherSize = 0;
    return ChunkSizes(keyBlock, &plainSize, &cipherSize) ? plainSize : 0;
}

uint32_t ZAVDocumentHeaderV2Impl::GetDecryptedSize(uint32_t protectedLength) {
    if (!IsValid() || protectedLength <= contentOffset) {
        return 0;
    }
    // Everything from the first chunk byte to the end: the value's end and the tail included.
    const uint64_t n = protectedLength - contentOffset;
    uint32_t plainSize = 0;
    uint32_t cipherSize = 0;
    if (!ChunkSizes(keyBlock, &plainSize, &cipherSize)) {
        return 0;
    }
    // Every full cipher chunk counts as a full plain chunk; the remainder (the last chunk with the
    // tail behind it) as much as its Base64 text could decode to.
    const uint64_t remainder = n % cipherSize;
    const uint64_t last = remainder != 0 ? remainder : cipherSize;
    const int32_t lastPlain = Base64GetDecodeLength(static_cast<uint32_t>(last));
    const uint64_t estimate = (n - last) / cipherSize * plainSize +
                              (lastPlain > 0 ? static_cast<uint64_t>(lastPlain) : 0);
    return estimate <= UINT32_MAX ? static_cast<uint32_t>(estimate) : 0;
}

uint32_t ZAVDocumentHeaderV2Impl::GetEncryptedSize(uint32_t plainLength) {
    const uint64_t head = EstimateHeadSize();
    uint64_t content = kFallbackContentFactor * plainLength;
    uint32_t plainSize = 0;
    uint32_t cipherSize = 0;
    if (ChunkSizes(keyBlock, &plainSize, &cipherSize)) {
        const uint64_t lastText =
            VARNORV_CRYPT_LAST_CHUNK_TEXT_SIZE(uint64_t{plainLength % plainSize});
        content = lastText + static_cast<uint64_t>(plainLength / plainSize) * cipherSize;
    }
    const uint64_t total = content + envelope::kTailAllowance + head;
    // A size past 32 bits cannot be answered; a wrapped one would make the caller's buffer too
    // small.
    return total <= UINT32_MAX ? static_cast<uint32_t>(total) : 0;
}

void ZAVDocumentHeaderV2Impl::BuildBlob() {
    blob.assign(encryptedFek.empty() ? "" : encryptedFek.chars());
}

ZAVerror ZAVDocumentHeaderV2Impl::BuildRecoveryData() {
    if (recordsXml.empty()) {
        return ZAV_ERR_NOT_READY;
    }
    recoveryData.Reset();
    recoverySize = 0;
    const size_t length = strnlen(recordsXml.chars(), recordsXml.size());
    if (length >= UINT32_MAX || !recoveryData.AssignText(recordsXml.chars(), length)) {
        recoveryData.Reset();
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    recoverySize = static_cast<uint32_t>(length);
    return ZAV_OK;
}

}  // namespace varnorv
