#include "keyservice/conversion.h"

#include <string.h>

#include <new>
#include <string>

#include "frame/result_mapping.h"
#include "frame/text_util.h"
#include "header/container_header.h"
#include "header/header_v2.h"
#include "header/header_view.h"
#include "varnorv/secret.h"
#include "varnorv/varnorv.h"

namespace varnorv {

namespace {

// The protocol version of the tenant's server info that version-2 headers need.
constexpr uint32_t kTargetServerVersion = 2;
// The conversion constructor reads exactly this many key bytes.
constexpr uint32_t kConvertedKeyLength = 32;

// Releases the server info it holds when the scope ends.
class HeldServerInfo {
  public:
    HeldServerInfo() = default;
    ~HeldServerInfo() { Reset(); }
    HeldServerInfo(const HeldServerInfo&) = delete;
    HeldServerInfo& operator=(const HeldServerInfo&) = delete;

    ZAVServerInfo** out() { return &info_; }
    ZAVServerInfo* get() const { return info_; }
    void Reset() {
        if (info_ != nullptr) {
            info_->Release();
            info_ = nullptr;
        }
    }

  private:
    ZAVServerInfo* info_ = nullptr;
};

// The tenant's version-2 server info, from the cache provider or the service; it must be of
// version 2 and complete, since the new header takes its template, key and addresses from it.
ZAVerror FetchTargetServerInfo(ZAVServerInfo* oldTenant, ZAVAuthenticationInfo* authInfo,
                               RestCallData* data, HeldServerInfo* target) {
    const ZAVerror fetched = ZAVGetServerInfoWithVersionEx(
        oldTenant->GetCustomerId(), oldTenant->GetDomainId(), oldTenant->GetKmsUrl(), authInfo,
        target->out(), data, kTargetServerVersion, 0);
    if (fetched != ZAV_OK) {
        return fetched;
    }
    // A provider may answer success without a server info: there is nothing to build on.
    if (target->get() == nullptr) {
        return ZAV_ERR_NOT_AVAILABLE;
    }
    if (target->get()->GetVersion() != kTargetServerVersion) {
        return ZAV_ERR_INVALID_DATA;
    }
    if (!target->get()->IsComplete()) {
        return ZAV_ERR_NOT_SUPPORTED;
    }
    return ZAV_OK;
}

ZAVDocumentHeaderV2Impl* NewConvertedHeader(ZAVServerInfo* target, ZAVDocumentHeader* old,
                                            const char* uuidText) {
    try {
        return new (std::nothrow) ZAVDocumentHeaderV2Impl(
            target, TextOrEmpty(old->GetName()), old->GetCreationTime(), uuidText, old->GetFEK(),
            old->GetEncryptionTime(), old->GetKeyTime());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

void CarryOverPermissions(ZAVDocumentHeader* from, ZAVDocumentHeader* to) {
    const bool twoOrFour = from->HasPermission2Or4();
    to->SetPermissions(from->HasPermission1(), from->HasPermission2And5() || twoOrFour,
                       from->HasPermission3(), twoOrFour, from->HasPermission2And5(),
                       from->IsKeyCacheValid(), from->GetExpiryTime());
}

}  // namespace varnorv

using namespace varnorv;

ZAVerror ZAVConvertV1HeaderToV2Header(ZAVAuthenticationInfo* authInfo, ZAVDocumentHeader* header,
                                      ZAVDocumentHeader** out) {
    if (authInfo == nullptr || header == nullptr || out == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (!header->IsValid()) {
        return ZAV_ERR_INVALID_HEADER;
    }
    ZAVServerInfo* oldTenant = header->GetServerInfo();
    if (oldTenant == nullptr || MajorVersion(header->GetVersion()) != 1) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }

    // One block for both service steps; the unlock's answer text is not kept around.
    Secret<RestCallData> wipedData;
    RestCallData& data = wipedData.value();
    const ZAVerror unlocked = ZAVUnlockDocument(header, authInfo, &data);
    // Even a warning ends it: only a fully successful unlock hands over the key.
    if (unlocked != ZAV_OK) {
        return unlocked;
    }
    // A cached key block may grant caching without holding a key, and the new header takes
    // exactly 32 key bytes: anything else would protect the document under zeros or a padded
    // key instead of its own.
    const uint32_t keyLength = header->GetFEKLength();
    if (keyLength == 0) {
        return ZAV_ERR_NO_FEK;
    }
    if (keyLength != kConvertedKeyLength) {
        return ZAV_ERR_INVALID_FEK;
    }
    HeldServerInfo target;
    const ZAVerror fetched = FetchTargetServerInfo(oldTenant, authInfo, &data, &target);
    if (fetched != ZAV_OK) {
        return fetched;
    }
    // Without its own UUID text the new header would name another document.
    const std::string uuidText = DocumentUuidText(header);
    if (uuidText.empty()) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }

    ZAVDocumentHeaderV2Impl* converted = NewConvertedHeader(target.get(), header, uuidText.c_str());
    // The new header holds its own copy of the server info.
    target.Reset();
    if (converted == nullptr) {
        *out = nullptr;
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    const ZAVerror status = converted->GetStatus();
    if (Failed(status)) {
        converted->Release();
        *out = nullptr;
        return status;
    }
    // A tag that cannot be set leaves the new header without it; the conversion still stands.
    converted->SetTag(header->GetTag());
    if (converted->CanEncrypt(nullptr)) {
        CarryOverPermissions(header, converted->AsInterface());
    }
    *out = converted->AsInterface();
    return ZAV_OK;
}
