// The property that matters most: every document the library protects with success opens again.
// For generated names, tags, custom data, owner ids, channels, templates and tenant texts (the
// hostile cases of tables and random ones), each protection that answers success is followed by
// recognition, unlock from the in-process key service and decryption, which give back the same
// plaintext and fields, for both versions. A refusal at any step is fine; a success that does not
// come back is not.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "keyservice/service_fixture.h"
#include "support/key_service_fixture.h"
#include "support/recording_cache_provider.h"
#include "support/scripted_backend.h"
#include "varnorv/crypt.h"
#include "varnorv/restclient_keyservice.h"
#include "varnorv/varnorv.h"

namespace {

using varnorv::rest::KeyService;

constexpr char kDomainId[] = "fabrikam.test";
constexpr char kServiceUrl[] = "https://keys.fabrikam.test";
constexpr char kUserName[] = "dana@fabrikam.test";
constexpr char kCredential[] = "c0rrect-h0rse-battery";
constexpr char kTemplate[] =
    "<html><head><meta name=\"varnorv-template\" content=\"template-details\" "
    "data-varnorv-version=\"v1.1\" data-varnorv-usage=\"default\"><title>Protected</title>"
    "</head><body><p>This document is protected.</p></body></html>\n";

template <typename Object>
struct Owned {
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        if (object != nullptr) {
            object->Release();
        }
    }
    Object* object = nullptr;
};

struct Entry {
    std::string name;
    std::string value;
};

// What a host asks for when it protects a document; each text empty for none.
struct Protection {
    std::string label;
    std::string name = "report.docx";
    std::string tag;
    std::string ownerId;
    std::string channel;
    std::vector<Entry> signedData;
    std::vector<Entry> unsignedData;
    std::string htmlTemplate;
};

// The fields a header gives back, to compare the protected header with the reopened one.
struct Fields {
    std::string name;
    std::string tag;
    std::string ownerId;
    std::string channel;
    std::vector<std::pair<std::string, std::string>> signedData;
    std::vector<std::pair<std::string, std::string>> unsignedData;
    std::string uuid;

    bool operator==(const Fields& other) const {
        return name == other.name && tag == other.tag && ownerId == other.ownerId &&
               channel == other.channel && signedData == other.signedData &&
               unsignedData == other.unsignedData && uuid == other.uuid;
    }
};

std::string Text(const char* text) { return text != nullptr ? text : ""; }

std::vector<std::pair<std::string, std::string>> CustomDataOf(ZAVDocumentHeader* header,
                                                              bool signedList) {
    std::vector<std::pair<std::string, std::string>> list;
    for (uint32_t i = 0; i < header->GetCustomDataCount(signedList); ++i) {
        char name[128] = {};
        char value[512] = {};
        uint32_t nameLength = sizeof(name);
        uint32_t valueLength = sizeof(value);
        EXPECT_EQ(header->GetCustomData(i, name, &nameLength, value, &valueLength, signedList),
                  ZAV_OK);
        list.emplace_back(std::string(name, nameLength), std::string(value, valueLength));
    }
    // The records order entries by name; the comparison does not depend on the adding order.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return list;
}

Fields FieldsOf(ZAVDocumentHeader* header) {
    Fields fields;
    fields.name = Text(header->GetName());
    fields.tag = Text(header->GetTag());
    fields.ownerId = Text(header->GetOwnerId());
    fields.channel = Text(header->GetEncryptionChannel());
    fields.signedData = CustomDataOf(header, true);
    fields.unsignedData = CustomDataOf(header, false);
    fields.uuid.assign(reinterpret_cast<const char*>(header->GetUUID()), 16);
    return fields;
}

::testing::AssertionResult SameFields(const Fields& expected, const Fields& actual) {
    if (expected == actual) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "name " << ::testing::PrintToString(actual.name)
                                         << " tag " << ::testing::PrintToString(actual.tag)
                                         << " owner " << ::testing::PrintToString(actual.ownerId)
                                         << " channel " << ::testing::PrintToString(actual.channel);
}

// Texts a host may hand over: plain, markup, entities, control bytes, stray and multi-byte
// UTF-8, Shift-JIS.
const char* const kHostileTexts[] = {
    "plain",
    "<object",
    "<object data-varn-type=\"recovery\"></object>",
    "</object><object",
    "a&b\"c'd<e>f",
    "-->",
    "<!--",
    "]]>",
    "\x82\xa0\x82\xa2",
    "\xc0\xaf",
    "\xed\xa0\x80",
    "a\x01z",
    "caf\xc3\xa9 \xf0\x9f\x98\x80",
    "line\r\nfeed\ttab",
    " leading and trailing ",
};

const char* const kHostileTemplates[] = {
    "<html><head><!-- <input form=\"varnorv\" type=\"hidden\" name=\"varn-header\" "
    "value=\"AAAA;AAAA\"> --></head><body><p>x</p></body></html>\n",
    "<html><head></head><body><!-- <input form=\"varnorv\" type=\"hidden\" "
    "name=\"varn-content\" value=\"AAAA\"> --><p>x</p></body></html>\n",
    "<html><head></head><body><!-- open</body></html>\n",
    "<html><head></head><body><script>var a = 1;</body></html>\n",
    "<html><head></head><body><p title=\"open</body></html>\n",
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head><title>F</title></head>\n"
    "<body><div>x</div><form action=\"#\">\n  <p>f</p>\n  </form>\n</body></html>\n",
};

// The table: each hostile text in each field, and each hostile template.
std::vector<Protection> TableCases() {
    std::vector<Protection> cases;
    for (const char* text : kHostileTexts) {
        const std::string t = text;
        Protection name;
        name.label = "name " + ::testing::PrintToString(t);
        name.name = t;
        cases.push_back(name);
        Protection tag;
        tag.label = "tag " + ::testing::PrintToString(t);
        tag.tag = t + std::string(60, 'x');
        cases.push_back(tag);
        Protection owner;
        owner.label = "owner and channel " + ::testing::PrintToString(t);
        owner.ownerId = t;
        owner.channel = t;
        cases.push_back(owner);
        Protection data;
        data.label = "custom data " + ::testing::PrintToString(t);
        data.signedData = {{"k", t}, {t, "v"}};
        data.unsignedData = {{"u", t}};
        cases.push_back(data);
    }
    for (const char* templateText : kHostileTemplates) {
        Protection withTemplate;
        withTemplate.label = "template " + ::testing::PrintToString(std::string(templateText));
        withTemplate.htmlTemplate = templateText;
        withTemplate.tag = "<object" + std::string(50, 'x');
        cases.push_back(withTemplate);
    }
    // Texts near the server header's bound.
    Protection longName;
    longName.label = "long name";
    longName.name = std::string(2200, 'n');
    longName.tag = std::string(512, '&');
    cases.push_back(longName);
    Protection crowded;
    crowded.label = "crowded";
    crowded.name = std::string(1500, 'n');
    crowded.ownerId = std::string(300, '<');
    crowded.channel = std::string(300, '"');
    crowded.signedData = {{"a", std::string(256, '&')}, {"b", std::string(256, 'b')}};
    crowded.unsignedData = {{"c", std::string(256, '>')}};
    cases.push_back(crowded);
    return cases;
}

// The hostile texts above that are well-formed XML text; the others are refused wherever they go.
const char* const kCarriedTexts[] = {
    "<object", "a&b\"c'd<e>f", "-->", "<!--", "]]>", "caf\xc3\xa9 \xf0\x9f\x98\x80", "\r\n\t", " ",
};

// A random text of length up to maxLength: mostly letters and the pieces that XML carries; one
// text in four also takes single bytes of any value but NUL and the pieces it cannot carry.
std::string RandomText(std::mt19937* random, size_t maxLength) {
    std::uniform_int_distribution<size_t> length(0, maxLength);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<size_t> anyPiece(0, sizeof(kHostileTexts) / sizeof(char*) - 1);
    std::uniform_int_distribution<size_t> carriedPiece(0,
                                                       sizeof(kCarriedTexts) / sizeof(char*) - 1);
    const bool anyBytes = kind(*random) < 3;
    const size_t target = length(*random);
    std::string text;
    while (text.size() < target) {
        const int k = kind(*random);
        if (anyBytes && k == 0) {
            text += static_cast<char>(byte(*random));
        } else if (anyBytes && k == 1) {
            text += kHostileTexts[anyPiece(*random)];
        } else if (k <= 2) {
            text += kCarriedTexts[carriedPiece(*random)];
        } else {
            text += static_cast<char>('a' + byte(*random) % 26);
        }
    }
    return text;
}

std::vector<Protection> RandomCases(uint32_t seed, size_t count) {
    std::mt19937 random(seed);
    std::vector<Protection> cases;
    for (size_t i = 0; i < count; ++i) {
        Protection p;
        p.label = "random " + std::to_string(i);
        p.name = RandomText(&random, 300);
        p.tag = RandomText(&random, 520);
        p.ownerId = RandomText(&random, 200);
        p.channel = RandomText(&random, 200);
        p.signedData = {{"s" + RandomText(&random, 8), RandomText(&random, 260)}};
        p.unsignedData = {{"u" + RandomText(&random, 8), RandomText(&random, 260)}};
        if (i % 3 == 0) {
            p.htmlTemplate = "<html><head>" + RandomText(&random, 40) + "</head><body>" +
                             RandomText(&random, 80) + "</body></html>\n";
        }
        cases.push_back(p);
    }
    return cases;
}

class RoundTrip : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(InitZAVLib(&provider_, 0, 0, nullptr, nullptr), ZAV_OK); }
    void TearDown() override { CleanupZAVLib(); }

    // A tenant of the version in the key service, its server info and a signed-in user.
    void AddTenant(uint32_t version) {
        const std::string customerId = "customer-v" + std::to_string(version);
        varnorv::rest::TenantSpec tenant;
        tenant.customerId = customerId;
        tenant.domainId = kDomainId;
        tenant.serviceUrl = kServiceUrl;
        tenant.htmlTemplate = kTemplate;
        tenant.version = version;
        ASSERT_EQ(service_.AddTenant(tenant), 0);
        ASSERT_EQ(service_.AddUser(customerId, kDomainId, kUserName, kCredential), 0);
        const std::string publicKey = service_.TenantPublicKey(customerId, kDomainId);
        const std::string keyId = service_.TenantKeyId(customerId, kDomainId);
        ASSERT_EQ(ZAVCreateServerInfoPtrWithVersionEx(
                      &server_.object, static_cast<uint64_t>(time(nullptr)), customerId.c_str(),
                      kDomainId, kServiceUrl, kTemplate, publicKey.c_str(), keyId.c_str(), version,
                      nullptr, nullptr, nullptr),
                  ZAV_OK);
        RestCallData rcd = {};
        ASSERT_EQ(
            ZAVGetAuthenticationInfo(server_.object, kUserName, kCredential, &signIn_.object, &rcd),
            ZAV_OK);
    }

    // Protects plain as p asks; every step may refuse, but a step that answers success must
    // leave a header whose fields say so. The protected bytes, or empty when refused.
    std::vector<uint8_t> Protect(const Protection& p, const std::vector<uint8_t>& plain,
                                 Fields* expected) {
        Owned<ZAVDocumentHeader> header;
        const ZAVerror generated =
            ZAVGenerateHeader(server_.object, p.name.c_str(), 1600000000, &header.object);
        if (generated != ZAV_OK) {
            EXPECT_EQ(header.object, nullptr);
            return {};
        }
        ZAVDocumentHeader* h = header.object;
        // Each change is refused whole or taken whole.
        auto change = [&](ZAVerror result) {
            const Fields now = FieldsOf(h);
            if (result != ZAV_OK) {
                EXPECT_TRUE(SameFields(*expected, now));
            }
            *expected = now;
            EXPECT_TRUE(h->IsValid());
        };
        *expected = FieldsOf(h);
        if (!p.tag.empty()) {
            change(h->SetTag(p.tag.c_str()));
        }
        if (h->GetVersion() >= 0x00020000u) {
            if (!p.ownerId.empty()) {
                change(h->SetOwnerId(p.ownerId.c_str()));
            }
            if (!p.channel.empty()) {
                change(h->SetEncryptionChannel(p.channel.c_str()));
            }
            for (const Entry& e : p.signedData) {
                change(h->AddCustomData(e.name.c_str(), e.value.c_str(), true));
            }
            for (const Entry& e : p.unsignedData) {
                change(h->AddCustomData(e.name.c_str(), e.value.c_str(), false));
            }
        }
        if (!p.htmlTemplate.empty() && !h->SetHtmlTemplate(p.htmlTemplate.c_str())) {
            return {};
        }
        const uint32_t plainLength = static_cast<uint32_t>(plain.size());
        std::vector<uint8_t> bytes(ZAVGetEncryptBufferSize(h, plainLength));
        uint32_t length = static_cast<uint32_t>(bytes.size());
        if (ZAVEncryptBuffer(h, plain.data(), plainLength, bytes.data(), &length) != ZAV_OK) {
            return {};
        }
        bytes.resize(length);
        return bytes;
    }

    // Recognition, unlock and decryption of a protected document.
    void ExpectReopens(const std::vector<uint8_t>& bytes, const Fields& expected,
                       const std::vector<uint8_t>& plain) {
        Owned<ZAVDocumentHeader> opened;
        ASSERT_EQ(ZAVGetFileInfoFromBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                           &opened.object),
                  ZAV_OK);
        ASSERT_NE(opened.object, nullptr);
        EXPECT_TRUE(SameFields(expected, FieldsOf(opened.object)));
        RestCallData rcd = {};
        ASSERT_EQ(ZAVUnlockDocument(opened.object, signIn_.object, &rcd), ZAV_OK);
        const uint32_t length = static_cast<uint32_t>(bytes.size());
        std::vector<uint8_t> decrypted(ZAVGetDecryptBufferSize(opened.object, length));
        uint32_t decryptedLength = static_cast<uint32_t>(decrypted.size());
        ASSERT_EQ(ZAVDecryptBuffer(opened.object, bytes.data(), length, decrypted.data(),
                                   &decryptedLength),
                  ZAV_OK);
        decrypted.resize(decryptedLength);
        EXPECT_EQ(decrypted, plain);
    }

    void RunAll(uint32_t version, const std::vector<Protection>& cases) {
        AddTenant(version);
        const std::vector<uint8_t> plain(1500, 'p');
        size_t opened = 0;
        for (const Protection& p : cases) {
            SCOPED_TRACE(p.label);
            Fields expected;
            const std::vector<uint8_t> bytes = Protect(p, plain, &expected);
            if (bytes.empty()) {
                continue;
            }
            ExpectReopens(bytes, expected, plain);
            ++opened;
        }
        // The property would hold trivially if everything were refused.
        EXPECT_GT(opened, cases.size() / 2);
    }

    KeyService service_;
    varnorv_test::ScopedBackend installed_{&service_};
    varnorv_test::RecordingCacheProvider provider_;
    Owned<ZAVServerInfo> server_;
    Owned<ZAVAuthenticationInfo> signIn_;
};

TEST_F(RoundTrip, HostileTablesVersion1) { RunAll(1, TableCases()); }

TEST_F(RoundTrip, HostileTablesVersion2) { RunAll(2, TableCases()); }

TEST_F(RoundTrip, RandomTextsVersion1) { RunAll(1, RandomCases(1, 25)); }

TEST_F(RoundTrip, RandomTextsVersion2) { RunAll(2, RandomCases(2, 25)); }

// Tenant texts the records cannot carry are refused where the server info is made; those that
// are accepted come back from the records of a protected document.
TEST_F(RoundTrip, TenantTextsAreRefusedOrComeBack) {
    for (const char* text : kHostileTexts) {
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        for (const uint32_t version : {1u, 2u}) {
            Owned<ZAVServerInfo> server;
            const std::string address = std::string("kms.") + text + ".test";
            if (ZAVCreateServerInfoPtrWithVersionEx(&server.object, 1700000000, text, text,
                                                    address.c_str(), kTemplate,
                                                    v1_formats::TenantPublicKey().c_str(), nullptr,
                                                    version, nullptr, nullptr, nullptr) != ZAV_OK) {
                continue;
            }
            Owned<ZAVDocumentHeader> header;
            if (ZAVGenerateHeader(server.object, "n", 1600000000, &header.object) != ZAV_OK) {
                continue;
            }
            const std::vector<uint8_t> plain(100, 'q');
            std::vector<uint8_t> bytes(ZAVGetEncryptBufferSize(header.object, 100));
            uint32_t length = static_cast<uint32_t>(bytes.size());
            if (ZAVEncryptBuffer(header.object, plain.data(), 100, bytes.data(), &length) !=
                ZAV_OK) {
                continue;
            }
            Owned<ZAVDocumentHeader> opened;
            ASSERT_EQ(ZAVGetFileInfoFromBuffer(bytes.data(), length, &opened.object), ZAV_OK);
            ZAVServerInfo* read = opened.object->GetServerInfo();
            EXPECT_STREQ(read->GetCustomerId(), server.object->GetCustomerId());
            EXPECT_STREQ(read->GetDomainId(), server.object->GetDomainId());
            EXPECT_STREQ(read->GetAuthUrl(), server.object->GetAuthUrl());
        }
    }
}

}  // namespace
