// The backend behind VarnOrvRestClient's service calls, and the client's C++ helpers.
//
// Contract: a Backend answers the service calls with the client's result convention (0, -100,
// -101 with RestCallData filled, or a VARNORV_REST_ERR_* failure). The client has checked every
// argument before a backend sees it: texts and blocks are never null, uuids is null exactly when
// count is 0, the out blocks (UserCapabilities, ClientSettings, UnlockResponse, the version
// texts) and RestCallData are zeroed. Buffers that a backend hangs into answer blocks come from
// AllocateText and AllocatePermissions, so that receivers can release them the documented way;
// after a failed call the client releases them itself. A backend may be called from several
// threads at once and guards its own state.
//
// Exactly one backend serves the process: the one installed with SetBackend, or, while none is
// installed, the in-process key service (varnorv/restclient_keyservice.h). SetBackend does not
// take ownership; the installer keeps the backend alive until it installs another or null.
// SetBackend returns only when no call uses the backend it replaced any more, so the installer
// may destroy that one then; a backend therefore never calls SetBackend from inside a call.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "varnorv/export.h"
#include "varnorv/restclient.h"

namespace varnorv {
namespace rest {

// What a settings call asked for.
struct SettingsQuery {
    // The version asked for; 0 when none was given.
    uint32_t version = 0;
    bool versionGiven = false;
    bool requireExtra = false;
    bool agentless = false;
    // false for getClientSettings, which answers no entry list.
    bool withEntryList = true;
};

class VARNORV_API Backend {
  public:
    virtual ~Backend();

    virtual int32_t GetStatus(const char* host, RestCallData* data) = 0;
    virtual int32_t Authenticate(const char* host, const char* customerId, const char* domainId,
                                 uint8_t clientFlag, AuthContext* context, RestCallData* data) = 0;
    virtual int32_t RefreshToken(const char* host, const char* customerId, const char* domainId,
                                 uint8_t clientFlag, AuthContext* context, RestCallData* data) = 0;
    virtual int32_t GetUserCapabilities(const char* host, const char* customerId,
                                        const char* domainId, const char* accessToken,
                                        uint8_t clientFlag, const char* const* uuids, int32_t count,
                                        UserCapabilities* capabilities, RestCallData* data) = 0;
    virtual int32_t GetClientSettings(const char* host, const char* customerId,
                                      const char* domainId, const char* accessToken,
                                      const SettingsQuery& query, ClientSettings* settings,
                                      RestCallData* data) = 0;
    virtual int32_t GetClientVersion(const char* host,
                                     char (*texts)[VARNORV_REST_VERSION_TEXT_SIZE],
                                     RestCallData* data) = 0;
    virtual int32_t RegisterDocument(const char* host, const char* customerId, const char* domainId,
                                     const char* accessToken, const DocumentRequest& request,
                                     RestCallData* data) = 0;
    virtual int32_t UnlockDocument(const char* host, const char* customerId, const char* domainId,
                                   const char* accessToken, const DocumentRequest& request,
                                   UnlockResponse* response, RestCallData* data) = 0;
};

// Installs backend for every later call; null returns to the in-process key service.
VARNORV_API void SetBackend(Backend* backend);
// The installed backend, or the in-process key service.
VARNORV_API Backend* GetBackend();

// A client-made copy of length bytes of text with a NUL behind them, released with
// freeRestCallData; null when memory runs out.
VARNORV_API char* AllocateText(const char* text, size_t length);
// Makes zeroed storage for count elements and sets the three vector pointers of capabilities;
// null when memory runs out (the pointers then stay null). count 0 sets them null.
VARNORV_API DocumentPermission* AllocatePermissions(UserCapabilities* capabilities, size_t count);
// Releases the element storage and nulls the three pointers.
VARNORV_API void ReleasePermissions(UserCapabilities* capabilities);
// Releases htmlTemplate, extraText and entryList and nulls them.
VARNORV_API void ReleaseSettingsTexts(ClientSettings* settings);

// The encoded sign-in text that importAuthContext reads (its format is given there). The plain
// text it encodes is wiped before it is released; the encoded text carries the tokens too, and
// its receiver wipes it when done.
VARNORV_API std::string EncodeAuthContext(const AuthContext& context);
// URL escaping that decodeEscapedURL undoes: every byte outside A-Z, a-z, 0-9 and "-._~" becomes
// "%" and two upper-case hexadecimal digits.
VARNORV_API std::string EscapeUrlText(const std::string& text);

// A snapshot of the client's state.
struct ClientStatus {
    bool initialised = false;
    bool offline = false;
    uint8_t clientFlag = 0;
    int32_t debugLevel = 0;
    bool hasConfiguration = false;
    RestClientConfiguration configuration = {};
    bool hasProxySettings = false;
    RestProxySettings proxySettings = {};
};
VARNORV_API ClientStatus GetClientStatus();

}  // namespace rest
}  // namespace varnorv
