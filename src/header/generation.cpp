// Header generation: the exported generators and the version-1 generate constructor.
#include "header/generation.h"

#include <openssl/crypto.h>
#include <string.h>
#include <time.h>

#include <new>

#include "frame/result.h"
#include "header/container_header.h"
#include "header/custom_data.h"
#include "header/header_v1.h"
#include "header/header_v2.h"
#include "varnorv/os_clock.h"
#include "varnorv/varnorv.h"

namespace varnorv {

ZAVDocumentHeaderImpl::ZAVDocumentHeaderImpl(ZAVServerInfo* server, const char* nameText,
                                             int64_t creation, const char* uuidText)
    : ZAVDocumentHeaderImpl() {
    creationTime = creation;
    InitV1Header(server, nameText, uuidText);
}

bool ZAVDocumentHeaderImpl::StartGeneration(ZAVServerInfo* server, const char* nameText,
                                            const char* uuidText, uint32_t version) {
    name.assign(nameText != nullptr ? nameText : "");
    serverInfo.CopyFrom(static_cast<ZAVServerInfoImpl*>(server));

    memset(&containerHeader, 0, sizeof(containerHeader));
    OPENSSL_cleanse(&keyBlock, sizeof(keyBlock));
    keyBlock.size = kKeyBlockSize;
    tag.clear();
    tagBase64.clear();
    signature.clear();
    blob.clear();
    ClearRegistrationAttributes();

    containerHeader.version = version;
    containerHeader.fixedTag = kContainerFixedTag;
    uint32_t idHashLength = kIdHashLength;
    server->GetIdHash(containerHeader.idHash, &idHashLength);

    if (!AssignHtmlTemplate(serverInfo.GetHtmlTemplate())) {
        return false;
    }
    AssignUuid(uuidText);
    ClearEncryptedFEK();
    return true;
}

void ZAVDocumentHeaderImpl::AssignUuid(const char* uuidText) {
    // A text that is not a UUID is no error: the document simply gets a new one.
    if (uuidText == nullptr || uuidText[0] == '\0' ||
        UuidFromStringA(reinterpret_cast<RPC_CSTR>(const_cast<char*>(uuidText)), &uuid) !=
            RPC_S_OK) {
        UuidCreate(&uuid);
    }
}

void ZAVDocumentHeaderImpl::InitV1Header(ZAVServerInfo* server, const char* nameText,
                                         const char* uuidText) {
    if (server == nullptr) {
        status = ZAV_ERR_INVALID_ARGUMENT;
        return;
    }
    versionText = kVersionTextV1;
    if (!StartGeneration(server, nameText, uuidText, kHeaderVersion1)) {
        status = ZAV_ERR_TEMPLATE_INVALID;
        return;
    }
    encryptionTime = os::Now();

    status = GenerateFEK();
    if (Failed(status)) {
        return;
    }
    status = WrapFEK(server->GetPublicKey());
    if (Failed(status)) {
        return;
    }
    status = SerializeRecords();
    if (Failed(status)) {
        return;
    }
    // Laid out once more, so that the status carries the layout's warning.
    status = UpdateLayout();
}

}  // namespace varnorv

using namespace varnorv;

ZAVerror ZAVGenerateHeaderWithUUIDAndOwner(ZAVServerInfo* server, const char* name,
                                           int64_t creationTime, const char* uuidText,
                                           ZAVAuthenticationInfo* owner, ZAVDocumentHeader** out) {
    // A name that XML cannot carry would give a document whose header cannot be read back.
    if (out == nullptr || server == nullptr || name == nullptr || !IsXmlText(name)) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const uint32_t version = server->GetVersion();
    if (version == 0) {
        return ZAV_ERR_UNSUPPORTED_VERSION;
    }
    if (!server->IsComplete()) {
        return ZAV_ERR_NOT_SUPPORTED;
    }
    ZAVDocumentHeaderImpl* header = nullptr;
    try {
        // A complete server info is of version 1 or 2.
        if (version == 1) {
            header = new (std::nothrow) ZAVDocumentHeaderImpl(server, name, creationTime, uuidText);
        } else {
            header =
                new (std::nothrow) ZAVDocumentHeaderV2Impl(server, name, creationTime, uuidText);
        }
    } catch (const std::bad_alloc&) {
        header = nullptr;
    }
    if (header == nullptr) {
        *out = nullptr;
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    // A name or tenant that makes the server header too large for a request is refused: the
    // document could never be registered or unlocked.
    if (header->GetStatus() == ZAV_ERR_BUFFER_TOO_SMALL) {
        header->Release();
        *out = nullptr;
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    if (!header->CanEncrypt(nullptr)) {
        header->Release();
        return ZAV_ERR_UNEXPECTED;
    }
    header->SetPermissions(1, 1, 1, 1, 1, 1, os::Now() + kGrantSeconds);
    *out = header->AsInterface();
    if (owner == nullptr) {
        return ZAV_OK;
    }
    if (MajorVersion(header->GetVersion()) == 1) {
        return ZAV_WARN_OWNER_NOT_SET;
    }
    const char* ownerId = owner->GetUserID();
    if (ownerId == nullptr) {
        return ZAV_OK;
    }
    return header->SetOwnerId(ownerId) == ZAV_OK ? ZAV_OK : ZAV_WARN_OWNER_NOT_SET;
}

ZAVerror ZAVGenerateHeader(ZAVServerInfo* server, const char* name, int64_t creationTime,
                           ZAVDocumentHeader** out) {
    return ZAVGenerateHeaderWithUUIDAndOwner(server, name, creationTime, nullptr, nullptr, out);
}

ZAVerror ZAVGenerateHeaderWithOwner(ZAVServerInfo* server, const char* name, int64_t creationTime,
                                    ZAVAuthenticationInfo* owner, ZAVDocumentHeader** out) {
    return ZAVGenerateHeaderWithUUIDAndOwner(server, name, creationTime, nullptr, owner, out);
}

ZAVerror ZAVGenerateHeaderWithUUID(ZAVServerInfo* server, const char* name, int64_t creationTime,
                                   const char* uuidText, ZAVDocumentHeader** out) {
    return ZAVGenerateHeaderWithUUIDAndOwner(server, name, creationTime, uuidText, nullptr, out);
}

ZAVerror ZAVCloneHeader(ZAVDocumentHeader* source, uint32_t, ZAVDocumentHeader** out) {
    if (source == nullptr || out == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    return ZAV_ERR_NOT_SUPPORTED;
}
