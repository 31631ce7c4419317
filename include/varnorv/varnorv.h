// VarnOrvLib: the exported plain functions, and every header a host needs.
//
// Contract: every function has C linkage, never throws, and reports its outcome as a ZAVerror
// (unless its declaration says otherwise); pointer arguments are checked first
// (ZAV_ERR_INVALID_ARGUMENT). Objects handed out through an out-pointer belong to the host,
// which frees each exactly once with its Release operation; a failed call hands out no object.
// The host calls InitZAVLib and CleanupZAVLib while no other call into the library runs; the
// other functions may run on any thread, one object per call at a time.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "varnorv/cache_provider.h"
#include "varnorv/edit_access_params.h"
#include "varnorv/encrypt_stream_context.h"
#include "varnorv/export.h"
#include "varnorv/interfaces.h"
#include "varnorv/rest_call_data.h"
#include "varnorv/zav_error.h"

// Lifecycle and settings: start, stop, and what is only forwarded to the service client.
VARNORV_EXTERN_C VARNORV_API ZAVerror InitZAVLib(ZAVCacheProvider* cacheProvider,
                                                 uint8_t clientFlag, uint8_t offlineMode,
                                                 const void* configuration,
                                                 const void* proxySettings);
VARNORV_EXTERN_C VARNORV_API void CleanupZAVLib(void);
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVGlobalCleanup(void);
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVSetProxySettings(const void* proxySettings);
VARNORV_EXTERN_C VARNORV_API int32_t ZAVSetDebugLevel(int32_t level);
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVCloudRestAPIStatus(ZAVServerInfo* server,
                                                            RestCallData* data);

// Utilities without an object: SHA-256 check, header-version table, build number.
VARNORV_EXTERN_C VARNORV_API bool VerifySHA256Sum(const uint8_t* data, uint32_t length,
                                                  const uint8_t* expected, int32_t expectedLength);
VARNORV_EXTERN_C VARNORV_API bool ZAVIsVersionSupported(int32_t index);
VARNORV_EXTERN_C VARNORV_API const char* ZAVGetVersionString(int32_t index);
VARNORV_EXTERN_C VARNORV_API const char* ZAVGetSDKBuildNumber(void);

// Server info objects: factories from the host's own values (version 0 to 2).
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVCreateServerInfoPtrWithVersionEx(
    ZAVServerInfo** out, uint64_t timestamp, const char* customerId, const char* domainId,
    const char* serverUrl, const char* htmlTemplate, const char* publicKey, const char* keyId,
    uint32_t version, const char* extraText, const char* extraText2, const char* entryList);
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVCreateServerInfoPtrWithVersion(
    const char* customerId, const char* domainId, const char* serverUrl, const char* htmlTemplate,
    const char* publicKey, const char* keyId, uint32_t version, const char* extraText,
    uint64_t timestamp, ZAVServerInfo** out);
VARNORV_EXTERN_C VARNORV_API ZAVerror
ZAVCreateServerInfoPtr(const char* customerId, const char* domainId, const char* serverUrl,
                       const char* secondServerUrl, const char* htmlTemplate, const char* publicKey,
                       const char* keyId, uint64_t timestamp, ZAVServerInfo** out);

// Sign-in: sign-in objects, sign-in with name and credential or from the cache provider, token
// refresh, a test against the service, capabilities and per-document permissions. rcd is an
// optional block that receives the failed service call's result block whole; on success it is
// not touched. A refresh rewrites the given sign-in in place and offers it to the cache provider.
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVCreateAuthenticationInfoPtr(ZAVServerInfo* server,
                                                                     const char* userName,
                                                                     const char* escapedSignIn,
                                                                     ZAVAuthenticationInfo** out);
// User name and credential hold at most 127 characters each.
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVGetAuthenticationInfo(ZAVServerInfo* server,
                                                               const char* userName,
                                                               const char* credential,
                                                               ZAVAuthenticationInfo** out,
                                                               RestCallData* rcd);
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVGetCurrentAuthenticationInfo(ZAVServerInfo* server,
                                                                      ZAVAuthenticationInfo** out,
                                                                      RestCallData* rcd);
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVRefreshAuthenticationInfo(ZAVAuthenticationInfo* signIn,
                                                                   RestCallData* rcd);
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVTestAuthenticationInfo(ZAVAuthenticationInfo* signIn,
                                                                RestCallData* rcd);
// server is not read. permissions, when given, receives one value per document in request order.
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVCheckPermissions(ZAVServerInfo* server,
                                                          ZAVAuthenticationInfo* signIn,
                                                          ZAVDocumentHeader** documents,
                                                          int32_t count, uint32_t* capabilities,
                                                          uint32_t* permissions, RestCallData* rcd);
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVCheckUserPermissions(ZAVServerInfo* server,
                                                              ZAVAuthenticationInfo* signIn,
                                                              uint32_t* capabilities,
                                                              RestCallData* rcd);

// Server info retrieval: the tenant's server info from the cache provider, or, when the cached
// one is missing or does not fit, from the tenant's client settings at serviceHost (null: cache
// only) with the sign-in, refreshed once and asked again after an error answer. *out must be
// null on entry; every failure but -30001 leaves it null. version 0 accepts any version (the
// service is asked for 2). flags: 1 = the server info must carry its extra text, 2 = the template
// must be marked for agentless use instead of default use; both are also sent to the service.
// -30006 / -30114: the cached one was unusable and the service could not be asked; -30132: no
// usable sign-in; -30108: the service answered another version or no extra text; -10001 and
// -10002: delivered, but without the template or extra text that could not be decoded. The
// fetched server info is not offered to the cache provider.
VARNORV_EXTERN_C VARNORV_API ZAVerror
ZAVGetServerInfoWithVersionEx(const char* customerId, const char* domainId, const char* serviceHost,
                              ZAVAuthenticationInfo* signIn, ZAVServerInfo** out, RestCallData* rcd,
                              uint32_t version, uint32_t flags);
VARNORV_EXTERN_C VARNORV_API ZAVerror
ZAVGetServerInfoWithVersion(const char* customerId, const char* domainId, const char* serviceHost,
                            ZAVAuthenticationInfo* signIn, ZAVServerInfo** out, RestCallData* rcd,
                            uint32_t version, bool requireExtra);
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVGetServerInfo(const char* customerId, const char* domainId,
                                                       const char* serviceHost,
                                                       ZAVAuthenticationInfo* signIn,
                                                       ZAVServerInfo** out, RestCallData* rcd);
// The cache provider's default server info, result and object as the provider gives them
// (-30002 without a provider, checked before out).
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVGetDefaultServerInfo(ZAVServerInfo** out);

// Template marker: the header version (1, 2, or 0 for another value) and the usage bits
// (1 default, 2 agentless) that the template's marker meta tag declares, in any letter case.
// Either out-pointer may be null, not both; *usage is set to 0 first. -30103 empty template,
// -30107 no marker, -30074 a "<meta" without '>' or a marker lacking a requested attribute.
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVGetHtmlTemplateVersionAndUsage(const char* templateText,
                                                                        uint32_t* version,
                                                                        uint32_t* usage);

// Client version: the five texts with which the service at serviceHost (used as given)
// describes the client versions it offers; texts shorter than two characters stay empty.
// data, when given, receives the failed call's result block; *out is written only on success.
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVGetClientVersion(const char* serviceHost,
                                                          ZAVClientDetails** out,
                                                          RestCallData* data);

// Header generation: a new header for the tenant that server describes, of the version the
// server info names, with all six permissions granted for 120 days. name is required (an empty
// name gives no usable header); creationTime is stored as given; uuidText, when given and a
// 36-character UUID text, becomes the document UUID (otherwise a new one is created); owner, when
// given, names the owner of a version-2 header (-10012 for a version-1 header, which is still
// delivered). *out is written on success and warnings, and set to null when memory runs out.
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVGenerateHeader(ZAVServerInfo* server, const char* name,
                                                        int64_t creationTime,
                                                        ZAVDocumentHeader** out);
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVGenerateHeaderWithOwner(ZAVServerInfo* server,
                                                                 const char* name,
                                                                 int64_t creationTime,
                                                                 ZAVAuthenticationInfo* owner,
                                                                 ZAVDocumentHeader** out);
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVGenerateHeaderWithUUID(ZAVServerInfo* server,
                                                                const char* name,
                                                                int64_t creationTime,
                                                                const char* uuidText,
                                                                ZAVDocumentHeader** out);
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVGenerateHeaderWithUUIDAndOwner(
    ZAVServerInfo* server, const char* name, int64_t creationTime, const char* uuidText,
    ZAVAuthenticationInfo* owner, ZAVDocumentHeader** out);
// Headers cannot be cloned: -40000, or -30001 when source or out is null. flags is not read.
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVCloneHeader(ZAVDocumentHeader* source, uint32_t flags,
                                                     ZAVDocumentHeader** out);

// Key service: the document key of a parsed header, from the key service or, offline and when
// the service cannot be reached, from the cache provider. The sign-in must belong to the
// document's service host (-30135 otherwise); an expired or rejected token is refreshed once and
// the request repeated once. On success the header holds the key, its permissions and their
// expiry, and the cache provider was offered the key when the permissions allow caching
// (-10000 when it could not keep it). rcd receives the last unlock request's result block
// whenever that request failed, also when a cached key served instead.
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVUnlockDocument(ZAVDocumentHeader* header,
                                                        ZAVAuthenticationInfo* authInfo,
                                                        RestCallData* rcd);
// Announces a header to its tenant's key service, with the header's registration texts and
// list. authInfo null: the tenant's current sign-in from the cache provider (-30130 when there
// is none); the sign-in must belong to the header's tenant (-30135 otherwise). Offline: -30014.
// A rejected token is refreshed once and the registration repeated once. rcd receives the last
// registration request's result block whenever that request failed. The header is not changed.
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVRegisterDocument(ZAVDocumentHeader* header,
                                                          ZAVAuthenticationInfo* authInfo,
                                                          RestCallData* rcd);
// Edit access: the request that the host sends to the tenant's authentication service to edit
// protected version-2 documents (varnorv/edit_access_params.h says what the structure holds and
// how the host frees its texts). No service call: params is filled for the documents of one
// tenant, headers[0] first. -30001 argument faults, -30107 no server info or authentication
// address in the first header, or a sign-in that is not valid, -30108 a version-1 header,
// -30102 an authentication address that cannot stand in the URL, -30135 an authentication
// address other than that of the sign-in's server info, -30153 documents of different
// tenants, -30012 no memory. This one function has C++ linkage (its name carries its types).
VARNORV_API ZAVerror ZAVGetEditAccessParams(ZAVAuthenticationInfo* authInfo,
                                            const ZAVDocumentHeader** headers, int32_t count,
                                            ZAVEditAccessParams& params);
// Registers one version-2 document with the edit flag, asks for the user's permission on it and
// fills params when edit access is granted (-30150 otherwise). server is only passed on to
// ZAVCheckPermissions. -40000 for more than one document or a version-1 document; the
// registration's and the permission check's failures are returned as they come, with their
// result block in rcd.
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVAuthorizeEditAccess(
    ZAVServerInfo* server, ZAVAuthenticationInfo* authInfo, ZAVDocumentHeader** headers,
    int32_t count, ZAVEditAccessParams& params, RestCallData* rcd);
// Registers the document without the edit flag (authInfo null: the tenant's current sign-in),
// then checks the permission and fills params. Only the registration's failure is returned as a
// failure; once the document is registered, a failed check, a missing permission or params that
// cannot be built give the warning -10013.
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVRegisterAndEditAccess(ZAVDocumentHeader* header,
                                                               ZAVAuthenticationInfo* authInfo,
                                                               ZAVEditAccessParams& params,
                                                               RestCallData* rcd);
// Moves a parsed version-1 document to version 2: unlocks header with the service, fetches the
// tenant's version-2 server info (cache provider first) and delivers in *out a new version-2
// header of the same document (UUID, name, times, the same key under a new nonce), with the old
// tag and permissions derived from the ones the unlock granted. The host re-encrypts the content
// with it and releases it. Any result of the unlock or the server-info retrieval other than 0,
// warnings included, is returned and no header delivered; -30109 for a header that is not
// valid, -30001 for one that is not of version 1, -30151 when the unlock left no key, -30134
// when the unlocked key is not 32 bytes long, -30102 / -40000 for a server info of another version
// / an incomplete one, -30110 when none was delivered. *out is written only on success and set to
// null when the new header cannot be made.
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVConvertV1HeaderToV2Header(ZAVAuthenticationInfo* authInfo,
                                                                   ZAVDocumentHeader* header,
                                                                   ZAVDocumentHeader** out);

// Recognition: whether a file or buffer is a protected document (a version-1 container or a
// version-2 envelope), and its parsed header, which *out receives only when it is valid (the
// host releases it). The early refusals (-30001, -30105 for data that is not protected, file
// read failures -30020) leave *out untouched; a failed parse sets it to null. The file is read
// from its start; its position afterwards is unspecified.
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVGetFileInfo(FILE* file, ZAVDocumentHeader** out,
                                                     bool withTemplate);
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVGetFileInfoFromBuffer(const uint8_t* buffer,
                                                               uint32_t length,
                                                               ZAVDocumentHeader** out);
// Writes the part of a container that precedes the content; *length is the capacity on entry
// and the bytes written (or needed, with -30010) on return. A buffer is needed even to ask.
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVPrintRecordBuffer(uint8_t* buffer, uint32_t* length,
                                                           ZAVDocumentHeader* header);

// Encryption and decryption of files (the host's streams, never closed here), buffers and
// streams of pieces, in the container format of the header's major version. Encrypting refuses
// input that is a protected document already (-30037) before anything is written. Buffer
// lengths: *outLen is the capacity on entry and the bytes written on return; a null or small
// out answers -30010 with the needed size in *outLen.
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVDecryptFile(ZAVDocumentHeader* header, FILE* in,
                                                     FILE* out);
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVEncryptFile(ZAVDocumentHeader* header, FILE* in,
                                                     FILE* out);
// The plain size of a protected document of protectedLength bytes; 0 without a header.
VARNORV_EXTERN_C VARNORV_API uint32_t ZAVGetDecryptBufferSize(ZAVDocumentHeader* header,
                                                              uint32_t protectedLength);
// The protected size of plainLength bytes of plaintext; 0 without a header.
VARNORV_EXTERN_C VARNORV_API uint32_t ZAVGetEncryptBufferSize(ZAVDocumentHeader* header,
                                                              uint32_t plainLength);
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVDecryptBuffer(ZAVDocumentHeader* header, const uint8_t* in,
                                                       uint32_t inLen, uint8_t* out,
                                                       uint32_t* outLen);
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVEncryptBuffer(ZAVDocumentHeader* header, const uint8_t* in,
                                                       uint32_t inLen, uint8_t* out,
                                                       uint32_t* outLen);
// Starts a stream in the host's context: writes the start of the container into out.
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVEncryptBufferFirst(EncryptStreamContext* ctx,
                                                            ZAVDocumentHeader* header, uint8_t* out,
                                                            uint32_t* outLen);
// Encrypts the next piece of the stream; with last set also writes the end of the container and
// ends the stream. Pieces before the last are whole multiples of the version's unit (512 bytes
// for version 1). A first piece refused as already protected (-30037) also ends the stream.
VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVEncryptBufferNext(EncryptStreamContext* ctx,
                                                           const uint8_t* in, uint32_t inLen,
                                                           uint8_t* out, uint32_t* outLen,
                                                           bool last);
