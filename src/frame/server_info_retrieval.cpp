#include "frame/server_info_retrieval.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include <memory>
#include <new>
#include <utility>

#include "frame/library_state.h"
#include "frame/result_mapping.h"
#include "frame/signin.h"
#include "frame/template_marker.h"
#include "varnorv/cache_provider.h"
#include "varnorv/crypt.h"
#include "varnorv/os_clock.h"
#include "varnorv/restclient.h"
#include "varnorv/varnorv.h"

namespace varnorv {

namespace {

constexpr char kHttpsScheme[] = "https://";
constexpr char kHttpScheme[] = "http://";

void CopyOut(const RestCallData& block, RestCallData* rcd) {
    if (rcd != nullptr) {
        memcpy(rcd, &block, sizeof(block));
    }
}

template <size_t N>
void Terminate(char (&field)[N]) {
    field[N - 1] = '\0';
}

// The answer block of one settings call; the client's buffers hung into it are released on
// every path.
class SettingsAnswer {
  public:
    SettingsAnswer() { memset(&block, 0, sizeof(block)); }
    ~SettingsAnswer() { ReleaseTexts(); }
    SettingsAnswer(const SettingsAnswer&) = delete;
    SettingsAnswer& operator=(const SettingsAnswer&) = delete;

    // Ready for the next call: nothing from an earlier answer survives.
    void Clear() {
        ReleaseTexts();
        memset(&block, 0, sizeof(block));
    }

    // The fixed text fields are read as texts below; a field without its NUL is cut at its end
    // rather than read past.
    void TerminateFields() {
        Terminate(block.publicKey);
        Terminate(block.keyId);
        Terminate(block.serverUrl);
        Terminate(block.extraText2);
    }

    ClientSettings block;

  private:
    void ReleaseTexts() {
        freeRestCallData(block.htmlTemplate);
        freeRestCallData(block.extraText);
        freeRestCallData(block.entryList);
        block.htmlTemplate = nullptr;
        block.extraText = nullptr;
        block.entryList = nullptr;
    }
};

// Decodes a Base64 text of the settings into a NUL-terminated buffer. Returns ZAV_OK, or the
// warning that says why there is no text.
ZAVerror DecodeSettingsText(const char* text, std::unique_ptr<char[]>* decoded) {
    decoded->reset();
    if (text == nullptr || text[0] == '\0') {
        return ZAV_WARN_SETTINGS_DECODE;
    }
    const size_t length = strlen(text);
    if (length > UINT32_MAX) {
        return ZAV_WARN_SETTINGS_DECODE;
    }
    const int32_t bound = Base64GetDecodeLength(static_cast<uint32_t>(length));
    if (bound <= 0) {
        return ZAV_WARN_SETTINGS_DECODE;
    }
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(bound) + 1]);
    if (buffer == nullptr) {
        return ZAV_WARN_SETTINGS_NO_MEMORY;
    }
    uint32_t size = static_cast<uint32_t>(bound);
    if (Base64Decode(text, static_cast<uint32_t>(length), reinterpret_cast<uint8_t*>(buffer.get()),
                     &size) != 0 ||
        size > static_cast<uint32_t>(bound)) {
        return ZAV_WARN_SETTINGS_DECODE;
    }
    buffer[size] = '\0';
    *decoded = std::move(buffer);
    return ZAV_OK;
}

// The service address without one leading "https://" or, failing that, "http://" (any case).
const char* WithoutScheme(const char* url) {
    if (strncasecmp(url, kHttpsScheme, sizeof(kHttpsScheme) - 1) == 0) {
        return url + sizeof(kHttpsScheme) - 1;
    }
    if (strncasecmp(url, kHttpScheme, sizeof(kHttpScheme) - 1) == 0) {
        return url + sizeof(kHttpScheme) - 1;
    }
    return url;
}

// ZAV_OK when the cached server info may be handed out, else why it may not.
ZAVerror JudgeCached(ZAVServerInfo* cached, uint32_t version, uint32_t flags) {
    if (!cached->IsComplete() || (version != 0 && cached->GetVersion() != version) ||
        ((flags & kServerInfoRequireExtra) != 0 && !cached->IsCompleteWithExtra())) {
        return ZAV_ERR_CACHED_SERVER_INFO;
    }
    uint32_t templateVersion = kTemplateVersionUnknown;
    uint32_t usage = 0;
    const ZAVerror marker =
        ZAVGetHtmlTemplateVersionAndUsage(cached->GetHtmlTemplate(), &templateVersion, &usage);
    if (Failed(marker)) {
        return marker;
    }
    const uint32_t wantedUsage =
        (flags & kServerInfoAgentless) != 0 ? kTemplateUsageAgentless : kTemplateUsageDefault;
    if (templateVersion != cached->GetVersion() || (usage & wantedUsage) == 0) {
        return ZAV_ERR_TEMPLATE_MISMATCH;
    }
    return ZAV_OK;
}

// Makes the server info of a successful settings answer. Returns ZAV_OK, a decode warning (the
// server info then lacks that text), or a failure with *out left null.
ZAVerror BuildFromSettings(SettingsAnswer& answer, const char* customerId, const char* domainId,
                           uint32_t version, uint32_t flags, ZAVServerInfo** out) {
    ClientSettings& settings = answer.block;
    answer.TerminateFields();
    ZAVerror result = ZAV_OK;

    std::unique_ptr<char[]> htmlTemplate;
    const ZAVerror templateDecoded = DecodeSettingsText(settings.htmlTemplate, &htmlTemplate);
    if (templateDecoded != ZAV_OK) {
        result = templateDecoded;
    }
    std::unique_ptr<char[]> extraText;
    if (settings.extraText != nullptr && settings.extraText[0] != '\0') {
        const ZAVerror extraDecoded = DecodeSettingsText(settings.extraText, &extraText);
        if (extraDecoded != ZAV_OK) {
            result = extraDecoded;
        }
    }

    const ZAVerror made = ZAVCreateServerInfoPtrWithVersionEx(
        out, static_cast<uint64_t>(os::Now()), customerId, domainId,
        WithoutScheme(settings.serverUrl), htmlTemplate.get(), settings.publicKey, settings.keyId,
        settings.version, extraText.get(), settings.extraText2, settings.entryList);
    if (Failed(made)) {
        return made;
    }
    if ((version != 0 && settings.version != version) ||
        ((flags & kServerInfoRequireExtra) != 0 && !(*out)->IsCompleteWithExtra())) {
        (*out)->Release();
        *out = nullptr;
        return ZAV_ERR_UNSUPPORTED_VERSION;
    }
    return result;
}

// Asks the service for the tenant's client settings with the caller's sign-in, refreshing the
// sign-in once after an error answer, and builds the server info from them.
ZAVerror FetchServerInfo(const char* customerId, const char* domainId, const char* serviceHost,
                         ZAVAuthenticationInfo* signIn, ZAVServerInfo** out, RestCallData* rcd,
                         uint32_t version, uint32_t flags) {
    const uint32_t askedVersion = version != 0 ? version : kServerInfoFetchDefaultVersion;
    const uint8_t requireExtra = (flags & kServerInfoRequireExtra) != 0 ? 1 : 0;
    const uint8_t agentless = (flags & kServerInfoAgentless) != 0 ? 1 : 0;
    const uint8_t versionGiven = version != 0 ? 1 : 0;

    SettingsAnswer answer;
    RestCallData call;
    const int32_t fetched =
        CallWithRefresh(RefreshCaller::kServerInfoFetch, signIn, &call, [&](RestCallData* data) {
            answer.Clear();
            return getClientSettingsWithVersion(
                serviceHost, customerId, domainId, signIn->GetAccessToken(), askedVersion,
                requireExtra, agentless, versionGiven, &answer.block, data);
        });
    if (fetched != 0) {
        CopyOut(call, rcd);
        return ResultMapping(fetched, &call);
    }
    return BuildFromSettings(answer, customerId, domainId, version, flags, out);
}

}  // namespace

}  // namespace varnorv

using namespace varnorv;

ZAVerror ZAVGetServerInfoWithVersionEx(const char* customerId, const char* domainId,
                                       const char* serviceHost, ZAVAuthenticationInfo* signIn,
                                       ZAVServerInfo** out, RestCallData* rcd, uint32_t version,
                                       uint32_t flags) {
    if (customerId == nullptr || domainId == nullptr || out == nullptr || *out != nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    ZAVerror result = ZAV_ERR_NO_CACHE_PROVIDER;
    ZAVCacheProvider* provider = LibraryState::CacheProvider();
    if (provider != nullptr) {
        result = provider->GetServerInfo(customerId, domainId, out);
        if (Succeeded(result)) {
            ZAVServerInfo* cached = *out;
            if (cached == nullptr) {
                return result;
            }
            const ZAVerror judged = JudgeCached(cached, version, flags);
            if (judged == ZAV_OK) {
                return ZAV_OK;
            }
            result = judged;
        }
        // A provider that failed yet stored an object hands it over all the same; it must not
        // be lost when the fetch fills the out-pointer.
        if (*out != nullptr) {
            (*out)->Release();
            *out = nullptr;
        }
    }

    if (LibraryState::OfflineMode() == 0 && serviceHost != nullptr) {
        if (signIn == nullptr || !signIn->IsUsable()) {
            result = ZAV_ERR_NOT_AUTHENTICATED;
        } else {
            result = FetchServerInfo(customerId, domainId, serviceHost, signIn, out, rcd, version,
                                     flags);
        }
    }

    if (Failed(result) && *out != nullptr) {
        (*out)->Release();
        *out = nullptr;
    }
    return result;
}

ZAVerror ZAVGetServerInfoWithVersion(const char* customerId, const char* domainId,
                                     const char* serviceHost, ZAVAuthenticationInfo* signIn,
                                     ZAVServerInfo** out, RestCallData* rcd, uint32_t version,
                                     bool requireExtra) {
    return ZAVGetServerInfoWithVersionEx(customerId, domainId, serviceHost, signIn, out, rcd,
                                         version, requireExtra ? kServerInfoRequireExtra : 0);
}

ZAVerror ZAVGetServerInfo(const char* customerId, const char* domainId, const char* serviceHost,
                          ZAVAuthenticationInfo* signIn, ZAVServerInfo** out, RestCallData* rcd) {
    return ZAVGetServerInfoWithVersionEx(customerId, domainId, serviceHost, signIn, out, rcd, 0, 0);
}

ZAVerror ZAVGetDefaultServerInfo(ZAVServerInfo** out) {
    ZAVCacheProvider* provider = LibraryState::CacheProvider();
    if (provider == nullptr) {
        return ZAV_ERR_NO_CACHE_PROVIDER;
    }
    if (out == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    return provider->GetDefaultServerInfo(out);
}
