#include "keyservice/registration.h"

#include <string.h>
#include <strings.h>

#include <new>

#include "frame/library_state.h"
#include "frame/result_mapping.h"
#include "frame/signin.h"
#include "frame/text_util.h"
#include "keyservice/request_info.h"
#include "varnorv/restclient.h"
#include "varnorv/varnorv.h"

namespace varnorv {

namespace {

// The sign-in a registration runs with; one taken from the cache provider is this call's own and
// goes back when the call ends.
class RegistrationSignIn {
  public:
    RegistrationSignIn() = default;
    ~RegistrationSignIn() {
        if (owned_ && signIn_ != nullptr) {
            signIn_->Release();
        }
    }
    RegistrationSignIn(const RegistrationSignIn&) = delete;
    RegistrationSignIn& operator=(const RegistrationSignIn&) = delete;

    void Borrow(ZAVAuthenticationInfo* signIn) {
        signIn_ = signIn;
        owned_ = false;
    }

    // The tenant's current sign-in; false when the cache provider has none to give.
    bool TakeCurrent(ZAVServerInfo* tenant) {
        ZAVAuthenticationInfo* current = nullptr;
        const ZAVerror result = ZAVGetCurrentAuthenticationInfo(tenant, &current, nullptr);
        signIn_ = current;
        owned_ = true;
        return Succeeded(result) && current != nullptr;
    }

    ZAVAuthenticationInfo* get() const { return signIn_; }

  private:
    ZAVAuthenticationInfo* signIn_ = nullptr;
    bool owned_ = false;
};

// The copies of the header's registration list that the request points to; they live for the
// one call.
class RegistrationListCopy {
  public:
    RegistrationListCopy() = default;
    ~RegistrationListCopy() {
        for (uint32_t i = 0; i < count_; ++i) {
            delete[] items_[i];
        }
        delete[] items_;
    }
    RegistrationListCopy(const RegistrationListCopy&) = delete;
    RegistrationListCopy& operator=(const RegistrationListCopy&) = delete;

    // Copies the non-empty items in list order and hangs them into request.
    ZAVerror Fill(ZAVDocumentHeader* header, DocumentRequest* request) {
        const uint32_t capacity = header->GetRegistrationListCount();
        if (capacity == 0) {
            return ZAV_OK;
        }
        items_ = new (std::nothrow) char*[capacity];
        if (items_ == nullptr) {
            return ZAV_ERR_OUT_OF_MEMORY;
        }
        request->requestList = items_;
        for (uint32_t i = 0; i < header->GetRegistrationListCount() && count_ < capacity; ++i) {
            const char* item = header->GetRegistrationListItem(i);
            if (item == nullptr || item[0] == '\0') {
                continue;
            }
            char* copy = CopyText(item);
            if (copy == nullptr) {
                return ZAV_ERR_OUT_OF_MEMORY;
            }
            items_[count_++] = copy;
            request->requestListCount = count_;
        }
        return ZAV_OK;
    }

  private:
    char** items_ = nullptr;
    uint32_t count_ = 0;
};

bool SameIgnoringCase(const char* a, const char* b) {
    return strcasecmp(TextOrEmpty(a), TextOrEmpty(b)) == 0;
}

// The sign-in must be one of the document's tenant, since the registration goes there and a
// refresh goes to the sign-in's own.
bool SameTenant(ZAVServerInfo* document, ZAVServerInfo* own) {
    if (document == nullptr || own == nullptr) {
        return false;
    }
    return SameIgnoringCase(document->GetCustomerId(), own->GetCustomerId()) &&
           SameIgnoringCase(document->GetDomainId(), own->GetDomainId()) &&
           SameIgnoringCase(document->GetKmsUrl(), own->GetKmsUrl());
}

// The field keeps the text up to its own width; the zeroed request supplies the NUL where the
// text is shorter.
template <size_t N>
void CopyField(char (&field)[N], const char* text) {
    if (text != nullptr) {
        memcpy(field, text, strnlen(text, N));
    }
}

void FillRegistrationTexts(ZAVDocumentHeader* header, DocumentRequest* request) {
    CopyField(request->requestText1, header->GetRegistrationText1());
    CopyField(request->requestText2, header->GetRegistrationText2());
    CopyField(request->requestText3, header->GetRegistrationText3());
    CopyField(request->requestText4, header->GetRegistrationText4());
    CopyField(request->requestText5, header->GetRegistrationText5());
}

ZAVerror SendRegistration(ZAVDocumentHeader* header, ZAVAuthenticationInfo* signIn,
                          DocumentRequest* request, RestCallData* rcd) {
    ZAVServerInfo* tenant = header->GetServerInfo();
    RestCallData data;
    const int32_t clientResult =
        CallWithRefresh(RefreshCaller::kRegistration, signIn, &data, [&](RestCallData* block) {
            return registerDocument(tenant->GetKmsUrl(), tenant->GetCustomerId(),
                                    tenant->GetDomainId(), signIn->GetAccessToken(), request,
                                    block);
        });
    if (clientResult == VARNORV_REST_OK) {
        return ZAV_OK;
    }
    if (rcd != nullptr) {
        memcpy(rcd, &data, sizeof(data));
    }
    return ResultMapping(clientResult, &data);
}

}  // namespace

ZAVerror RegisterHeader(ZAVDocumentHeader* header, ZAVAuthenticationInfo* authInfo,
                        uint8_t editRequest, RestCallData* rcd) {
    if (header == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (LibraryState::OfflineMode() != 0) {
        return ZAV_ERR_OFFLINE;
    }
    DocumentRequest request;
    memset(&request, 0, sizeof(request));

    RegistrationSignIn signIn;
    if (authInfo != nullptr) {
        signIn.Borrow(authInfo);
    } else if (!signIn.TakeCurrent(header->GetServerInfo())) {
        return ZAV_ERR_INVALID_TOKEN;
    }
    if (!signIn.get()->IsUsable()) {
        return ZAV_ERR_INVALID_TOKEN;
    }
    if (!SameTenant(header->GetServerInfo(), signIn.get()->GetServerInfo())) {
        return ZAV_ERR_SERVER_MISMATCH;
    }
    const ZAVerror filled = FillRequestClientInfo(header, &request, nullptr);
    if (Failed(filled)) {
        return filled;
    }
    FillRegistrationTexts(header, &request);
    RegistrationListCopy list;
    const ZAVerror listed = list.Fill(header, &request);
    if (listed != ZAV_OK) {
        return listed;
    }
    request.editRequest = editRequest;
    return SendRegistration(header, signIn.get(), &request, rcd);
}

}  // namespace varnorv

using namespace varnorv;

ZAVerror ZAVRegisterDocument(ZAVDocumentHeader* header, ZAVAuthenticationInfo* authInfo,
                             RestCallData* rcd) {
    return RegisterHeader(header, authInfo, 0, rcd);
}
