// Permission flags, the tag and the registration attributes of a header.
#include "header/permissions.h"

#include <string.h>
#include <time.h>

#include <new>

#include "frame/result.h"
#include "header/custom_data.h"
#include "header/header_v1.h"
#include "header/signature.h"
#include "varnorv/crypt.h"
#include "varnorv/os_clock.h"

namespace varnorv {

void ZAVDocumentHeaderImpl::SetPermissions(uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4,
                                           uint8_t p5, uint8_t p6, int64_t expiry) {
    keyBlock.permissionFlags[kPermission1Byte] = p1;
    keyBlock.permissionFlags[kPermission2Byte] = p2;
    keyBlock.permissionFlags[kPermission3Byte] = p3;
    keyBlock.permissionFlags[kPermission4Byte] = p4;
    keyBlock.permissionFlags[kPermission5Byte] = p5;
    keyBlock.permissionFlags[kPermission6Byte] = p6;
    keyBlock.expiry = expiry;
}

bool ZAVDocumentHeaderImpl::HasPermission1() {
    return keyBlock.permissionFlags[kPermission1Byte] != 0;
}

bool ZAVDocumentHeaderImpl::HasPermission3() {
    return keyBlock.permissionFlags[kPermission3Byte] != 0;
}

bool ZAVDocumentHeaderImpl::HasPermission2Or4() {
    return keyBlock.permissionFlags[kPermission2Byte] != 0 ||
           keyBlock.permissionFlags[kPermission4Byte] != 0;
}

bool ZAVDocumentHeaderImpl::HasPermission2And5() {
    return keyBlock.permissionFlags[kPermission2Byte] != 0 &&
           keyBlock.permissionFlags[kPermission5Byte] != 0;
}

bool ZAVDocumentHeaderImpl::IsKeyCacheValid() {
    // An expiry equal to the current second is already over.
    return keyBlock.permissionFlags[kPermission6Byte] != 0 && keyBlock.expiry > os::Now();
}

int64_t ZAVDocumentHeaderImpl::GetExpiryTime() { return keyBlock.expiry; }

const char* ZAVDocumentHeaderImpl::GetTag() { return tag.empty() ? nullptr : tag.c_str(); }

ZAVerror ZAVDocumentHeaderImpl::SetTag(const char* newTag) {
    try {
        const std::string savedTag = tag;
        const std::string savedTagBase64 = tagBase64;
        const std::string savedBlob = blob;
        // The tag is signed, and only the document key can sign.
        if (!HasFEK()) {
            return ZAV_ERR_EDIT_NOT_PERMITTED;
        }
        if (newTag != nullptr && newTag[0] != '\0') {
            const size_t length = strnlen(newTag, kTagMaxLength + 1);
            if (length > kTagMaxLength) {
                return ZAV_ERR_INVALID_ARGUMENT;
            }
            // The records carry the tag as XML text; a tag that XML cannot carry would leave
            // records that can never be read back.
            if (!IsXmlText(std::string(newTag, length).c_str())) {
                return ZAV_ERR_INVALID_ARGUMENT;
            }
            const int32_t encodedLength = Base64GetEncodeLength(static_cast<uint32_t>(length));
            if (encodedLength <= 0) {
                return ZAV_ERR_BASE64_ENCODE;
            }
            SecretBytes encoded;
            if (!encoded.Allocate(static_cast<size_t>(encodedLength) + 1)) {
                return ZAV_ERR_OUT_OF_MEMORY;
            }
            if (Base64Encode(reinterpret_cast<const uint8_t*>(newTag),
                             static_cast<uint32_t>(length), encoded.chars()) != 0) {
                return ZAV_ERR_BASE64_ENCODE;
            }
            tag.assign(newTag, length);
            tagBase64.assign(encoded.chars());
        } else {
            tag.clear();
            tagBase64.clear();
        }
        BuildBlob();
        std::string newSignature;
        const ZAVerror signed_ = ComputeSignature(&newSignature, kSignatureKindSha384);
        if (Failed(signed_)) {
            tag = savedTag;
            tagBase64 = savedTagBase64;
            blob = savedBlob;
            return signed_;
        }
        std::string savedSignature = signature;
        signature = newSignature;
        // The records follow the new signature; their own outcome is not part of this answer,
        // except that a tag whose server header no request could carry is refused, with the
        // header as it was.
        const ZAVerror rebuilt = RebuildRecords();
        if (rebuilt == ZAV_ERR_BUFFER_TOO_SMALL) {
            tag = savedTag;
            tagBase64 = savedTagBase64;
            blob = savedBlob;
            signature.swap(savedSignature);
            return rebuilt;
        }
        if (Failed(rebuilt)) {
            DropRecords();
        }
        return signed_;
    } catch (const std::bad_alloc&) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
}

ZAVerror ZAVDocumentHeaderImpl::SetLimitedText(std::string* field, const char* text, size_t limit) {
    if (text == nullptr || text[0] == '\0') {
        field->clear();
        return ZAV_OK;
    }
    const size_t length = strnlen(text, limit + 1);
    if (length > limit) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    try {
        field->assign(text, length);
    } catch (const std::bad_alloc&) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    return ZAV_OK;
}

ZAVerror ZAVDocumentHeaderImpl::SetRegistrationText1(const char* text) {
    return SetLimitedText(&registrationText1, text, kRegistrationTextMaxLength);
}

const char* ZAVDocumentHeaderImpl::GetRegistrationText1() {
    return registrationText1.empty() ? nullptr : registrationText1.c_str();
}

ZAVerror ZAVDocumentHeaderImpl::SetRegistrationText2(const char* text) {
    return SetLimitedText(&registrationText2, text, kRegistrationTextMaxLength);
}

const char* ZAVDocumentHeaderImpl::GetRegistrationText2() {
    return registrationText2.empty() ? nullptr : registrationText2.c_str();
}

ZAVerror ZAVDocumentHeaderImpl::SetRegistrationText3(const char* text) {
    return SetLimitedText(&registrationText3, text, kRegistrationTextMaxLength);
}

const char* ZAVDocumentHeaderImpl::GetRegistrationText3() {
    return registrationText3.empty() ? nullptr : registrationText3.c_str();
}

ZAVerror ZAVDocumentHeaderImpl::SetRegistrationText4(const char* text) {
    return SetLimitedText(&registrationText4, text, kRegistrationTextMaxLength);
}

const char* ZAVDocumentHeaderImpl::GetRegistrationText4() {
    return registrationText4.empty() ? nullptr : registrationText4.c_str();
}

ZAVerror ZAVDocumentHeaderImpl::SetRegistrationText5(const char* text) {
    return SetLimitedText(&registrationText5, text, kRegistrationText5MaxLength);
}

const char* ZAVDocumentHeaderImpl::GetRegistrationText5() {
    return registrationText5.empty() ? nullptr : registrationText5.c_str();
}

void ZAVDocumentHeaderImpl::SetRegistrationList(const char* const* items, uint32_t count) {
    registrationList.clear();
    if (items == nullptr) {
        return;
    }
    try {
        for (uint32_t i = 0; i < count; ++i) {
            if (items[i] != nullptr) {
                registrationList.emplace_back(items[i]);
            }
        }
    } catch (const std::bad_alloc&) {
        // The operation reports nothing; the list keeps what fitted.
    }
}

const char* ZAVDocumentHeaderImpl::GetRegistrationListItem(uint32_t index) {
    return index < registrationList.size() ? registrationList[index].c_str() : nullptr;
}

uint32_t ZAVDocumentHeaderImpl::GetRegistrationListCount() {
    return static_cast<uint32_t>(registrationList.size());
}

}  // namespace varnorv
