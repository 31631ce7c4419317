#include "container/content_cipher.h"

#include "frame/result.h"
#include "header/header_v1.h"

namespace varnorv {

ZAVerror CheckHeaderFor(ZAVDocumentHeader* header, HeaderUse use) {
    if (!header->IsValid()) {
        return ZAV_ERR_INVALID_HEADER;
    }
    // Both checks always store a failure when they refuse; the preset only guards against a
    // refusal that would otherwise pass as success.
    ZAVerror refusal = ZAV_ERR_NOT_READY;
    const bool able =
        use == HeaderUse::kEncrypt ? header->CanEncrypt(&refusal) : header->CanDecrypt(&refusal);
    if (!able) {
        return Succeeded(refusal) ? ZAV_ERR_NOT_READY : refusal;
    }
    return ZAV_OK;
}

ZAVerror CheckServerHeaderFor(ZAVDocumentHeader* header) {
    // A document whose server header no request can carry could never be unlocked again.
    return ZAVDocumentHeaderImpl::FromInterface(header)->CheckServerHeaderSize() ==
                   ZAV_ERR_BUFFER_TOO_SMALL
               ? ZAV_ERR_BUFFER_TOO_SMALL
               : ZAV_OK;
}

bool HasKeyMaterial(ZAVDocumentHeader* header) {
    return header->GetFEK() != nullptr && header->GetFEKLength() != 0 && header->GetNonce() != 0;
}

ZAVerror OpenContentCipher(ZAVDocumentHeader* header, const char* algorithm, uint32_t mode,
                           FekContextPtr* cipher) {
    cipher->reset();
    if (!HasKeyMaterial(header)) {
        return ZAV_ERR_NOT_READY;
    }
    FEKContext* opened = nullptr;
    const int32_t result = InitFEKContext(&opened, header->GetFEK(), header->GetFEKLength(),
                                          header->GetNonce(), algorithm, mode);
    cipher->reset(opened);
    if (result != 0 || opened == nullptr) {
        cipher->reset();
        return ZAV_ERR_NOT_READY;
    }
    return ZAV_OK;
}

}  // namespace varnorv
