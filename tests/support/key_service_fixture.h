// Fixture of the key service's tests: a started client whose default road leads to a freshly
// provisioned key service with one tenant and one user, plus helpers that build what the
// product sends (server header XML, wrapped document keys) with the real crypto library.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fixed_key_pairs.h"
#include "support/scripted_backend.h"
#include "varnorv/crypt.h"
#include "varnorv/restclient.h"
#include "varnorv/restclient_keyservice.h"

namespace key_service_test {

constexpr char kHost[] = "kms.acme.test";
// Names the same host as kHost, which the calls pass, but with a scheme, a trailing slash and
// capitals. The tests reach their tenant only if the two are matched in spite of that.
constexpr char kServiceUrl[] = "https://KMS.acme.test/";
constexpr char kCustomer[] = "Acme";
constexpr char kDomain[] = "Docs";
constexpr char kUser[] = "alice";
constexpr char kCredential[] = "correct horse";
constexpr char kKeyAlgorithm[] = "RSA/ECB/OAEPWithSHA1AndMGF1Padding";
constexpr char kTemplate[] =
    "<html><head><meta name=\"varnorv-template\" content=\"template-details\" "
    "data-varnorv-version=\"v2.0\" data-varnorv-usage=\"default\"></head><body></body></html>";
constexpr char kDocument[] = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

inline std::string Base64(const std::vector<uint8_t>& bytes) {
    // The extra byte leaves room for a terminator. 32 bytes, for example, encode to 44 characters.
    std::string text(static_cast<size_t>(Base64GetEncodeLength(bytes.size())) + 1, '\0');
    if (Base64Encode(bytes.data(), bytes.size(), &text[0]) != 0) {
        return std::string();
    }
    // Cuts the text at its first zero byte, dropping the terminator and any room the encoder left
    // unused.
    text.resize(strlen(text.c_str()));
    return text;
}

inline std::string Base64(const std::string& text) {
    return Base64(std::vector<uint8_t>(text.begin(), text.end()));
}

inline std::vector<uint8_t> Unbase64(const std::string& text) {
    std::vector<uint8_t> bytes(static_cast<size_t>(Base64GetDecodeLength(text.size())) + 1);
    // Carries the buffer's capacity into the decoder and the number of decoded bytes out of it,
    // which the resize below relies on. A failed decode gives an empty vector, the same as empty
    // input.
    uint32_t size = static_cast<uint32_t>(bytes.size());
    if (Base64Decode(text.c_str(), text.size(), bytes.data(), &size) != 0) {
        return {};
    }
    bytes.resize(size);
    return bytes;
}

inline std::vector<uint8_t> SampleKey() {
    std::vector<uint8_t> key(32);
    for (size_t i = 0; i < key.size(); ++i) {
        // Gives 0xa0 to 0xbf, 32 different values, so a shifted, reordered or shortened key does
        // not compare equal.
        key[i] = static_cast<uint8_t>(0xa0 + i);
    }
    return key;
}

// Base64 of key wrapped with a Base64 DER public key, as the header does it.
inline std::string WrapWith(const std::string& publicKey, const std::vector<uint8_t>& key) {
    std::vector<uint8_t> der = Unbase64(publicKey);
    FEKContext* context = nullptr;
    // A failure here or in EncryptFEK ends in an empty text rather than a test failure, so it
    // first shows where the header is used.
    if (InitFEKContext(&context, key.data(), key.size(), 1, kKeyAlgorithm, 1) != 0) {
        return "";
    }
    uint8_t* wrapped = nullptr;
    uint32_t wrappedLength = 0;
    std::string text;
    if (EncryptFEK(context, der.data(), der.size(), &wrapped, &wrappedLength) == 0) {
        // Copies the wrapped bytes into text before the context is cleaned up, so the result does
        // not depend on the context.
        text = Base64(std::vector<uint8_t>(wrapped, wrapped + wrappedLength));
    }
    CleanupFEKContext(context);
    return text;
}

// The defaults match the tenant that SetUp provisions. keyId and wrappedKey start empty because
// they depend on that tenant's key; Fields() fills them in.
struct HeaderFields {
    std::string customerId = kCustomer;
    std::string domainId = kDomain;
    std::string documentUuid = kDocument;
    std::string name = "report.docx";
    std::string keyId;
    std::string algorithm = kKeyAlgorithm;
    std::string wrappedKey;
};

// Values go in without XML escaping, so a name with an ampersand must come already escaped. A tag
// follows the wrapped key after a semicolon, as in "KEY;TAG"; without one the semicolon is left
// out too. The HMAC is a fixed text, not computed from the fields.
inline std::string ServerHeaderV1(const HeaderFields& f, const std::string& tagBase64 = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wztdoc><serverHeader><version>1.0</"
           "version><customerId>" +
           f.customerId + "</customerId><domainId>" + f.domainId + "</domainId><documentUuid>" +
           f.documentUuid + "</documentUuid><name>" + f.name +
           "</name><creationTime>1700000000</creationTime><encryptionTime>1700000001</"
           "encryptionTime><keyId>" +
           f.keyId + "</keyId><FEKAlgorithm>" + f.algorithm + "</FEKAlgorithm><eFEK>" +
           f.wrappedKey + (tagBase64.empty() ? "" : ";" + tagBase64) +
           "</eFEK></serverHeader><HMAC>c2lnbmF0dXJl</HMAC></wztdoc>\n";
}

// Carries the same fields under other element names, with the wrapped key in blob and no place for
// a separate tag. The signature is a fixed text here as well.
inline std::string ServerHeaderV2(const HeaderFields& f) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<record formatVersion=\"02.00.00\">"
           "<signature>c2lnbmF0dXJl</signature><signedData><blob>" +
           f.wrappedKey + "</blob><creationTime>1700000000</creationTime><customerId>" +
           f.customerId + "</customerId><documentUuid>" + f.documentUuid +
           "</documentUuid><domainId>" + f.domainId + "</domainId><fekAlgorithm>" + f.algorithm +
           "</fekAlgorithm><name>" + f.name + "</name><tenantKeyId>" + f.keyId +
           "</tenantKeyId></signedData></record>\n";
}

class KeyServiceTest : public ::testing::Test {
  protected:
    // The members exist before this runs, so the scripted backend is already constructed when the
    // client starts. A failed ASSERT ends the set-up, and GoogleTest then skips the test body.
    void SetUp() override {
        ASSERT_EQ(initZAVRestClient(nullptr, 0, 0, nullptr), VARNORV_REST_OK);
        varnorv::rest::TenantSpec description;
        description.customerId = kCustomer;
        description.domainId = kDomain;
        description.serviceUrl = kServiceUrl;
        description.htmlTemplate = kTemplate;
        description.version = 2;
        description.privateKey =
            varnorv_test::FixedKeyPair(varnorv_test::FixedKey::kService1024).privateKey;
        ASSERT_EQ(service_.AddTenant(description), VARNORV_REST_OK);
        ASSERT_EQ(service_.AddUser(kCustomer, kDomain, kUser, kCredential), VARNORV_REST_OK);
    }
    // GoogleTest calls this before it destroys the fixture, so the client shuts down while
    // service_ and installed_ still exist.
    void TearDown() override { deinitZAVRestClient(); }

    int32_t SignIn(AuthContext* context, RestCallData* data, const char* user = kUser,
                   const char* credential = kCredential) {
        // Clears tokens of an earlier sign-in, so that what the context holds afterwards comes
        // from this call. The strcpy calls need a user and a credential that fit the context's
        // arrays.
        memset(context, 0, sizeof(*context));
        strcpy(context->userName, user);
        strcpy(context->credential, credential);
        return authenticate(kHost, kCustomer, kDomain, 0, context, data);
    }

    std::string AccessToken() {
        AuthContext context;
        RestCallData data;
        EXPECT_EQ(SignIn(&context, &data), VARNORV_REST_OK);
        // Copied into the returned string before the local context goes. EXPECT does not stop the
        // helper, so after a failed sign-in this gives whatever the context then holds.
        return context.accessToken;
    }

    HeaderFields Fields(const std::vector<uint8_t>& key = SampleKey()) {
        HeaderFields fields;
        fields.keyId = service_.TenantKeyId(kCustomer, kDomain);
        // Wraps with the public key the service reports, so the header fits the tenant as
        // provisioned.
        fields.wrappedKey = WrapWith(service_.TenantPublicKey(kCustomer, kDomain), key);
        return fields;
    }

    // A zeroed request carrying the Base64 of a server header text.
    static std::unique_ptr<DocumentRequest> Request(const std::string& serverHeader) {
        std::unique_ptr<DocumentRequest> request(new DocumentRequest());
        memset(request.get(), 0, sizeof(DocumentRequest));
        std::string text = Base64(serverHeader);
        // Strictly less, so that at least one zero byte from the memset stays behind the text as
        // its terminator.
        EXPECT_LT(text.size(), sizeof(request->serverHeaderText));
        memcpy(request->serverHeaderText, text.data(), text.size());
        return request;
    }

    int32_t Unlock(const DocumentRequest& request, const std::string& token,
                   UnlockResponse* response, RestCallData* data) {
        // The cast only fits the function's non-const parameter; the caller's own request is
        // passed, not a copy.
        return unlockDocument(kHost, kCustomer, kDomain, token.c_str(),
                              const_cast<DocumentRequest*>(&request), response, data);
    }

    varnorv::rest::KeyService service_;
    // Declared after service_, whose address it takes, so it is constructed later and destroyed
    // first.
    varnorv_test::ScopedBackend installed_{&service_};
};

}  // namespace key_service_test
