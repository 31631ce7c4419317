// Lifecycle and the simple operations of the version-1 header object.
#include "header/header_v1.h"

#include <openssl/crypto.h>
#include <string.h>

#include <new>
#include <utility>

#include "frame/release_object.h"
#include "frame/result.h"
#include "frame/xml_util.h"
#include "varnorv/crypt.h"

namespace varnorv {

namespace {

// Length of a NUL-terminated text in a buffer that may hold zeros behind it.
size_t TextLength(const SecretBytes& buffer) {
    return buffer.empty() ? 0 : strnlen(buffer.chars(), buffer.size());
}

bool LiesInside(const SecretBytes& buffer, const char* text) {
    if (buffer.empty()) {
        return false;
    }
    const char* begin = buffer.chars();
    return text >= begin && text < begin + buffer.size();
}

}  // namespace

ZAVDocumentHeaderImpl::ZAVDocumentHeaderImpl()
    : containerHeader(),
      uuid(),
      keyBlock(),
      creationTime(0),
      encryptionTime(0),
      recoverySize(0),
      status(ZAV_ERR_NOT_READY) {
    ClearFields();
    serverInfo.Reset();
}

ZAVDocumentHeaderImpl::~ZAVDocumentHeaderImpl() { Reset(); }

void ZAVDocumentHeaderImpl::ClearFields() {
    memset(&containerHeader, 0, sizeof(containerHeader));
    OPENSSL_cleanse(&keyBlock, sizeof(keyBlock));
    keyBlock.size = kKeyBlockSize;
    memset(&uuid, 0, sizeof(uuid));
    creationTime = 0;
    encryptionTime = 0;
    recoverySize = 0;
    status = ZAV_ERR_NOT_READY;
}

void ZAVDocumentHeaderImpl::Reset() {
    ClearFields();
    htmlTemplate.Reset();
    recordsXml.Reset();
    recoveryData.Reset();
    recordsDoc.reset();
    name.clear();
    fekAlgorithm.clear();
    signature.clear();
    tag.clear();
    tagBase64.clear();
    serverInfo.Reset();
    ClearEncryptedFEK();
    ClearRegistrationAttributes();
    versionText.clear();
    signatureMemo.Forget();
}

void ZAVDocumentHeaderImpl::ClearRegistrationAttributes() {
    registrationText1.clear();
    registrationText2.clear();
    registrationText3.clear();
    registrationText4.clear();
    registrationText5.clear();
    registrationList.clear();
}

bool ZAVDocumentHeaderImpl::IsValid() {
    if (Failed(status) || name.empty() || encryptedFek.empty() || containerHeader.xmlLength == 0 ||
        recordsXml.empty()) {
        return false;
    }
    const uint32_t length = static_cast<uint32_t>(TextLength(recordsXml));
    if (CalculateCRC(0, recordsXml.data(), length) != containerHeader.xmlCrc) {
        return false;
    }
    // A header whose key has not arrived yet, or that was never signed, stays valid so that a
    // protected document can be recognised before it is unlocked.
    return VerifySignature() != ZAV_ERR_INVALID_HEADER;
}

ZAVerror ZAVDocumentHeaderImpl::GetStatus() { return status; }

bool ZAVDocumentHeaderImpl::HasFEK() { return keyBlock.fekLength != 0; }

bool ZAVDocumentHeaderImpl::CanDecrypt(ZAVerror* err) {
    ZAVerror code = ZAV_OK;
    bool can = false;
    if (name.empty() || signature.empty() || encryptedFek.empty()) {
        code = ZAV_ERR_NOT_READY;
    } else if (HasFEK()) {
        can = true;
    } else {
        code = ZAV_ERR_NO_FEK;
    }
    if (err != nullptr) {
        *err = code;
    }
    return can;
}

bool ZAVDocumentHeaderImpl::CanEncrypt(ZAVerror* err) {
    if (!CanDecrypt(err)) {
        return false;
    }
    if (serverInfo.IsEmpty()) {
        if (err != nullptr) {
            *err = ZAV_ERR_NOT_READY;
        }
        return false;
    }
    if (GetHtmlTemplate() != nullptr || serverInfo.GetHtmlTemplate() != nullptr) {
        return true;
    }
    if (err != nullptr) {
        *err = ZAV_ERR_NO_TEMPLATE;
    }
    return false;
}

ZAVServerInfo* ZAVDocumentHeaderImpl::GetServerInfo() { return &serverInfo; }

uint32_t ZAVDocumentHeaderImpl::GetVersion() { return containerHeader.version; }

const uint8_t* ZAVDocumentHeaderImpl::GetUUID() { return uuid.bytes; }

const char* ZAVDocumentHeaderImpl::GetName() { return name.c_str(); }

int64_t ZAVDocumentHeaderImpl::GetCreationTime() { return creationTime; }

int64_t ZAVDocumentHeaderImpl::GetEncryptionTime() { return encryptionTime; }

const uint8_t* ZAVDocumentHeaderImpl::GetFEK() { return keyBlock.fek; }

uint32_t ZAVDocumentHeaderImpl::GetFEKLength() { return keyBlock.fekLength; }

const char* ZAVDocumentHeaderImpl::GetFEKAlgorithm() { return fekAlgorithm.c_str(); }

const char* ZAVDocumentHeaderImpl::GetEncryptedFEK() {
    return encryptedFek.empty() ? nullptr : encryptedFek.chars();
}

ZAVerror ZAVDocumentHeaderImpl::SetFEK(const uint8_t* fek, int32_t length, uint64_t keyTime) {
    if (length < 0 || (fek == nullptr && length != 0)) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (fek == nullptr || length == 0) {
        OPENSSL_cleanse(keyBlock.fek, sizeof(keyBlock.fek));
        keyBlock.fekLength = 0;
        keyBlock.keyTime = keyTime;
        return ZAV_OK;
    }
    const ZAVerror copied = CopyFEK(fek, length);
    keyBlock.keyTime = keyTime;
    if (Failed(copied)) {
        return copied;
    }
    // A key that does not reproduce the signature stays installed; the caller sees the answer
    // and IsValid reports the header as invalid from now on.
    return VerifySignature();
}

uint64_t ZAVDocumentHeaderImpl::GetNonce() { return containerHeader.nonce; }

uint32_t ZAVDocumentHeaderImpl::GetContentOffset() { return containerHeader.contentOffset; }

uint32_t ZAVDocumentHeaderImpl::GetTemplateOffset() { return containerHeader.templateOffset; }

const char* ZAVDocumentHeaderImpl::GetHtmlTemplate() {
    return htmlTemplate.empty() ? nullptr : htmlTemplate.chars();
}

bool ZAVDocumentHeaderImpl::AssignHtmlTemplate(const char* text) {
    if (text == nullptr) {
        htmlTemplate.Reset();
        return true;
    }
    const size_t needed = strlen(text) + 1;
    if (!htmlTemplate.empty() && htmlTemplate.size() >= needed) {
        if (LiesInside(htmlTemplate, text)) {
            // A text taken from the buffer itself would be wiped before it is copied; it is moved
            // to the front instead, and the rest is wiped behind it.
            memmove(htmlTemplate.data(), text, needed);
            OPENSSL_cleanse(htmlTemplate.data() + needed, htmlTemplate.size() - needed);
        } else {
            htmlTemplate.Wipe();
            memcpy(htmlTemplate.data(), text, needed);
        }
        return true;
    }
    SecretBytes replacement;
    if (!replacement.Allocate(needed)) {
        return false;
    }
    memcpy(replacement.data(), text, needed);
    htmlTemplate = std::move(replacement);
    return true;
}

bool ZAVDocumentHeaderImpl::SetHtmlTemplate(const char* html) {
    if (!AssignHtmlTemplate(html)) {
        return false;
    }
    // The layout follows the template; a missing recovery block is only a warning here.
    UpdateLayout();
    return true;
}

uint32_t ZAVDocumentHeaderImpl::GetIdHash(uint8_t* buffer, uint32_t* length) {
    return CopyIdHashOut(containerHeader.idHash, buffer, length);
}

void ZAVDocumentHeaderImpl::SetIdHash(const uint8_t* hash) noexcept {
    memcpy(containerHeader.idHash, hash, kIdHashLength);
}

uint32_t ZAVDocumentHeaderImpl::GetRecordsXml(char* buffer, uint32_t bufferLength, ZAVerror* err) {
    ZAVerror code = ZAV_OK;
    uint32_t length = 0;
    if (!IsValid()) {
        code = ZAV_ERR_NOT_READY;
    } else {
        length = static_cast<uint32_t>(TextLength(recordsXml));
        if (buffer == nullptr || bufferLength < static_cast<uint64_t>(length) + 1) {
            code = ZAV_ERR_BUFFER_TOO_SMALL;
        } else {
            memcpy(buffer, recordsXml.data(), length);
            memset(buffer + length, 0, bufferLength - length);
        }
    }
    if (err != nullptr) {
        *err = code;
    }
    return Failed(code) ? 0 : length;
}

uint32_t ZAVDocumentHeaderImpl::GetMaxHeaderSize() { return kHeaderAreaSize; }

uint32_t ZAVDocumentHeaderImpl::GetBodyLength() { return containerHeader.bodyLength; }

uint64_t ZAVDocumentHeaderImpl::GetKeyTime() { return keyBlock.keyTime; }

void ZAVDocumentHeaderImpl::Release() { ReleaseObject(this); }

const char* ZAVDocumentHeaderImpl::GetVersionString() { return versionText.c_str(); }

uint32_t ZAVDocumentHeaderImpl::GetPlainChunkSize() { return kContentUnit; }

uint32_t ZAVDocumentHeaderImpl::GetDecryptedSize(uint32_t protectedLength) {
    if (!IsValid()) {
        return 0;
    }
    const uint64_t overhead = static_cast<uint64_t>(GetContentOffset()) + kContentUnit;
    if (overhead > protectedLength) {
        return 0;
    }
    return static_cast<uint32_t>(protectedLength - overhead);
}

uint32_t ZAVDocumentHeaderImpl::GetEncryptedSize(uint32_t plainLength) {
    if (!IsValid()) {
        return 0;
    }
    const uint64_t total = static_cast<uint64_t>(GetContentOffset()) + kContentUnit + plainLength;
    // A size past 32 bits cannot be answered; a wrapped one would make the caller's buffer too
    // small.
    if (total > UINT32_MAX) {
        return 0;
    }
    return static_cast<uint32_t>(total);
}

ZAVerror ZAVDocumentHeaderImpl::GetCustomData(uint32_t, char*, uint32_t*, char*, uint32_t*, bool) {
    return ZAV_ERR_INVALID_ARGUMENT;
}

uint32_t ZAVDocumentHeaderImpl::GetCustomDataCount(bool) { return 0; }

ZAVerror ZAVDocumentHeaderImpl::AddCustomData(const char*, const char*, bool) {
    return ZAV_ERR_INVALID_ARGUMENT;
}

const char* ZAVDocumentHeaderImpl::GetOwnerId() { return nullptr; }

ZAVerror ZAVDocumentHeaderImpl::SetOwnerId(const char*) { return ZAV_ERR_NOT_SUPPORTED; }

const char* ZAVDocumentHeaderImpl::GetEncryptionChannel() { return nullptr; }

ZAVerror ZAVDocumentHeaderImpl::SetEncryptionChannel(const char*) { return ZAV_ERR_NOT_SUPPORTED; }

void ZAVDocumentHeaderImpl::BuildBlob() {
    blob.assign(encryptedFek.empty() ? "" : encryptedFek.chars());
    if (!tagBase64.empty()) {
        blob.push_back(';');
        blob.append(tagBase64);
    }
}

ZAVerror ZAVDocumentHeaderImpl::SerializeRecords() {
    const ZAVerror result = RebuildRecords();
    if (Failed(result)) {
        DropRecords();
    }
    return result;
}

void ZAVDocumentHeaderImpl::DropRecords() noexcept {
    recordsXml.Reset();
    recordsDoc.reset();
}

ZAVerror ZAVDocumentHeaderImpl::RebuildRecords() {
    xmlDoc* built = nullptr;
    ZAVerror result = BuildRecordsDocument(&built);
    XmlDocPtr document(built);
    if (Failed(result)) {
        return result;
    }
    // Records whose server header no request can carry would never be registered or unlocked.
    result = CheckServerHeaderFits(document.get());
    if (Failed(result)) {
        return result;
    }
    xmlChar* text = nullptr;
    int textLength = 0;
    {
        xml::QuietThreadMessages quiet;
        xmlDocDumpMemoryEnc(document.get(), &text, &textLength, "UTF-8");
    }
    SecretBytes dumped;
    if (text == nullptr || textLength <= 0 ||
        !dumped.AssignText(reinterpret_cast<const char*>(text), static_cast<size_t>(textLength))) {
        result = ZAV_ERR_OUT_OF_MEMORY;
    }
    if (text != nullptr) {
        OPENSSL_cleanse(text, textLength > 0 ? static_cast<size_t>(textLength) : 0);
        xmlFree(text);
    }
    if (Failed(result)) {
        return result;
    }
    recordsXml = std::move(dumped);
    containerHeader.xmlLength = static_cast<uint32_t>(textLength);
    containerHeader.xmlCrc = CalculateCRC(0, recordsXml.data(), containerHeader.xmlLength);
    recordsDoc = std::move(document);
    // The layout's own outcome (a missing recovery block) does not change this answer.
    UpdateLayout();
    return result;
}

ZAVerror ZAVDocumentHeaderImpl::CheckServerHeaderFits(xmlDoc* records) {
    size_t length = 0;
    const ZAVerror measured = MeasureServerHeader(records, &length);
    if (Failed(measured)) {
        return measured;
    }
    return length > kMaxServerHeaderLength ? ZAV_ERR_BUFFER_TOO_SMALL : ZAV_OK;
}

ZAVerror ZAVDocumentHeaderImpl::CheckServerHeaderSize() {
    return CheckServerHeaderFits(recordsDoc.get());
}

std::string ZAVDocumentHeaderImpl::UuidText() const {
    RPC_CSTR text = nullptr;
    if (UuidToStringA(&uuid, &text) != RPC_S_OK || text == nullptr) {
        return std::string();
    }
    std::string result(reinterpret_cast<const char*>(text));
    RpcStringFreeA(&text);
    return result;
}

}  // namespace varnorv
