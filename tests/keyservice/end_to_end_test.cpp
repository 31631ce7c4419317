// The whole road of a version-1 document against the in-process key service: a tenant and a
// user are provisioned, the user signs in, a header is generated for the tenant, content is
// protected, the protected form is recognised, its key is unlocked from the service (wrapped with
// the library's own key pair) and the content is decrypted again; a registered header is kept by
// the service with its attributes.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "keyservice/service_fixture.h"
#include "support/fixed_key_pairs.h"
#include "support/key_service_fixture.h"
#include "support/recording_cache_provider.h"
#include "support/scripted_backend.h"
#include "varnorv/crypt.h"
#include "varnorv/restclient_keyservice.h"
#include "varnorv/varnorv.h"

namespace {

using varnorv::rest::KeyService;
using varnorv_test::RecordingCacheProvider;
using Operation = RecordingCacheProvider::Operation;

constexpr char kCustomerId[] = "3c5e1a90-7d2b-4e4f-9a18-5b0c6d7e8f21";
constexpr char kDomainId[] = "fabrikam.test";
constexpr char kServiceUrl[] = "https://keys.fabrikam.test";
constexpr char kUserName[] = "dana@fabrikam.test";
constexpr char kTemplate[] =
    "<html><head><meta name=\"varnorv-template\" content=\"template-details\" "
    "data-varnorv-version=\"v1.1\" data-varnorv-usage=\"default\"><title>Protected</title>"
    "</head><body><p>This document is protected.</p>";

// A credential nobody can guess, as a host would hand it over from its user.
std::string RandomCredential() {
    uint8_t bytes[24];
    EXPECT_EQ(GenerateRandom(bytes, sizeof(bytes)), static_cast<int32_t>(sizeof(bytes)));
    return key_service_test::Base64(std::vector<uint8_t>(bytes, bytes + sizeof(bytes)));
}

// Content that spans several cipher units and ends inside one.
std::vector<uint8_t> SampleContent() {
    std::vector<uint8_t> content;
    const std::string line = "Quarterly figures, line ";
    for (int i = 0; content.size() < 3000; ++i) {
        const std::string text = line + std::to_string(i) + "\n";
        content.insert(content.end(), text.begin(), text.end());
    }
    return content;
}

std::vector<uint8_t> ReadAll(FILE* file) {
    std::vector<uint8_t> bytes;
    rewind(file);
    uint8_t buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

// Releases what the library handed out.
template <typename Object>
struct Owned {
    ~Owned() {
        if (object != nullptr) {
            object->Release();
        }
    }
    Object* object = nullptr;
};

// The in-process key service, noting the key text of its last unlock answer, so that the road
// can tell a wrapped key from a plain one.
class ObservedKeyService : public KeyService {
  public:
    int32_t UnlockDocument(const char* host, const char* customerId, const char* domainId,
                           const char* accessToken, const DocumentRequest& request,
                           UnlockResponse* response, RestCallData* data) override {
        const int32_t result = KeyService::UnlockDocument(host, customerId, domainId, accessToken,
                                                          request, response, data);
        answeredKeyLength =
            result == 0 ? strnlen(response->documentKey, sizeof(response->documentKey)) : 0;
        return result;
    }

    size_t answeredKeyLength = 0;
};

class EndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        varnorv::rest::TenantSpec tenant;
        tenant.customerId = kCustomerId;
        tenant.domainId = kDomainId;
        tenant.serviceUrl = kServiceUrl;
        tenant.htmlTemplate = kTemplate;
        tenant.version = 1;
        tenant.privateKey =
            varnorv_test::FixedKeyPair(varnorv_test::FixedKey::kTenant4096).privateKey;
        ASSERT_EQ(service_.AddTenant(tenant), 0);
        credential_ = RandomCredential();
        ASSERT_EQ(service_.AddUser(kCustomerId, kDomainId, kUserName, credential_), 0);

        ASSERT_EQ(InitZAVLib(&provider_, 0, 0, nullptr, nullptr), ZAV_OK);
        const std::string publicKey = service_.TenantPublicKey(kCustomerId, kDomainId);
        const std::string keyId = service_.TenantKeyId(kCustomerId, kDomainId);
        ASSERT_EQ(ZAVCreateServerInfoPtrWithVersionEx(
                      &server_.object, static_cast<uint64_t>(time(nullptr)), kCustomerId, kDomainId,
                      kServiceUrl, kTemplate, publicKey.c_str(), keyId.c_str(), 1, nullptr, nullptr,
                      nullptr),
                  ZAV_OK);
        RestCallData rcd = {};
        ASSERT_EQ(ZAVGetAuthenticationInfo(server_.object, kUserName, credential_.c_str(),
                                           &signIn_.object, &rcd),
                  ZAV_OK);
        ASSERT_NE(signIn_.object, nullptr);
    }

    void TearDown() override { CleanupZAVLib(); }

    // A new header for the tenant; the caller releases it.
    ZAVDocumentHeader* NewHeader(const char* name) {
        ZAVDocumentHeader* header = nullptr;
        EXPECT_GT(
            ZAVGenerateHeader(server_.object, name, static_cast<int64_t>(time(nullptr)), &header),
            ZAV_ERR_SERVICE_CLIENT);
        return header;
    }

    std::vector<uint8_t> Protect(const std::vector<uint8_t>& content) {
        Owned<ZAVDocumentHeader> header;
        header.object = NewHeader("figures.txt");
        if (header.object == nullptr) {
            return {};
        }
        const uint32_t plainLength = static_cast<uint32_t>(content.size());
        std::vector<uint8_t> protectedBytes(ZAVGetEncryptBufferSize(header.object, plainLength));
        uint32_t length = static_cast<uint32_t>(protectedBytes.size());
        EXPECT_EQ(ZAVEncryptBuffer(header.object, content.data(), plainLength,
                                   protectedBytes.data(), &length),
                  ZAV_OK);
        protectedBytes.resize(length);
        return protectedBytes;
    }

    ZAVerror Recognise(const std::vector<uint8_t>& protectedBytes, ZAVDocumentHeader** out) {
        return ZAVGetFileInfoFromBuffer(protectedBytes.data(),
                                        static_cast<uint32_t>(protectedBytes.size()), out);
    }

    // The plain content of a recognised document; empty when it does not decrypt.
    std::vector<uint8_t> Decrypt(ZAVDocumentHeader* opened,
                                 const std::vector<uint8_t>& protectedBytes, ZAVerror* result) {
        const uint32_t length = static_cast<uint32_t>(protectedBytes.size());
        std::vector<uint8_t> plain(ZAVGetDecryptBufferSize(opened, length));
        uint32_t plainLength = static_cast<uint32_t>(plain.size());
        *result =
            ZAVDecryptBuffer(opened, protectedBytes.data(), length, plain.data(), &plainLength);
        plain.resize(*result == ZAV_OK ? plainLength : 0);
        return plain;
    }

    ObservedKeyService service_;
    varnorv_test::ScopedBackend installed_{&service_};
    RecordingCacheProvider provider_;
    std::string credential_;
    Owned<ZAVServerInfo> server_;
    Owned<ZAVAuthenticationInfo> signIn_;
};

TEST_F(EndToEndTest, ProtectedBufferOpensForItsUser) {
    const std::vector<uint8_t> content = SampleContent();
    const std::vector<uint8_t> protectedBytes = Protect(content);
    ASSERT_FALSE(protectedBytes.empty());

    Owned<ZAVDocumentHeader> opened;
    ASSERT_EQ(Recognise(protectedBytes, &opened.object), ZAV_OK);
    ASSERT_NE(opened.object, nullptr);
    EXPECT_FALSE(opened.object->HasFEK());

    RestCallData rcd = {};
    ASSERT_EQ(ZAVUnlockDocument(opened.object, signIn_.object, &rcd), ZAV_OK);
    // Not the 44 characters of a plain key: the key came wrapped for the library's 4096-bit pair.
    EXPECT_EQ(service_.answeredKeyLength, 684u);
    EXPECT_TRUE(opened.object->IsValid());
    EXPECT_TRUE(opened.object->IsKeyCacheValid());
    EXPECT_EQ(provider_.CountOf(Operation::kSaveDocumentKey), 1u);

    ZAVerror decrypted = ZAV_ERR_UNEXPECTED;
    EXPECT_EQ(Decrypt(opened.object, protectedBytes, &decrypted), content);
    EXPECT_EQ(decrypted, ZAV_OK);
}

TEST_F(EndToEndTest, ProtectedFileOpensForItsUser) {
    const std::vector<uint8_t> content = SampleContent();
    FILE* input = tmpfile();
    FILE* protectedFile = tmpfile();
    FILE* output = tmpfile();
    ASSERT_TRUE(input != nullptr && protectedFile != nullptr && output != nullptr);
    ASSERT_EQ(fwrite(content.data(), 1, content.size(), input), content.size());
    rewind(input);
    {
        Owned<ZAVDocumentHeader> header;
        header.object = NewHeader("figures.txt");
        ASSERT_NE(header.object, nullptr);
        ASSERT_EQ(ZAVEncryptFile(header.object, input, protectedFile), ZAV_OK);
    }
    fflush(protectedFile);

    Owned<ZAVDocumentHeader> opened;
    ASSERT_EQ(ZAVGetFileInfo(protectedFile, &opened.object, true), ZAV_OK);
    ASSERT_NE(opened.object, nullptr);
    EXPECT_STREQ(opened.object->GetName(), "figures.txt");
    ASSERT_EQ(ZAVUnlockDocument(opened.object, signIn_.object, nullptr), ZAV_OK);
    rewind(protectedFile);
    ASSERT_EQ(ZAVDecryptFile(opened.object, protectedFile, output), ZAV_OK);
    fflush(output);
    EXPECT_EQ(ReadAll(output), content);

    fclose(input);
    fclose(protectedFile);
    fclose(output);
}

TEST_F(EndToEndTest, ExpiredAccessTokenIsRefreshedOnTheWay) {
    const std::vector<uint8_t> protectedBytes = Protect(SampleContent());
    Owned<ZAVDocumentHeader> opened;
    ASSERT_EQ(Recognise(protectedBytes, &opened.object), ZAV_OK);
    const std::string before = signIn_.object->GetAccessToken();
    ASSERT_TRUE(service_.ExpireToken(before));

    ASSERT_EQ(ZAVUnlockDocument(opened.object, signIn_.object, nullptr), ZAV_OK);
    EXPECT_TRUE(opened.object->HasFEK());
    EXPECT_NE(before, signIn_.object->GetAccessToken());
    EXPECT_EQ(provider_.CountOf(Operation::kSaveAuthenticationInfo), 1u);
}

TEST_F(EndToEndTest, DocumentPolicyCanRefuseTheKey) {
    const std::vector<uint8_t> protectedBytes = Protect(SampleContent());
    Owned<ZAVDocumentHeader> opened;
    ASSERT_EQ(Recognise(protectedBytes, &opened.object), ZAV_OK);
    varnorv::rest::DocumentPolicy refuse;
    refuse.grantKey = false;
    ASSERT_EQ(service_.SetDefaultPolicy(kCustomerId, kDomainId, refuse), 0);

    RestCallData rcd = {};
    EXPECT_EQ(ZAVUnlockDocument(opened.object, signIn_.object, &rcd), ZAV_ERR_HTTP_FORBIDDEN);
    EXPECT_EQ(rcd.httpStatus, 403u);
    EXPECT_FALSE(opened.object->HasFEK());
    EXPECT_EQ(provider_.CountOf(Operation::kRemoveDocumentKey), 1u);
    ZAVerror decrypted = ZAV_OK;
    EXPECT_TRUE(Decrypt(opened.object, protectedBytes, &decrypted).empty());
    EXPECT_LE(decrypted, ZAV_ERR_SERVICE_CLIENT);
}

TEST_F(EndToEndTest, ServiceKeepsTheRegistration) {
    Owned<ZAVDocumentHeader> header;
    header.object = NewHeader("minutes.docx");
    ASSERT_NE(header.object, nullptr);
    const std::string longest(4096, 't');
    ASSERT_EQ(header.object->SetRegistrationText1("one"), ZAV_OK);
    ASSERT_EQ(header.object->SetRegistrationText2(longest.c_str()), ZAV_OK);
    ASSERT_EQ(header.object->SetRegistrationText5("five"), ZAV_OK);
    const char* items[] = {"board", "", "finance"};
    header.object->SetRegistrationList(items, 3);

    RestCallData rcd = {};
    EXPECT_EQ(ZAVRegisterDocument(header.object, signIn_.object, &rcd), ZAV_OK);

    const std::vector<varnorv::rest::RegisteredDocument> registered =
        service_.RegisteredDocuments();
    ASSERT_EQ(registered.size(), 1u);
    const varnorv::rest::RegisteredDocument& document = registered[0];
    EXPECT_EQ(document.customerId, kCustomerId);
    EXPECT_EQ(document.domainId, kDomainId);
    EXPECT_EQ(document.documentUuid, service_test::UuidText(header.object));
    EXPECT_EQ(document.documentName, "minutes.docx");
    EXPECT_EQ(document.userName, kUserName);
    EXPECT_EQ(document.texts, (std::vector<std::string>{"one", longest, "", "", "five"}));
    EXPECT_EQ(document.list, (std::vector<std::string>{"board", "finance"}));
    EXPECT_FALSE(document.editRequest);
    EXPECT_EQ(document.headerVersion, 1u);
}

}  // namespace
