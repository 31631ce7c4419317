// VarnOrvRestClient: the service client the product imports; all traffic with the key service
// goes through it.
//
// Result convention of every call: 0 success, -100 transport failure (no answer; httpStatus may
// still hold a status), -101 error answer of the service (RestCallData filled), any other
// negative value a failure inside the client. Texts are NUL-terminated. The record blocks below
// keep the byte layouts the product relies on; each is checked at compile time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "varnorv/export.h"
#include "varnorv/rest_call_data.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AuthContext AuthContext;
typedef struct UserCapabilities UserCapabilities;
typedef struct ClientSettings ClientSettings;
typedef struct DocumentRequest DocumentRequest;
typedef struct UnlockResponse UnlockResponse;

#define VARNORV_REST_TRANSPORT_FAILURE (-100)
#define VARNORV_REST_ERROR_ANSWER (-101)

VARNORV_API int32_t initZAVRestClient(void* cacheProvider, uint8_t clientFlag, uint8_t offlineMode,
                                      const void* configuration);
VARNORV_API int32_t setConfiguration(const void* configuration, int32_t reserved1,
                                     int32_t reserved2, int32_t reserved3, int32_t mode);
VARNORV_API int32_t setProxySettings(const void* proxySettings);
VARNORV_API int32_t setDebugLevel(int32_t level);
VARNORV_API void deinitZAVRestClient(void);
VARNORV_API void terminateCCApiServer(void);
VARNORV_API int32_t getORVCloudRestAPIStatus(const char* host, RestCallData* data);

VARNORV_API int32_t authenticate(const char* host, const char* customerId, const char* domainId,
                                 uint8_t clientFlag, AuthContext* context, RestCallData* data);
VARNORV_API int32_t refreshToken(const char* host, const char* customerId, const char* domainId,
                                 uint8_t clientFlag, AuthContext* context, RestCallData* data);
VARNORV_API int32_t importAuthContext(const char* encoded, AuthContext* context);
VARNORV_API int32_t decodeEscapedURL(const char* text, char** out);
VARNORV_API void freeRestCallData(void* buffer);

VARNORV_API int32_t getUserCapabilities(const char* host, const char* customerId,
                                        const char* domainId, const char* accessToken,
                                        uint8_t clientFlag, char** uuids, int32_t count,
                                        UserCapabilities* capabilities, RestCallData* data);
VARNORV_API int32_t getClientSettings(const char* host, const char* customerId,
                                      const char* domainId, const char* accessToken,
                                      ClientSettings* settings, RestCallData* data);
VARNORV_API int32_t getClientSettingsWithVersion(const char* host, const char* customerId,
                                                 const char* domainId, const char* accessToken,
                                                 uint32_t version, uint8_t requireExtra,
                                                 uint8_t agentless, uint8_t versionGiven,
                                                 ClientSettings* settings, RestCallData* data);
VARNORV_API int32_t getClientVersion(const char* host, char (*texts)[1024], RestCallData* data);
VARNORV_API int32_t registerDocument(const char* host, const char* customerId,
                                     const char* domainId, const char* accessToken,
                                     DocumentRequest* request, RestCallData* data);
VARNORV_API int32_t unlockDocument(const char* host, const char* customerId, const char* domainId,
                                   const char* accessToken, DocumentRequest* request,
                                   UnlockResponse* response, RestCallData* data);

#ifdef __cplusplus
}
#endif
