// Custom data, owner id and encryption channel of the version-2 header.
#include "header/custom_data.h"

#include <libxml/tree.h>
#include <libxml/xmlstring.h>
#include <string.h>

#include <new>

#include "frame/result.h"
#include "header/header_v2.h"
#include "header/signature.h"

namespace varnorv {

namespace {

// Copies text and its NUL into buffer, which the caller has checked to be large enough.
void CopyWithNul(const std::string& text, char* buffer) {
    memcpy(buffer, text.c_str(), text.size() + 1);
}

}  // namespace

size_t CustomDataBytes(const CustomDataList& list) {
    size_t bytes = 0;
    for (const CustomDataEntry& entry : list) {
        bytes += entry.name.size() + entry.value.size();
    }
    return bytes;
}

bool IsCustomDataName(const char* name) {
    // A prefixed name would need a namespace declaration that the records never carry.
    return name != nullptr && name[0] != '\0' && IsXmlText(name) &&
           xmlValidateNCName(reinterpret_cast<const xmlChar*>(name), 0) == 0;
}

const char* ZAVDocumentHeaderV2Impl::GetOwnerId() {
    return ownerId.empty() ? nullptr : ownerId.c_str();
}

const char* ZAVDocumentHeaderV2Impl::GetEncryptionChannel() {
    return encryptionChannel.empty() ? nullptr : encryptionChannel.c_str();
}

ZAVerror ZAVDocumentHeaderV2Impl::SetOwnerId(const char* text) {
    return SetSignedText(&ownerId, text);
}

ZAVerror ZAVDocumentHeaderV2Impl::SetEncryptionChannel(const char* text) {
    return SetSignedText(&encryptionChannel, text);
}

ZAVerror ZAVDocumentHeaderV2Impl::SetSignedText(std::string* field, const char* text) {
    // The field is signed, so only a header that holds its key (and could encrypt) may change it.
    if (!CanEncrypt(nullptr)) {
        return ZAV_ERR_EDIT_NOT_PERMITTED;
    }
    // Refused before anything changes: records holding such a text could not be read back.
    if (!IsXmlText(text)) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    try {
        std::string kept = *field;
        std::string keptSignature = signature;
        field->assign(text != nullptr ? text : "");
        const ZAVerror rebuilt = RebuildRecords();
        if (rebuilt == ZAV_OK) {
            return ZAV_OK;
        }
        field->swap(kept);
        signature.swap(keptSignature);
        // A text that makes the server header too large is refused with the header as it was.
        if (rebuilt == ZAV_ERR_BUFFER_TOO_SMALL) {
            return rebuilt;
        }
        DropRecords();
    } catch (const std::bad_alloc&) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    return ZAV_ERR_EDIT_NOT_PERMITTED;
}

uint32_t ZAVDocumentHeaderV2Impl::GetCustomDataCount(bool signedList) {
    return static_cast<uint32_t>(CustomDataOf(signedList).size());
}

ZAVerror ZAVDocumentHeaderV2Impl::GetCustomData(uint32_t index, char* nameBuffer,
                                                uint32_t* nameLength, char* valueBuffer,
                                                uint32_t* valueLength, bool signedList) {
    if (nameBuffer == nullptr || nameLength == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const CustomDataList& list = CustomDataOf(signedList);
    if (index >= list.size()) {
        return ZAV_ERR_NOT_READY;
    }
    const CustomDataEntry& entry = list[index];
    // The lengths reported are text lengths; a buffer needs one byte more for the NUL.
    if (*nameLength <= entry.name.size()) {
        *nameLength = static_cast<uint32_t>(entry.name.size());
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    if (valueBuffer != nullptr) {
        if (valueLength == nullptr) {
            return ZAV_ERR_INVALID_ARGUMENT;
        }
        if (*valueLength <= entry.value.size()) {
            *valueLength = static_cast<uint32_t>(entry.value.size());
            return ZAV_ERR_BUFFER_TOO_SMALL;
        }
        CopyWithNul(entry.value, valueBuffer);
        *valueLength = static_cast<uint32_t>(entry.value.size());
    }
    CopyWithNul(entry.name, nameBuffer);
    *nameLength = static_cast<uint32_t>(entry.name.size());
    return ZAV_OK;
}

ZAVerror ZAVDocumentHeaderV2Impl::AddCustomData(const char* entryName, const char* entryValue,
                                                bool signedList) {
    if (entryName == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (keyBlock.fekLength == 0) {
        return ZAV_ERR_EDIT_NOT_PERMITTED;
    }
    const char* value = entryValue != nullptr ? entryValue : "";
    const size_t nameLength = strnlen(entryName, kCustomDataMaxNameLength + 1);
    if (nameLength > kCustomDataMaxNameLength) {
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    const size_t valueLength = strnlen(value, kCustomDataMaxValueLength + 1);
    if (valueLength > kCustomDataMaxValueLength) {
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    if (CustomDataBytes(signedCustomData) + CustomDataBytes(unsignedCustomData) + nameLength +
            valueLength >
        kCustomDataMaxTotalLength) {
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    // The entry becomes an element of the records; a name that is not an element name, or a
    // text XML cannot carry, would make records that cannot be read back.
    if (!IsCustomDataName(entryName) || !IsXmlText(value)) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    try {
        CustomDataList& list = CustomDataOf(signedList);
        std::string keptSignature = signature;
        list.push_back(
            CustomDataEntry{std::string(entryName, nameLength), std::string(value, valueLength)});
        if (signedList) {
            std::string newSignature;
            const ZAVerror signedResult = ComputeSignature(&newSignature, kSignatureKindSha384);
            if (Failed(signedResult)) {
                return signedResult;
            }
            signature.swap(newSignature);
        }
        // The new records carry the entry and, for a signed one, a signature that covers it.
        // Records that cannot be rebuilt (or whose server header would be too large) are kept
        // as they were, and so is everything else: an entry the records lack would be lost.
        const ZAVerror rebuilt = RebuildRecords();
        if (Failed(rebuilt)) {
            list.pop_back();
            signature.swap(keptSignature);
            return rebuilt;
        }
    } catch (const std::bad_alloc&) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    return ZAV_OK;
}

}  // namespace varnorv
