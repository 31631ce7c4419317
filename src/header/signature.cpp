// The header signature: its computation over the version-1 fields and its check.
#include "header/signature.h"

#include <openssl/crypto.h>
#include <string.h>

#include <new>

#include "frame/result.h"
#include "header/header_v1.h"

namespace varnorv {

namespace {

// Appends one input of the signature check, its length first, so that no two sets of inputs
// give the same text.
void AppendPiece(std::string* inputs, const void* data, size_t length) {
    inputs->append(reinterpret_cast<const char*>(&length), sizeof(length));
    inputs->append(static_cast<const char*>(data), length);
}

}  // namespace

std::string FormatV1Time(int64_t time) {
    // Version-1 readers hold times in 32 bits; the low word's bit pattern is what they read back.
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(time));
    return std::to_string(low);
}

bool ZAVDocumentHeaderImpl::SignatureInputV1(std::string* input) {
    const std::string uuidText = UuidText();
    if (uuidText.empty()) {
        return false;
    }
    input->assign(kSignatureInputVersionV1);
    input->append(name);
    input->append(uuidText);
    input->append(serverInfo.GetCustomerId());
    input->append(serverInfo.GetDomainId());
    input->append(FormatV1Time(creationTime));
    input->append(FormatV1Time(encryptionTime));
    input->append(serverInfo.GetKeyId());
    input->append(fekAlgorithm);
    input->append(blob);
    return true;
}

ZAVerror ZAVDocumentHeaderImpl::ComputeSignature(std::string* out, int32_t kind) {
    // Without a key there is nothing to sign with; that answer comes before the kind is looked at.
    if (keyBlock.fekLength == 0) {
        return ZAV_ERR_NOT_READY;
    }
    if (kind != kSignatureKindSha256 && kind != kSignatureKindSha384) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    std::string input;
    if (!SignatureInputV1(&input)) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    return SignText(input, kind, out);
}

ZAVerror ZAVDocumentHeaderImpl::SignText(const std::string& input, int32_t kind, std::string* out) {
    if (keyBlock.fekLength == 0) {
        return ZAV_ERR_NOT_READY;
    }
    uint32_t macLength = 0;
    if (kind == kSignatureKindSha256) {
        macLength = kMacLengthSha256;
    } else if (kind == kSignatureKindSha384) {
        macLength = kMacLengthSha384;
    } else {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (out == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    uint8_t mac[kMacCapacity] = {};
    {
        FekContextPtr context = OpenKeyContext();
        if (!context) {
            return ZAV_ERR_NOT_READY;
        }
        if (CalculateHMAC(context.get(), static_cast<uint32_t>(kind),
                          reinterpret_cast<const uint8_t*>(input.data()),
                          static_cast<uint32_t>(input.size()), mac, &macLength, 1) != 0 ||
            macLength == 0 || macLength > kMacCapacity) {
            return ZAV_ERR_HMAC;
        }
    }
    const int32_t textLength = Base64GetEncodeLength(macLength);
    if (textLength <= 0) {
        return ZAV_ERR_BASE64_ENCODE;
    }
    SecretBytes text;
    if (!text.Allocate(static_cast<size_t>(textLength) + 1)) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    if (Base64Encode(mac, macLength, text.chars()) != 0) {
        return ZAV_ERR_BASE64_ENCODE;
    }
    out->assign(text.chars());
    return ZAV_OK;
}

ZAVerror ZAVDocumentHeaderImpl::VerifySignature() {
    if (!HasFEK()) {
        return ZAV_ERR_NO_FEK;
    }
    if (signature.empty()) {
        return ZAV_ERR_NOT_READY;
    }
    int32_t kind = 0;
    if (signature.size() == kSignatureTextLengthSha256) {
        kind = kSignatureKindSha256;
    } else if (signature.size() == kSignatureTextLengthSha384) {
        kind = kSignatureKindSha384;
    } else {
        return ZAV_ERR_INVALID_HEADER;
    }
    std::string inputs;
    const bool described = SignatureCheckInputs(&inputs);
    ZAVerror outcome = ZAV_OK;
    if (described && signatureMemo.Recall(inputs, keyBlock.fek, keyBlock.fekLength, &outcome)) {
        return outcome;
    }
    outcome = CheckSignatureOfKind(kind);
    // Only a verdict is remembered; a failure of the machinery is tried again next time.
    if (described && (outcome == ZAV_OK || outcome == ZAV_ERR_INVALID_HEADER)) {
        signatureMemo.Remember(&inputs, keyBlock.fek, keyBlock.fekLength, outcome);
    }
    return outcome;
}

ZAVerror ZAVDocumentHeaderImpl::CheckSignatureOfKind(int32_t kind) {
    std::string computed;
    const ZAVerror result = ComputeSignature(&computed, kind);
    if (Failed(result)) {
        return result;
    }
    if (computed.size() != signature.size() ||
        CRYPTO_memcmp(computed.data(), signature.data(), signature.size()) != 0) {
        return ZAV_ERR_INVALID_HEADER;
    }
    return ZAV_OK;
}

bool ZAVDocumentHeaderImpl::SignatureCheckInputs(std::string* inputs) {
    // Everything either version's signature is computed from: the version-1 fields, the records
    // (text and document; version 2 signs a part of them), the stored signature and the nonce.
    // The key is compared by the memo itself.
    try {
        std::string fields;
        if (!SignatureInputV1(&fields)) {
            return false;
        }
        const size_t recordsLength =
            recordsXml.empty() ? 0 : strnlen(recordsXml.chars(), recordsXml.size());
        const xmlDoc* document = recordsDoc.get();
        inputs->clear();
        AppendPiece(inputs, fields.data(), fields.size());
        AppendPiece(inputs, recordsXml.data(), recordsLength);
        // The parsed document counts by its identity: its address is the input.
        // NOLINTNEXTLINE(bugprone-sizeof-expression)
        AppendPiece(inputs, &document, sizeof(document));
        AppendPiece(inputs, signature.data(), signature.size());
        AppendPiece(inputs, &containerHeader.nonce, sizeof(containerHeader.nonce));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace varnorv
