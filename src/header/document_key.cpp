// The header's document key: creation, wrapping and unwrapping, installation and wiping, the
// records' blob value, and the key block export record.
#include "header/document_key.h"

#include <openssl/crypto.h>
#include <string.h>

#include "frame/result.h"
#include "header/header_v1.h"
#include "varnorv/crypt.h"

namespace varnorv {

namespace {

// Decodes a Base64 text into a new secret buffer; buffer->size() stays the capacity and *length
// receives the decoded byte count.
ZAVerror DecodeBase64(const char* text, SecretBytes* buffer, uint32_t* length) {
    // The text must be NUL-terminated, since its length comes from strlen.
    const uint32_t textLength = static_cast<uint32_t>(strlen(text));
    const int32_t capacity = Base64GetDecodeLength(textLength);
    // A text with no decodable size, as the library reports it, ends here, so Allocate sees only
    // positive sizes.
    if (capacity <= 0) {
        return ZAV_ERR_BASE64_DECODE;
    }
    if (!buffer->Allocate(static_cast<size_t>(capacity))) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    *length = static_cast<uint32_t>(capacity);
    // length goes in as the capacity and comes back as the bytes decoded, so callers must use it
    // and not buffer->size().
    if (Base64Decode(text, textLength, buffer->data(), length) != 0) {
        return ZAV_ERR_BASE64_DECODE;
    }
    return ZAV_OK;
}

uint32_t LoadU32(const uint8_t* bytes) {
    uint32_t value;
    // Record fields are read from a plain byte buffer that need not be aligned for a 32-bit load,
    // so the word is copied out.
    memcpy(&value, bytes, sizeof(value));
    return value;
}

// Overwrites a text's characters before the string lets go of them.
void WipeText(std::string* text) {
    if (!text->empty()) {
        OPENSSL_cleanse(&(*text)[0], text->size());
    }
    text->clear();
}

}  // namespace

FekContextPtr OpenFekContext(const uint8_t* fek, uint32_t fekLength, uint64_t nonce,
                             const char* algorithm) {
    FEKContext* opened = nullptr;
    if (InitFEKContext(&opened, fek, fekLength, nonce, algorithm, VARNORV_CRYPT_MODE_STREAM) != 0) {
        // No FekContextPtr owns the context yet, so whatever the failed call left in opened has to
        // be released by hand.
        CleanupFEKContext(opened);
        return FekContextPtr();
    }
    return FekContextPtr(opened);
}

FekContextPtr ZAVDocumentHeaderImpl::OpenKeyContext() {
    // The key's parts live in three places: bytes and length in the key block, the nonce in the
    // container header and the algorithm in its own field. All three must belong to the same key.
    return OpenFekContext(keyBlock.fek, keyBlock.fekLength, containerHeader.nonce,
                          fekAlgorithm.c_str());
}

ZAVerror ZAVDocumentHeaderImpl::GenerateFEK() {
    // The context starts without a key or nonce; GenerateFEKAndNonce fills in both, and they are
    // copied out before the context wipes its own copy on release.
    FekContextPtr context = OpenFekContext(nullptr, 0, 0, kFekAlgorithm);
    if (!context) {
        return ZAV_ERR_NOT_READY;
    }
    if (GenerateFEKAndNonce(context.get()) != 0) {
        return ZAV_ERR_KEY_GENERATION;
    }
    // The key area holds at most 32 bytes; a key of any other shape is a generation failure.
    if (context->fek == nullptr || context->fekLength <= 0 ||
        static_cast<uint32_t>(context->fekLength) > kFekCapacity) {
        return ZAV_ERR_KEY_GENERATION;
    }
    // The whole 32-byte area is cleared first, because the key block's layout wants zeros behind
    // fekLength: a 16-byte key after a 32-byte one would otherwise leave bytes 16 to 31 of the old
    // key in place.
    OPENSSL_cleanse(keyBlock.fek, sizeof(keyBlock.fek));
    memcpy(keyBlock.fek, context->fek, static_cast<size_t>(context->fekLength));
    keyBlock.fekLength = static_cast<uint32_t>(context->fekLength);
    // The nonce changes together with the key, as OpenKeyContext pairs the two from here on.
    containerHeader.nonce = context->nonce;
    fekAlgorithm = kFekAlgorithm;
    return ZAV_OK;
}

ZAVerror ZAVDocumentHeaderImpl::WrapFEK(const char* publicKey) {
    if (publicKey == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    // A length of 0 marks a locked header, which has no key to wrap.
    if (keyBlock.fekLength == 0) {
        return ZAV_ERR_NOT_READY;
    }
    SecretBytes derKey;
    uint32_t derLength = 0;
    const ZAVerror decoded = DecodeBase64(publicKey, &derKey, &derLength);
    if (decoded != ZAV_OK) {
        return decoded;
    }
    FekContextPtr context = OpenKeyContext();
    if (!context) {
        return ZAV_ERR_NOT_READY;
    }
    uint8_t* wrapped = nullptr;
    uint32_t wrappedLength = 0;
    if (EncryptFEK(context.get(), derKey.data(), derLength, &wrapped, &wrappedLength) != 0 ||
        wrapped == nullptr) {
        return ZAV_ERR_ENCRYPT;
    }
    const int32_t textLength = Base64GetEncodeLength(wrappedLength);
    if (textLength <= 0) {
        return ZAV_ERR_BASE64_ENCODE;
    }
    // Everything that can fail before the old eFEK is given up has been done.
    ClearEncryptedFEK();
    // The extra byte leaves room for the NUL that UnwrapFEK relies on when it decodes this text by
    // strlen.
    if (!encryptedFek.Allocate(static_cast<size_t>(textLength) + 1)) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    if (Base64Encode(wrapped, wrappedLength, encryptedFek.chars()) != 0) {
        ClearEncryptedFEK();
        return ZAV_ERR_BASE64_ENCODE;
    }
    // ClearEncryptedFEK wiped the blob along with the old eFEK, so it has to be built again from
    // the new one.
    BuildBlob();
    return ZAV_OK;
}

ZAVerror ZAVDocumentHeaderImpl::UnwrapFEK(const char* privateKeyBase64) {
    // With a key already present the call succeeds at once: the private key is not looked at, even
    // when it is null, and no signature check runs.
    if (HasFEK()) {
        return ZAV_OK;
    }
    if (privateKeyBase64 == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (encryptedFek.empty()) {
        return ZAV_ERR_NOT_READY;
    }
    SecretBytes privateKey;
    uint32_t privateKeyLength = 0;
    ZAVerror result = DecodeBase64(privateKeyBase64, &privateKey, &privateKeyLength);
    if (result != ZAV_OK) {
        return result;
    }
    SecretBytes wrapped;
    uint32_t wrappedLength = 0;
    result = DecodeBase64(encryptedFek.chars(), &wrapped, &wrappedLength);
    if (result != ZAV_OK) {
        return result;
    }
    // Nonce 0 will do here because this context only unwraps the key; the content nonce stays in
    // containerHeader.nonce and is not touched.
    FekContextPtr context = OpenFekContext(nullptr, 0, 0, fekAlgorithm.c_str());
    if (!context) {
        return ZAV_ERR_NOT_READY;
    }
    if (DecryptFEK(context.get(), privateKey.data(), privateKeyLength, wrapped.data(),
                   wrappedLength) != 0) {
        return ZAV_ERR_DECRYPT;
    }
    // The sign is tested before the cast, since a negative length would turn into a huge unsigned
    // one.
    if (context->fek == nullptr || context->fekLength <= 0 ||
        static_cast<uint32_t>(context->fekLength) > kFekCapacity) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    OPENSSL_cleanse(keyBlock.fek, sizeof(keyBlock.fek));
    keyBlock.fekLength = 0;
    memcpy(keyBlock.fek, context->fek, static_cast<size_t>(context->fekLength));
    keyBlock.fekLength = static_cast<uint32_t>(context->fekLength);
    // A key that fails the check stays installed, as with SetFEK; the caller decides.
    return VerifySignature();
}

ZAVerror ZAVDocumentHeaderImpl::CopyFEK(const uint8_t* fek, int32_t length) {
    // Lengths 1 to 32 pass. A refused call leaves the installed key as it was.
    if (fek == nullptr || length <= 0 || static_cast<uint32_t>(length) > kFekCapacity) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    OPENSSL_cleanse(keyBlock.fek, sizeof(keyBlock.fek));
    keyBlock.fekLength = 0;
    memcpy(keyBlock.fek, fek, static_cast<size_t>(length));
    keyBlock.fekLength = static_cast<uint32_t>(length);
    return ZAV_OK;
}

void ZAVDocumentHeaderImpl::ClearEncryptedFEK() {
    // The blob contains the eFEK text, so the two are dropped together; tag and tagBase64 stay.
    encryptedFek.Reset();
    WipeText(&blob);
}

void ZAVDocumentHeaderImpl::ClearDocumentKey() {
    // Permissions and expiry belong to the key and go with it. The size field, keyTime and the
    // container header's nonce keep their values.
    OPENSSL_cleanse(keyBlock.permissionFlags, sizeof(keyBlock.permissionFlags));
    keyBlock.expiry = 0;
    keyBlock.fekLength = 0;
    OPENSSL_cleanse(keyBlock.fek, sizeof(keyBlock.fek));
}

ZAVerror ZAVDocumentHeaderImpl::ParseBlob(const char* blobText) {
    if (blobText == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    // Only the first semicolon splits the text. "QUJD;eHl6" gives an efekLength of 4 and the tag
    // text "eHl6", which decodes to "xyz"; without a semicolon the whole text is the eFEK and the
    // tag is empty.
    const char* separator = strchr(blobText, ';');
    const size_t efekLength =
        separator != nullptr ? static_cast<size_t>(separator - blobText) : strlen(blobText);
    const char* tagText = separator != nullptr ? separator + 1 : "";
    const uint32_t tagTextLength = static_cast<uint32_t>(strlen(tagText));

    // The tag is decoded into a local buffer before any member changes, so a malformed blob leaves
    // the header as it was.
    SecretBytes decodedTag;
    if (tagTextLength != 0) {
        const int32_t capacity = Base64GetDecodeLength(tagTextLength);
        if (capacity <= 0) {
            return ZAV_ERR_BASE64_ENCODE;
        }
        // One byte more than the decoder may fill closes the text.
        if (!decodedTag.Allocate(static_cast<size_t>(capacity) + 1)) {
            return ZAV_ERR_OUT_OF_MEMORY;
        }
        uint32_t decodedLength = static_cast<uint32_t>(capacity);
        if (Base64Decode(tagText, tagTextLength, decodedTag.data(), &decodedLength) != 0) {
            return ZAV_ERR_BASE64_DECODE;
        }
    }
    if (efekLength == 0) {
        return ZAV_ERR_INVALID_FEK;
    }
    // This wipes the blob member, so blobText must not point into it.
    ClearEncryptedFEK();
    if (!encryptedFek.AssignText(blobText, efekLength)) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    if (tagTextLength != 0) {
        // The tag is taken as C text and so ends at the first NUL among the decoded bytes.
        tag.assign(decodedTag.chars());
        tagBase64.assign(tagText, tagTextLength);
    } else {
        tag.clear();
        tagBase64.clear();
    }
    // Kept as written, so that a signature computed over it matches the stored one.
    blob.assign(blobText);
    return ZAV_OK;
}

ZAVerror ZAVDocumentHeaderImpl::ExportKeyBlock(uint8_t* buffer, uint32_t* length) {
    // The signature text ties a record to its header, so a header without one has nothing to
    // export.
    if (signature.empty()) {
        return ZAV_ERR_NOT_READY;
    }
    if (length == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const uint32_t signatureLength = static_cast<uint32_t>(signature.size());
    // A signature of 100 characters makes a record of 249 bytes. Calling with a null buffer
    // reports this size.
    const uint32_t recordLength = signatureLength + kKeyExportOverhead;
    if (buffer == nullptr || *length < recordLength) {
        *length = recordLength;
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    // Clearing the full size given also writes the 0 that ends the signature text, and zeros
    // everything behind the record.
    memset(buffer, 0, *length);
    memcpy(buffer + offsetof(KeyExportRecordHead, containerHeader), &containerHeader,
           sizeof(containerHeader));
    // The key block goes out in plain, FEK included, so the caller's buffer holds a secret from
    // here on.
    memcpy(buffer + kExportKeyBlockOffset, &keyBlock, sizeof(keyBlock));
    memcpy(buffer + kExportSignatureLengthOffset, &signatureLength, sizeof(signatureLength));
    memcpy(buffer + kExportSignatureOffset, signature.data(), signatureLength);
    *length = recordLength;
    return ZAV_OK;
}

ZAVerror ZAVDocumentHeaderImpl::ImportKeyBlock(const uint8_t* buffer, uint32_t length) {
    if (buffer == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const uint32_t signatureLength = static_cast<uint32_t>(signature.size());
    // The length test has to come first: the later tests read at fixed offsets up to the end of
    // the signature text and run only when the record is long enough. The last one keeps an
    // imported fekLength within the 32-byte key area.
    if (length < signatureLength + kKeyExportOverhead ||
        LoadU32(buffer + kExportXmlCrcOffset) != containerHeader.xmlCrc ||
        LoadU32(buffer + kExportKeyBlockSizeOffset) != kKeyBlockSize ||
        LoadU32(buffer + kExportSignatureLengthOffset) != signatureLength ||
        CRYPTO_memcmp(buffer + kExportSignatureOffset, signature.data(), signatureLength) != 0 ||
        LoadU32(buffer + kExportFekLengthOffset) > kFekCapacity) {
        return ZAV_ERR_KEY_BLOCK_MISMATCH;
    }
    // The old block holds a key too, so its copy sits in a wrapper that wipes it when the function
    // returns.
    Secret<KeyBlock> wipedSaved;
    KeyBlock& saved = wipedSaved.value();
    saved = keyBlock;
    memcpy(&keyBlock, buffer + kExportKeyBlockOffset, sizeof(keyBlock));
    // The recovery data is rebuilt with the imported block already in place. A result that Failed
    // does not count as a failure keeps the new block and is passed on.
    const ZAVerror result = BuildRecoveryData();
    if (Failed(result)) {
        // The old block returns and the recovery data is rebuilt for it; the caller still gets the
        // first failure, as the result of this second build is not looked at.
        keyBlock = saved;
        BuildRecoveryData();
    }
    return result;
}

}  // namespace varnorv
