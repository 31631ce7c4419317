// Record blocks that VarnOrvRestClient exchanges with the product.
//
// Contract: every block is plain data with a fixed byte layout (little-endian, sizes and offsets
// checked at compile time below); texts are NUL-terminated 8-bit texts inside fixed-width fields.
// Fields named reserved belong to the service client: callers zero them and never read them.
// Pointers inside blocks name buffers made by the service client; who releases them is said at
// each field. Blocks carry no lock; one block serves one call at a time.
//
// AuthContext (10656 bytes), one user's sign-in:
//   0      u8[128]    reserved
//   128    char[128]  userName       set by the caller before authenticate
//   256    char[128]  credential     set by the caller before authenticate; the client wipes it
//                                    as soon as the call has read it
//   384    char[2048] accessToken
//   2432   char[2048] secondToken
//   4480   char[4096] refreshToken   the only field the caller sets before refreshToken
//   8576   i64        accessExpiry   time_t seconds
//   8584   i64        refreshExpiry
//   8592   i64        sessionExpiry
//   8600   i64        contextValue   the client's own value, carried unchanged by the product
//   8608   char[2048] userId
//
// UserCapabilities (32 bytes): u32 capabilities, 4 reserved bytes, then the three pointers of a
// vector of DocumentPermission (first, end of elements, end of storage). The storage is made
// with the C++ global operator new; the receiver releases it with the global operator delete
// on the first pointer (null when there are no elements). DocumentPermission (132 bytes):
// 128 reserved bytes, then u32 permission.
//
// ClientSettings (4512 bytes), a tenant's settings:
//   0      char*      htmlTemplate   Base64 text of the template; release with freeRestCallData
//   8      char[1024] publicKey      Base64 DER SubjectPublicKeyInfo
//   1032   char[1152] keyId          Base64 of the SHA-256 of the DER public key
//   2184   char[1024] serverUrl
//   3208   u32        version
//   3212   u8[4]      reserved
//   3216   char*      extraText      Base64 text or null; release with freeRestCallData
//   3224   u8[256]    reserved
//   3480   char[1024] extraText2
//   4504   char*      entryList      comma-separated text or null; release with freeRestCallData
//
// DocumentRequest (23016 bytes, packed), the unlock and register request:
//   client information (bytes 0 .. 6528)
//   0      char[4096] serverHeaderText   Base64 of the header's server header XML
//   4096   char[256]  documentName
//   4352   char[128]  fixedText1
//   4480   char[128]  deviceUuid
//   4608   char[256]  computerName
//   4864   u8         clientFlag
//   4865   char[128]  clientVersion
//   4993   char[128]  osFamily
//   5121   char[128]  osVersion
//   5249   char[128]  fixedText2
//   5377   char[128]  fixedText3
//   5505   char[1024] unlockPublicKey    Base64 DER public key the answer's key may be wrapped
//                                        with; empty for a plain key
//   registration information (bytes 6529 .. 23015, zero in unlock requests)
//   6529   char[4096] requestText2
//   10625  char[4096] requestText1
//   14721  char[4096] requestText3
//   18817  u8[3]      reserved
//   18820  u32        requestListCount
//   18824  char**     requestList        requestListCount texts; owned by the caller
//   18832  char[4096] requestText4
//   22928  char[80]   requestText5
//   23008  u8         editRequest
//   23009  u8[7]      reserved
//
// UnlockResponse (1040 bytes), the unlock answer:
//   0      u8[6]      permissionBytes
//   6      u8[2]      reserved
//   8      i32        validitySeconds    counted from the time of the answer
//   12     char[1028] documentKey        Base64 of the plain key, or of the key wrapped with
//                                        unlockPublicKey (RSA-OAEP, SHA-1 and MGF1-SHA-1)
//
// The client-version answer is five char[1024] texts (RestClientVersionTexts).
#pragma once

#include <stddef.h>
#include <stdint.h>

#define VARNORV_AUTH_RESERVED_SIZE 128
#define VARNORV_AUTH_USER_NAME_SIZE 128
#define VARNORV_AUTH_CREDENTIAL_SIZE 128
#define VARNORV_AUTH_ACCESS_TOKEN_SIZE 2048
#define VARNORV_AUTH_SECOND_TOKEN_SIZE 2048
#define VARNORV_AUTH_REFRESH_TOKEN_SIZE 4096
#define VARNORV_AUTH_USER_ID_SIZE 2048

typedef struct AuthContext {
    uint8_t reserved[VARNORV_AUTH_RESERVED_SIZE];
    char userName[VARNORV_AUTH_USER_NAME_SIZE];
    char credential[VARNORV_AUTH_CREDENTIAL_SIZE];
    char accessToken[VARNORV_AUTH_ACCESS_TOKEN_SIZE];
    char secondToken[VARNORV_AUTH_SECOND_TOKEN_SIZE];
    char refreshToken[VARNORV_AUTH_REFRESH_TOKEN_SIZE];
    int64_t accessExpiry;
    int64_t refreshExpiry;
    int64_t sessionExpiry;
    int64_t contextValue;
    char userId[VARNORV_AUTH_USER_ID_SIZE];
} AuthContext;

#define VARNORV_PERMISSION_RESERVED_SIZE 128

typedef struct DocumentPermission {
    uint8_t reserved[VARNORV_PERMISSION_RESERVED_SIZE];
    uint32_t permission;
} DocumentPermission;

typedef struct UserCapabilities {
    uint32_t capabilities;
    uint8_t reserved[4];
    DocumentPermission* first;
    DocumentPermission* last;
    DocumentPermission* storageEnd;
} UserCapabilities;

#define VARNORV_SETTINGS_PUBLIC_KEY_SIZE 1024
#define VARNORV_SETTINGS_KEY_ID_SIZE 1152
#define VARNORV_SETTINGS_SERVER_URL_SIZE 1024
#define VARNORV_SETTINGS_EXTRA_TEXT2_SIZE 1024

typedef struct ClientSettings {
    char* htmlTemplate;
    char publicKey[VARNORV_SETTINGS_PUBLIC_KEY_SIZE];
    char keyId[VARNORV_SETTINGS_KEY_ID_SIZE];
    char serverUrl[VARNORV_SETTINGS_SERVER_URL_SIZE];
    uint32_t version;
    uint8_t reserved1[4];
    char* extraText;
    uint8_t reserved2[256];
    char extraText2[VARNORV_SETTINGS_EXTRA_TEXT2_SIZE];
    char* entryList;
} ClientSettings;

#define VARNORV_REQUEST_SERVER_HEADER_SIZE 4096
#define VARNORV_REQUEST_DOCUMENT_NAME_SIZE 256
#define VARNORV_REQUEST_SHORT_TEXT_SIZE 128
#define VARNORV_REQUEST_COMPUTER_NAME_SIZE 256
#define VARNORV_REQUEST_PUBLIC_KEY_SIZE 1024
#define VARNORV_REQUEST_TEXT_SIZE 4096
#define VARNORV_REQUEST_TEXT5_SIZE 80
// Bytes 0 .. 6528 are the client information, the rest the registration information.
#define VARNORV_REQUEST_CLIENT_INFO_SIZE 6529

#pragma pack(push, 1)
typedef struct DocumentRequest {
    char serverHeaderText[VARNORV_REQUEST_SERVER_HEADER_SIZE];
    char documentName[VARNORV_REQUEST_DOCUMENT_NAME_SIZE];
    char fixedText1[VARNORV_REQUEST_SHORT_TEXT_SIZE];
    char deviceUuid[VARNORV_REQUEST_SHORT_TEXT_SIZE];
    char computerName[VARNORV_REQUEST_COMPUTER_NAME_SIZE];
    uint8_t clientFlag;
    char clientVersion[VARNORV_REQUEST_SHORT_TEXT_SIZE];
    char osFamily[VARNORV_REQUEST_SHORT_TEXT_SIZE];
    char osVersion[VARNORV_REQUEST_SHORT_TEXT_SIZE];
    char fixedText2[VARNORV_REQUEST_SHORT_TEXT_SIZE];
    char fixedText3[VARNORV_REQUEST_SHORT_TEXT_SIZE];
    char unlockPublicKey[VARNORV_REQUEST_PUBLIC_KEY_SIZE];
    char requestText2[VARNORV_REQUEST_TEXT_SIZE];
    char requestText1[VARNORV_REQUEST_TEXT_SIZE];
    char requestText3[VARNORV_REQUEST_TEXT_SIZE];
    uint8_t reserved1[3];
    uint32_t requestListCount;
    char** requestList;
    char requestText4[VARNORV_REQUEST_TEXT_SIZE];
    char requestText5[VARNORV_REQUEST_TEXT5_SIZE];
    uint8_t editRequest;
    uint8_t reserved2[7];
} DocumentRequest;
#pragma pack(pop)

#define VARNORV_UNLOCK_PERMISSION_COUNT 6
#define VARNORV_UNLOCK_DOCUMENT_KEY_SIZE 1028

typedef struct UnlockResponse {
    uint8_t permissionBytes[VARNORV_UNLOCK_PERMISSION_COUNT];
    uint8_t reserved[2];
    int32_t validitySeconds;
    char documentKey[VARNORV_UNLOCK_DOCUMENT_KEY_SIZE];
} UnlockResponse;

#define VARNORV_REST_VERSION_TEXT_COUNT 5
#define VARNORV_REST_VERSION_TEXT_SIZE 1024

typedef struct RestClientVersionTexts {
    char text[VARNORV_REST_VERSION_TEXT_COUNT][VARNORV_REST_VERSION_TEXT_SIZE];
} RestClientVersionTexts;

#ifdef __cplusplus
static_assert(sizeof(AuthContext) == 10656, "AuthContext is 10656 bytes");
static_assert(offsetof(AuthContext, reserved) == 0, "reserved at 0");
static_assert(offsetof(AuthContext, userName) == 128, "userName at 128");
static_assert(offsetof(AuthContext, credential) == 256, "credential at 256");
static_assert(offsetof(AuthContext, accessToken) == 384, "accessToken at 384");
static_assert(offsetof(AuthContext, secondToken) == 2432, "secondToken at 2432");
static_assert(offsetof(AuthContext, refreshToken) == 4480, "refreshToken at 4480");
static_assert(offsetof(AuthContext, accessExpiry) == 8576, "accessExpiry at 8576");
static_assert(offsetof(AuthContext, refreshExpiry) == 8584, "refreshExpiry at 8584");
static_assert(offsetof(AuthContext, sessionExpiry) == 8592, "sessionExpiry at 8592");
static_assert(offsetof(AuthContext, contextValue) == 8600, "contextValue at 8600");
static_assert(offsetof(AuthContext, userId) == 8608, "userId at 8608");

static_assert(sizeof(DocumentPermission) == 132, "DocumentPermission is 132 bytes");
static_assert(offsetof(DocumentPermission, permission) == 128, "permission at 128");
static_assert(sizeof(UserCapabilities) == 32, "UserCapabilities is 32 bytes");
static_assert(offsetof(UserCapabilities, capabilities) == 0, "capabilities at 0");
static_assert(offsetof(UserCapabilities, reserved) == 4, "reserved at 4");
static_assert(offsetof(UserCapabilities, first) == 8, "first element at 8");
static_assert(offsetof(UserCapabilities, last) == 16, "end of elements at 16");
static_assert(offsetof(UserCapabilities, storageEnd) == 24, "end of storage at 24");

static_assert(sizeof(ClientSettings) == 4512, "ClientSettings is 4512 bytes");
static_assert(offsetof(ClientSettings, htmlTemplate) == 0, "htmlTemplate at 0");
static_assert(offsetof(ClientSettings, publicKey) == 8, "publicKey at 8");
static_assert(offsetof(ClientSettings, keyId) == 1032, "keyId at 1032");
static_assert(offsetof(ClientSettings, serverUrl) == 2184, "serverUrl at 2184");
static_assert(offsetof(ClientSettings, version) == 3208, "version at 3208");
static_assert(offsetof(ClientSettings, reserved1) == 3212, "reserved at 3212");
static_assert(offsetof(ClientSettings, extraText) == 3216, "extraText at 3216");
static_assert(offsetof(ClientSettings, reserved2) == 3224, "reserved at 3224");
static_assert(offsetof(ClientSettings, extraText2) == 3480, "extraText2 at 3480");
static_assert(offsetof(ClientSettings, entryList) == 4504, "entryList at 4504");

static_assert(sizeof(DocumentRequest) == 23016, "DocumentRequest is 23016 bytes");
static_assert(offsetof(DocumentRequest, serverHeaderText) == 0, "serverHeaderText at 0");
static_assert(offsetof(DocumentRequest, documentName) == 4096, "documentName at 4096");
static_assert(offsetof(DocumentRequest, fixedText1) == 4352, "fixedText1 at 4352");
static_assert(offsetof(DocumentRequest, deviceUuid) == 4480, "deviceUuid at 4480");
static_assert(offsetof(DocumentRequest, computerName) == 4608, "computerName at 4608");
static_assert(offsetof(DocumentRequest, clientFlag) == 4864, "clientFlag at 4864");
static_assert(offsetof(DocumentRequest, clientVersion) == 4865, "clientVersion at 4865");
static_assert(offsetof(DocumentRequest, osFamily) == 4993, "osFamily at 4993");
static_assert(offsetof(DocumentRequest, osVersion) == 5121, "osVersion at 5121");
static_assert(offsetof(DocumentRequest, fixedText2) == 5249, "fixedText2 at 5249");
static_assert(offsetof(DocumentRequest, fixedText3) == 5377, "fixedText3 at 5377");
static_assert(offsetof(DocumentRequest, unlockPublicKey) == 5505, "unlockPublicKey at 5505");
static_assert(offsetof(DocumentRequest, requestText2) == VARNORV_REQUEST_CLIENT_INFO_SIZE,
              "registration information at 6529");
static_assert(offsetof(DocumentRequest, requestText2) == 6529, "requestText2 at 6529");
static_assert(offsetof(DocumentRequest, requestText1) == 10625, "requestText1 at 10625");
static_assert(offsetof(DocumentRequest, requestText3) == 14721, "requestText3 at 14721");
static_assert(offsetof(DocumentRequest, reserved1) == 18817, "reserved at 18817");
static_assert(offsetof(DocumentRequest, requestListCount) == 18820, "requestListCount at 18820");
static_assert(offsetof(DocumentRequest, requestList) == 18824, "requestList at 18824");
static_assert(offsetof(DocumentRequest, requestText4) == 18832, "requestText4 at 18832");
static_assert(offsetof(DocumentRequest, requestText5) == 22928, "requestText5 at 22928");
static_assert(offsetof(DocumentRequest, editRequest) == 23008, "editRequest at 23008");
static_assert(offsetof(DocumentRequest, reserved2) == 23009, "reserved at 23009");

static_assert(sizeof(UnlockResponse) == 1040, "UnlockResponse is 1040 bytes");
static_assert(offsetof(UnlockResponse, permissionBytes) == 0, "permissionBytes at 0");
static_assert(offsetof(UnlockResponse, reserved) == 6, "reserved at 6");
static_assert(offsetof(UnlockResponse, validitySeconds) == 8, "validitySeconds at 8");
static_assert(offsetof(UnlockResponse, documentKey) == 12, "documentKey at 12");

static_assert(sizeof(RestClientVersionTexts) == 5 * 1024, "five texts of 1024 bytes");
#endif
