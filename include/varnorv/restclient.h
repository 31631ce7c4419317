// VarnOrvRestClient: the service client the product imports; all traffic with the key service
// goes through it.
//
// Result convention of every call: 0 success, -100 transport failure (no answer; httpStatus may
// still hold a status), -101 error answer of the service (RestCallData filled), any other
// negative value a failure inside the client (VARNORV_REST_ERR_*). Texts are NUL-terminated.
// The record blocks keep the byte layouts the product relies on (restclient_blocks.h); each is
// checked at compile time.
//
// State: one process-wide client. initZAVRestClient starts it (client flag, offline flag, a copy
// of the configuration); deinitZAVRestClient and terminateCCApiServer stop it and forget the
// stored configuration and proxy settings. Every service call and the two settings calls
// answer VARNORV_REST_ERR_NOT_INITIALISED before the start; an offline client answers
// VARNORV_REST_ERR_OFFLINE to every service call and sends nothing. setDebugLevel,
// importAuthContext, decodeEscapedURL and freeRestCallData need no start. The state is guarded
// by one lock, so calls may come from any thread; the blocks a call receives belong to that
// call alone.
//
// Behind the service calls sits a backend (varnorv/restclient_backend.h): the one a host or test
// installed, otherwise the in-process key service (varnorv/restclient_keyservice.h). Each call
// checks its arguments, zeroes the caller's RestCallData (a call without one gets a scratch
// block), hands the request to the backend and passes its result on. After a failed call,
// buffers that the answer blocks would have carried are already released and their pointers
// null.
//
// Debug output goes to stderr: level 0 (the default) writes nothing, level 1 one line per
// service call (call name, result, HTTP status, service error), level 2 also the host. It never
// shows tokens, credentials, keys, request or answer texts.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "varnorv/export.h"
#include "varnorv/rest_call_data.h"
#include "varnorv/restclient_blocks.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VARNORV_REST_OK 0
#define VARNORV_REST_TRANSPORT_FAILURE (-100)
#define VARNORV_REST_ERROR_ANSWER (-101)

// Failures inside the client.
// A null pointer, an empty required text, a text not terminated within its field, a block of
// the wrong size or mode.
#define VARNORV_REST_ERR_INVALID_ARGUMENT (-1)
// A call that needs initZAVRestClient came before it (or after deinitZAVRestClient).
#define VARNORV_REST_ERR_NOT_INITIALISED (-2)
// A service call while the client runs offline.
#define VARNORV_REST_ERR_OFFLINE (-3)
// No backend can take the call (a scripted backend that forwards without a fallback).
#define VARNORV_REST_ERR_NO_BACKEND (-4)
#define VARNORV_REST_ERR_OUT_OF_MEMORY (-5)
// An escaped or encoded sign-in text that cannot be decoded.
#define VARNORV_REST_ERR_DECODE (-6)
// A backend answered outside the result convention or filled a block it may not.
#define VARNORV_REST_ERR_BACKEND (-7)
// Warning of setProxySettings: the system's proxy was asked for, but the environment names none
// (https_proxy, HTTPS_PROXY, http_proxy, HTTP_PROXY); the settings are applied and connections go
// direct.
#define VARNORV_REST_WARN_NO_SYSTEM_PROXY (-10100)
// Base of the failures of initZAVRestClient.
#define VARNORV_REST_START_FAILED (-20000)

// Configuration block of initZAVRestClient and setConfiguration. size must be
// sizeof(RestClientConfiguration); reserved bytes must be zero.
typedef struct RestClientConfiguration {
    uint32_t size;
    // Longest wait for one answer; 0 means 30 seconds.
    uint32_t requestTimeoutSeconds;
    uint8_t reserved[24];
} RestClientConfiguration;

#define VARNORV_PROXY_DIRECT 0
#define VARNORV_PROXY_SYSTEM 1
#define VARNORV_PROXY_MANUAL 2
#define VARNORV_PROXY_URL_SIZE 512
#define VARNORV_PROXY_BYPASS_SIZE 1024

// Proxy-settings block of setProxySettings. size must be sizeof(RestProxySettings). Mode
// VARNORV_PROXY_MANUAL needs a proxyUrl ("host:port", optionally with a scheme); both texts must
// be NUL-terminated within their fields. bypassList is a comma-separated list of hosts.
typedef struct RestProxySettings {
    uint32_t size;
    uint32_t mode;
    char proxyUrl[VARNORV_PROXY_URL_SIZE];
    char bypassList[VARNORV_PROXY_BYPASS_SIZE];
} RestProxySettings;

// Modes of setConfiguration.
#define VARNORV_CONFIGURATION_APPLY 0
#define VARNORV_CONFIGURATION_DEFAULTS 2

// Starts the client. cacheProvider is kept but not used; configuration may be null (defaults).
// Starting a started client starts it afresh with the new arguments. A start that fails stops
// the client and answers VARNORV_REST_START_FAILED plus the client's own code (-20001 for a
// refused configuration), a value in the range callers treat as fatal.
VARNORV_API int32_t initZAVRestClient(void* cacheProvider, uint8_t clientFlag, uint8_t offlineMode,
                                      const void* configuration);
// mode VARNORV_CONFIGURATION_APPLY stores a copy of the block; VARNORV_CONFIGURATION_DEFAULTS
// (block ignored, may be null) returns to the defaults. The three reserved arguments must be 0.
VARNORV_API int32_t setConfiguration(const void* configuration, int32_t reserved1,
                                     int32_t reserved2, int32_t reserved3, int32_t mode);
// Stores a copy of a RestProxySettings block; null means a direct connection. Answers
// VARNORV_REST_WARN_NO_SYSTEM_PROXY, with the settings applied, for the system mode when the
// environment names no proxy.
VARNORV_API int32_t setProxySettings(const void* proxySettings);
// level 0, 1 or 2 (higher values count as 2); negative levels are refused.
VARNORV_API int32_t setDebugLevel(int32_t level);
VARNORV_API void deinitZAVRestClient(void);
// There is no separate helper server; this stops the client like deinitZAVRestClient.
VARNORV_API void terminateCCApiServer(void);
VARNORV_API int32_t getORVCloudRestAPIStatus(const char* host, RestCallData* data);

// context holds userName and credential on entry; on success the whole sign-in. The credential
// field is wiped whatever the outcome.
VARNORV_API int32_t authenticate(const char* host, const char* customerId, const char* domainId,
                                 uint8_t clientFlag, AuthContext* context, RestCallData* data);
// context holds the refresh token on entry; on success a complete new sign-in.
VARNORV_API int32_t refreshToken(const char* host, const char* customerId, const char* domainId,
                                 uint8_t clientFlag, AuthContext* context, RestCallData* data);
// Fills context from an encoded sign-in text: the Base64 text (standard alphabet, padded) of
// lines "name=value" ending in a line feed, with the names userName, accessToken, secondToken,
// refreshToken, userId (texts that fit their fields) and accessExpiry, refreshExpiry,
// sessionExpiry, contextValue (signed decimal). Each name at most once; fields not named stay
// zero. On failure the block is all zero and VARNORV_REST_ERR_DECODE is answered.
VARNORV_API int32_t importAuthContext(const char* encoded, AuthContext* context);
// Undoes URL escaping: each "%" with two hexadecimal digits becomes that byte; every other byte
// (also "+") stays. *out receives a client-made text to release with freeRestCallData. A stray
// "%" or an escaped NUL answers VARNORV_REST_ERR_DECODE and leaves *out untouched.
VARNORV_API int32_t decodeEscapedURL(const char* text, char** out);
// Releases a buffer the client made (wiping it first); accepts null.
VARNORV_API void freeRestCallData(void* buffer);

// uuids may be null (no documents, whatever count says); with uuids, count entries are read.
VARNORV_API int32_t getUserCapabilities(const char* host, const char* customerId,
                                        const char* domainId, const char* accessToken,
                                        uint8_t clientFlag, char** uuids, int32_t count,
                                        UserCapabilities* capabilities, RestCallData* data);
// Fills every ClientSettings field except entryList, which stays null.
VARNORV_API int32_t getClientSettings(const char* host, const char* customerId,
                                      const char* domainId, const char* accessToken,
                                      ClientSettings* settings, RestCallData* data);
VARNORV_API int32_t getClientSettingsWithVersion(const char* host, const char* customerId,
                                                 const char* domainId, const char* accessToken,
                                                 uint32_t version, uint8_t requireExtra,
                                                 uint8_t agentless, uint8_t versionGiven,
                                                 ClientSettings* settings, RestCallData* data);
// texts: five char[1024] fields (RestClientVersionTexts), each NUL-terminated on success.
VARNORV_API int32_t getClientVersion(const char* host, char (*texts)[1024], RestCallData* data);
VARNORV_API int32_t registerDocument(const char* host, const char* customerId, const char* domainId,
                                     const char* accessToken, DocumentRequest* request,
                                     RestCallData* data);
VARNORV_API int32_t unlockDocument(const char* host, const char* customerId, const char* domainId,
                                   const char* accessToken, DocumentRequest* request,
                                   UnlockResponse* response, RestCallData* data);

#ifdef __cplusplus
}

static_assert(sizeof(RestClientConfiguration) == 32, "RestClientConfiguration is 32 bytes");
static_assert(offsetof(RestClientConfiguration, requestTimeoutSeconds) == 4, "timeout at 4");
static_assert(sizeof(RestProxySettings) == 1544, "RestProxySettings is 1544 bytes");
static_assert(offsetof(RestProxySettings, mode) == 4, "mode at 4");
static_assert(offsetof(RestProxySettings, proxyUrl) == 8, "proxyUrl at 8");
static_assert(offsetof(RestProxySettings, bypassList) == 520, "bypassList at 520");
#endif
