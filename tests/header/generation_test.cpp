// Header generation through the exported functions, and the version-1 generate constructor.
#include <gtest/gtest.h>
#include <string.h>
#include <time.h>

#include <string>

#include "frame/auth_info.h"
#include "header/header_v1.h"
#include "support/tenant_fixture.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

namespace {

using tenant::TestHeader;

// GoogleTest builds a new fixture object for each test, so a test may change server without
// affecting the next one.
class Generation : public tenant::WithRecoverySettings {
  protected:
    void SetUp() override {
        // Overriding replaces the base version, so it has to be called by hand, or the recovery
        // settings of the base would not be prepared.
        WithRecoverySettings::SetUp();
        tenant::InitTenant(&server);
    }

    ZAVServerInfoImpl server;
};

// Releases what a generator handed out.
struct Handed {
    ZAVDocumentHeader* header = nullptr;
    // Also runs when a failed ASSERT leaves the test early. A generator that failed leaves the
    // pointer null, and there is nothing to release then.
    ~Handed() {
        if (header != nullptr) {
            header->Release();
        }
    }
    // Reaches the members that the interface does not offer. Call it only after a generator has
    // stored a header.
    ZAVDocumentHeaderImpl* impl() { return ZAVDocumentHeaderImpl::FromInterface(header); }
};

// A marker that is compared but must not be dereferenced. Being neither null nor a real object, it
// tells "out was not written" from "out was set to null".
ZAVDocumentHeader* const kUntouched = reinterpret_cast<ZAVDocumentHeader*>(0x1);

TEST_F(Generation, ArgumentFaultsCreateNothing) {
    ZAVDocumentHeader* out = kUntouched;
    EXPECT_EQ(ZAVGenerateHeader(nullptr, "a", 1, &out), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVGenerateHeader(&server, nullptr, 1, &out), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVGenerateHeader(&server, "a", 1, nullptr), ZAV_ERR_INVALID_ARGUMENT);
    // One check covers the calls above: a refused call must not even store null.
    EXPECT_EQ(out, kUntouched);
}

TEST_F(Generation, ServerInfoDecidesWhetherAHeaderIsMade) {
    struct Case {
        const char* label;
        void (*prepare)(ZAVServerInfoImpl*);
        ZAVerror result;
    };
    // Two similar codes are kept apart. Version 0, which a reset info also has, is
    // ZAV_ERR_UNSUPPORTED_VERSION. A missing template, a missing public key and version 3 give
    // ZAV_ERR_NOT_SUPPORTED.
    const Case cases[] = {
        {"version 0", [](ZAVServerInfoImpl* s) { s->version = 0; }, ZAV_ERR_UNSUPPORTED_VERSION},
        {"reset", [](ZAVServerInfoImpl* s) { s->Reset(); }, ZAV_ERR_UNSUPPORTED_VERSION},
        {"no template", [](ZAVServerInfoImpl* s) { s->SetHtmlTemplate(nullptr); },
         ZAV_ERR_NOT_SUPPORTED},
        {"no public key", [](ZAVServerInfoImpl* s) { s->SetPublicKey(nullptr, nullptr); },
         ZAV_ERR_NOT_SUPPORTED},
        {"version 3", [](ZAVServerInfoImpl* s) { s->version = 3; }, ZAV_ERR_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew for each case, because prepare spoils it.
        ZAVServerInfoImpl tenantInfo;
        tenant::InitTenant(&tenantInfo);
        c.prepare(&tenantInfo);
        ZAVDocumentHeader* out = kUntouched;
        EXPECT_EQ(ZAVGenerateHeader(&tenantInfo, "a.docx", 1, &out), c.result);
        EXPECT_EQ(out, kUntouched);
    }
}

TEST_F(Generation, EmptyNameGivesNoHeader) {
    ZAVDocumentHeader* out = kUntouched;
    EXPECT_EQ(ZAVGenerateHeader(&server, "", 1, &out), ZAV_ERR_UNEXPECTED);
    EXPECT_EQ(out, kUntouched);
}

// Its records could not be read back, so the document could never be opened again.
TEST_F(Generation, NameThatXmlCannotCarryGivesNoHeader) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        ZAVServerInfoImpl tenantInfo;
        tenant::InitTenant(&tenantInfo, version);
        // 0xC4 opens a two-byte UTF-8 sequence, but a full stop follows where a continuation byte
        // has to be. 0x01 is valid UTF-8, yet XML 1.0 does not allow that control character.
        for (const char* name : {"Bericht-\xc4.docx", "a\x01.docx"}) {
            ZAVDocumentHeader* out = kUntouched;
            EXPECT_EQ(ZAVGenerateHeader(&tenantInfo, name, 1, &out), ZAV_ERR_INVALID_ARGUMENT);
            EXPECT_EQ(out, kUntouched);
        }
        Handed handed;
        // The same letter written correctly, as 0xC3 0x84, is accepted. The rule is about broken
        // encoding and not about letters outside ASCII.
        EXPECT_EQ(ZAVGenerateHeader(&tenantInfo, "Bericht-\xc3\x84.docx", 1, &handed.header),
                  ZAV_OK);
    }
}

TEST_F(Generation, PublicKeyThatCannotWrapGivesNoHeader) {
    // The text decodes without trouble and fails only as a key. A public key that is absent gives
    // ZAV_ERR_NOT_SUPPORTED instead.
    server.SetPublicKey("bm90IGEga2V5", nullptr);  // Base64 of "not a key"
    ZAVDocumentHeader* out = kUntouched;
    EXPECT_EQ(ZAVGenerateHeader(&server, "a.docx", 1, &out), ZAV_ERR_UNEXPECTED);
    EXPECT_EQ(out, kUntouched);
}

TEST_F(Generation, VersionOneHeaderIsSignedUnlockedAndGrantedFor120Days) {
    Handed handed;
    // The clock is read before and after the call, and the times in the header must lie between
    // the two readings. A comparison with one reading would fail whenever a second passes in
    // between.
    const int64_t before = time(nullptr);
    ASSERT_EQ(ZAVGenerateHeader(&server, "report.docx", 1234567, &handed.header), ZAV_OK);
    const int64_t after = time(nullptr);
    ZAVDocumentHeader* header = handed.header;
    EXPECT_EQ(header->GetVersion(), 0x00010001u);
    EXPECT_STREQ(header->GetVersionString(), "01.01");
    EXPECT_EQ(header->GetStatus(), ZAV_OK);
    EXPECT_TRUE(header->IsValid());
    EXPECT_TRUE(header->HasFEK());
    EXPECT_TRUE(header->CanEncrypt(nullptr));
    EXPECT_STREQ(header->GetName(), "report.docx");
    EXPECT_EQ(header->GetCreationTime(), 1234567);
    EXPECT_GE(header->GetEncryptionTime(), before);
    EXPECT_LE(header->GetEncryptionTime(), after);
    // 120 days of 86400 seconds are 10368000 seconds, counted from the moment of generation and
    // not from the creation time passed in.
    EXPECT_GE(header->GetExpiryTime(), before + 10368000);
    EXPECT_LE(header->GetExpiryTime(), after + 10368000);
    EXPECT_TRUE(header->HasPermission1());
    EXPECT_TRUE(header->HasPermission3());
    EXPECT_TRUE(header->HasPermission2And5());
    EXPECT_TRUE(header->IsKeyCacheValid());
    EXPECT_EQ(memcmp(handed.impl()->GetFEK(), header->GetFEK(), 32), 0);
    EXPECT_EQ(header->GetKeyTime(), 0u);
    EXPECT_EQ(header->GetTag(), nullptr);
    EXPECT_EQ(header->GetRegistrationText1(), nullptr);
    EXPECT_EQ(header->GetRegistrationListCount(), 0u);
    EXPECT_STREQ(header->GetHtmlTemplate(), server.GetHtmlTemplate());
    // The header answers with a server info object of its own that carries the same customer id,
    // so its address must differ from the caller's.
    EXPECT_NE(header->GetServerInfo(), static_cast<ZAVServerInfo*>(&server));
    EXPECT_STREQ(header->GetServerInfo()->GetCustomerId(), tenant::kCustomerId);

    uint8_t idHash[20];
    uint8_t expected[20];
    // Goes in as the room and comes out as the length of the hash. Both are 20 here, so the second
    // call can use it again.
    uint32_t length = 20;
    ASSERT_EQ(header->GetIdHash(idHash, &length), 20u);
    ASSERT_EQ(server.GetIdHash(expected, &length), 20u);
    EXPECT_EQ(memcmp(idHash, expected, 20), 0);
    EXPECT_EQ(header->GetContentOffset(), 0x28000u);
}

TEST_F(Generation, WithoutRecoverySettingsTheHeaderCarriesTheWarning) {
    v1_formats::UseRecoverySettings(nullptr);
    Handed handed;
    ASSERT_EQ(ZAVGenerateHeader(&server, "report.docx", 1, &handed.header), ZAV_OK);
    // The generator itself returns ZAV_OK and the warning is found only in the header's status. A
    // caller that wants to know about the recovery block has to ask GetStatus().
    EXPECT_EQ(handed.header->GetStatus(), ZAV_WARN_NO_RECOVERY_BLOCK);
    EXPECT_TRUE(handed.header->IsValid());
    EXPECT_EQ(handed.impl()->RecoveryData(), nullptr);
}

TEST_F(Generation, UuidTextIsTakenWhenItIsAUuid) {
    const char* text = "00112233-4455-6677-8899-aabbccddeeff";
    Handed given;
    ASSERT_EQ(ZAVGenerateHeaderWithUUID(&server, "a.docx", 1, text, &given.header), ZAV_OK);
    EXPECT_EQ(given.impl()->UuidText(), text);
    // The first three groups are stored with their bytes reversed and the last two in written
    // order: 00112233 becomes 33 22 11 00, 4455 becomes 55 44, and 8899 stays 88 99.
    const uint8_t bytes[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    EXPECT_EQ(memcmp(given.header->GetUUID(), bytes, 16), 0);

    const uint8_t nil[16] = {};
    Handed fresh1;
    Handed fresh2;
    // Text that is not a UUID is no error. The header gets a fresh one, so a caller that needs its
    // own UUID has to compare afterwards.
    ASSERT_EQ(ZAVGenerateHeaderWithUUID(&server, "a.docx", 1, "not a uuid", &fresh1.header),
              ZAV_OK);
    ASSERT_EQ(ZAVGenerateHeaderWithUUID(&server, "a.docx", 1, "", &fresh2.header), ZAV_OK);
    EXPECT_NE(memcmp(fresh1.header->GetUUID(), nil, 16), 0);
    // Two headers made this way must differ, which a fixed fallback value would not achieve.
    EXPECT_NE(memcmp(fresh1.header->GetUUID(), fresh2.header->GetUUID(), 16), 0);
    EXPECT_NE(fresh1.impl()->UuidText(), text);
}

TEST_F(Generation, OwnerOfAVersionOneHeaderIsAWarning) {
    AuthContext block = {};
    ZAVAuthenticationInfoImpl owner(&server, "user", &block);
    Handed handed;
    // Here the warning is the return value, unlike the recovery warning. The header is handed out
    // all the same and has to be released, so the caller must not treat this result as a failure.
    EXPECT_EQ(ZAVGenerateHeaderWithOwner(&server, "a.docx", 1, &owner, &handed.header),
              ZAV_WARN_OWNER_NOT_SET);
    // An ASSERT, because the next lines go through the pointer.
    ASSERT_NE(handed.header, nullptr);
    EXPECT_TRUE(handed.header->CanEncrypt(nullptr));
    EXPECT_EQ(handed.header->GetOwnerId(), nullptr);

    // A second holder is needed: storing into the first one would overwrite its pointer, and the
    // first header would not be released.
    Handed full;
    EXPECT_EQ(
        ZAVGenerateHeaderWithUUIDAndOwner(&server, "a.docx", 1, nullptr, &owner, &full.header),
        ZAV_WARN_OWNER_NOT_SET);
    EXPECT_NE(full.header, nullptr);
}

TEST(CloneHeader, IsNotSupported) {
    // Lives on the stack, so it must not be given to Release(), which frees the object.
    ZAVDocumentHeaderImpl source;
    ZAVDocumentHeader* out = kUntouched;
    EXPECT_EQ(ZAVCloneHeader(source.AsInterface(), 0, &out), ZAV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(ZAVCloneHeader(source.AsInterface(), 77, &out), ZAV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(out, kUntouched);
    // Null arguments are sorted out before the answer that cloning is not supported.
    EXPECT_EQ(ZAVCloneHeader(nullptr, 0, &out), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVCloneHeader(source.AsInterface(), 0, nullptr), ZAV_ERR_INVALID_ARGUMENT);
}

}  // namespace
