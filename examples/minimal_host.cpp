// The smallest host: start, provision the in-process key service, protect a text, open it, stop.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <vector>

#include "varnorv/restclient_keyservice.h"
#include "varnorv/varnorv.h"

using Server = ZAVServerInfo;
using SignIn = ZAVAuthenticationInfo;
using Header = ZAVDocumentHeader;

// A cache that keeps nothing: each Get finds nothing, so every unlock asks the key service.
class NoCache : public ZAVCacheProvider {
  public:
    // The out pointers stay untouched, so a caller has to go by the returned code and not by the
    // pointer.
    ZAVerror GetServerInfo(const char*, const char*, Server**) override { return kNothing; }
    ZAVerror GetDefaultServerInfo(Server**) override { return kNothing; }
    ZAVerror GetAuthenticationInfo(Server*, const char*, SignIn**) override { return kNothing; }
    ZAVerror SaveAuthenticationInfo(SignIn*) override { return kNothing; }
    // Removing answers ZAV_OK: with nothing stored, the entry is already gone.
    ZAVerror RemoveAuthenticationInfo(SignIn*) override { return ZAV_OK; }
    ZAVerror LoadDocumentKey(SignIn*, Header*) override { return kNothing; }
    ZAVerror SaveDocumentKey(SignIn*, Header*) override { return kNothing; }
    ZAVerror RemoveDocumentKey(SignIn*, Header*) override { return ZAV_OK; }

  private:
    static constexpr ZAVerror kNothing = ZAV_ERR_NOT_AVAILABLE;
};

// Above -20000 is success; a warning (-10000 .. -19999) still delivers its objects.
#define CHECK(call)                                               \
    if (const ZAVerror r = (call); r <= ZAV_ERR_SERVICE_CLIENT) { \
        fprintf(stderr, "%s: %d\n", #call, r);                    \
        return 1;                                                 \
    }

int main() {
    const char *customer = "4f1c2b7e-0a35-4d9e-9c61-2d8f0e6a11b3", *domain = "contoso.example";
    const char *service = "https://keys.contoso.example", *user = "robin@contoso.example";
    const char* page =
        "<!DOCTYPE html><html><head><title>Protected</title></head>"
        "<body><p>Open this document with a VarnOrv host.</p></body></html>";
    NoCache cache;
    RestClientConfiguration configuration = {};
    // The braces zero the other fields; only the size is filled in.
    configuration.size = sizeof(configuration);
    CHECK(InitZAVLib(&cache, 0, 0, &configuration, nullptr));  // makes the RSA-4096 key pair

    // What a tenant's administrator does once with a real key service.
    varnorv::rest::KeyService& keys = varnorv::rest::DefaultKeyService();
    varnorv::rest::TenantSpec tenant;
    tenant.customerId = customer, tenant.domainId = domain, tenant.serviceUrl = service;
    tenant.htmlTemplate = page, tenant.version = 2;
    // The tenant goes in before its user, who is added under the same ids. The spec carries no
    // private key, yet the public key and key id are read back from the service below, so this
    // step precedes the server info.
    if (keys.AddTenant(tenant) != 0 || keys.AddUser(customer, domain, user, "pa55word") != 0)
        return 1;

    Server* server = nullptr;
    SignIn* signIn = nullptr;
    Header *header = nullptr, *opened = nullptr;
    // The ids, address, page and version 2 repeat what the tenant was given above. If the key
    // getters return strings by value, the temporaries behind c_str() last just until this call
    // has returned.
    CHECK(ZAVCreateServerInfoPtrWithVersionEx(&server, time(nullptr), customer, domain, service,
                                              page, keys.TenantPublicKey(customer, domain).c_str(),
                                              keys.TenantKeyId(customer, domain).c_str(), 2,
                                              nullptr, nullptr, nullptr));
    CHECK(ZAVGetAuthenticationInfo(server, user, "pa55word", &signIn, nullptr));
    CHECK(ZAVGenerateHeader(server, "note.txt", time(nullptr), &header));

    const char text[] = "The quarterly figures, for the board only.";
    // sizeof counts the closing NUL, so 43 bytes are protected: 42 characters and the terminator.
    std::vector<uint8_t> envelope(ZAVGetEncryptBufferSize(header, sizeof(text)));
    // Goes in as the room in the buffer and comes back as the bytes used; the later calls take
    // this length, not envelope.size().
    uint32_t length = static_cast<uint32_t>(envelope.size());
    CHECK(ZAVEncryptBuffer(header, reinterpret_cast<const uint8_t*>(text), sizeof(text),
                           envelope.data(), &length));

    // This second header comes from the envelope's bytes alone, so it has to be unlocked before it
    // can decrypt.
    CHECK(ZAVGetFileInfoFromBuffer(envelope.data(), length, &opened));
    CHECK(ZAVUnlockDocument(opened, signIn, nullptr));
    // The decrypted size needs the document key: ask for it after the unlock.
    std::vector<uint8_t> plain(ZAVGetDecryptBufferSize(opened, length));
    uint32_t plainLength = static_cast<uint32_t>(plain.size());
    CHECK(ZAVDecryptBuffer(opened, envelope.data(), length, plain.data(), &plainLength));
    // The length is compared first, so memcmp runs only when plain holds all 43 bytes.
    const bool same = plainLength == sizeof(text) && memcmp(plain.data(), text, sizeof(text)) == 0;
    printf("%u bytes protected, %s\n", length, same ? "opened again unchanged" : "CHANGED");

    // The objects are released while the library is still up; the cleanup comes last.
    opened->Release(), header->Release(), signIn->Release(), server->Release();
    CleanupZAVLib();
    return same ? 0 : 1;
}
