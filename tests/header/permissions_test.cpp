// Permission flags, the tag and the registration attributes.
#include "header/permissions.h"

#include <gtest/gtest.h>
#include <time.h>

#include <string>
#include <vector>

#include "header/header_v1.h"
#include "support/tenant_fixture.h"
#include "support/test_clock.h"
#include "varnorv/crypt.h"

using namespace varnorv;

namespace {

using tenant::GenerateHeader;
using tenant::TestHeader;

// Gives the tag tests their own suite name on top of the recovery settings that generated headers
// use.
class Tag : public tenant::WithRecoverySettings {};

TEST(Permissions, ArgumentsLandInTheirBlockBytes) {
    TestHeader header;
    // Six different values make a mix-up visible. The sixth argument lands in byte 2 and moves
    // arguments three to five up by one, so 13 is found in byte 3. The expiry is stored as given,
    // even a negative one.
    header.SetPermissions(11, 12, 13, 14, 15, 16, -7);
    const uint8_t* flags = header.keyBlock.permissionFlags;
    EXPECT_EQ(flags[0], 11);
    EXPECT_EQ(flags[1], 12);
    EXPECT_EQ(flags[2], 16);
    EXPECT_EQ(flags[3], 13);
    EXPECT_EQ(flags[4], 14);
    EXPECT_EQ(flags[5], 15);
    EXPECT_EQ(header.GetExpiryTime(), -7);
}

TEST(Permissions, GettersReadTheirBytes) {
    struct Case {
        // Holds the arguments in the order of SetPermissions, not in the order of the bytes in the
        // key block.
        uint8_t p[6];
        bool has1, has3, has2Or4, has2And5;
    };
    // The rows separate the combined getters: argument two or four alone satisfies
    // HasPermission2Or4, but argument five counts only together with two. The row with the value 2
    // shows that a flag is set by being non-zero, not by being 1.
    const Case cases[] = {
        {{1, 0, 0, 0, 0, 0}, true, false, false, false},
        {{0, 1, 0, 0, 1, 0}, false, false, true, true},
        {{0, 1, 0, 0, 0, 0}, false, false, true, false},
        {{0, 0, 0, 1, 0, 0}, false, false, true, false},
        {{0, 0, 0, 0, 1, 0}, false, false, false, false},
        {{0, 0, 2, 0, 0, 0}, false, true, false, false},
        {{0, 0, 0, 0, 0, 1}, false, false, false, false},
    };
    for (const Case& c : cases) {
        TestHeader header;
        // The expiry is a minute ahead, so IsKeyCacheValid() depends on the sixth flag alone.
        header.SetPermissions(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], time(nullptr) + 60);
        // Widened to int so that the trace prints numbers; uint8_t values would be printed as
        // characters.
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(c.p, c.p + 6)));
        EXPECT_EQ(header.HasPermission1(), c.has1);
        EXPECT_EQ(header.HasPermission3(), c.has3);
        EXPECT_EQ(header.HasPermission2Or4(), c.has2Or4);
        EXPECT_EQ(header.HasPermission2And5(), c.has2And5);
        EXPECT_EQ(header.IsKeyCacheValid(), c.p[5] != 0);
    }
}

TEST(Permissions, KeyCacheNeedsPermissionSixAndAnExpiryAhead) {
    TestHeader header;
    const int64_t now = time(nullptr);
    header.SetPermissions(0, 0, 0, 0, 0, 1, now + 60);
    EXPECT_TRUE(header.IsKeyCacheValid());
    // An expiry equal to the present second has already passed. If the clock moves on before the
    // check, the answer stays the same.
    header.SetPermissions(0, 0, 0, 0, 0, 1, now);
    EXPECT_FALSE(header.IsKeyCacheValid());
    header.SetPermissions(0, 0, 0, 0, 0, 1, now - 60);
    EXPECT_FALSE(header.IsKeyCacheValid());
    // The other five flags and a future expiry do not make up for the missing sixth one.
    header.SetPermissions(1, 1, 1, 1, 1, 0, now + 60);
    EXPECT_FALSE(header.IsKeyCacheValid());
}

TEST(Permissions, KeyCacheExpiryReadsThePlatformClock) {
    varnorv_test::TestClock clock(1700000000);
    // Declared after the clock it points to, so it is destroyed first and the clock outlives its
    // installation.
    varnorv_test::ScopedClock installed(&clock);
    TestHeader header;
    header.SetPermissions(0, 0, 0, 0, 0, 1, 1700000060);
    EXPECT_TRUE(header.IsKeyCacheValid());
    // Brings the clock to 1700000060, exactly the expiry, which is the first second at which the
    // cache is no longer valid.
    clock.Advance(60);
    EXPECT_FALSE(header.IsKeyCacheValid());
}

TEST_F(Tag, NeedsTheDocumentKey) {
    auto header = GenerateHeader();
    // Takes the document key away from a generated header. Clearing the tag is refused as well,
    // because that also changes the blob and so calls for a new signature.
    ASSERT_EQ(header->SetFEK(nullptr, 0, 0), ZAV_OK);
    EXPECT_EQ(header->SetTag("tag"), ZAV_ERR_EDIT_NOT_PERMITTED);
    EXPECT_EQ(header->SetTag(""), ZAV_ERR_EDIT_NOT_PERMITTED);
    EXPECT_EQ(header->SetTag(nullptr), ZAV_ERR_EDIT_NOT_PERMITTED);
    EXPECT_EQ(header->GetTag(), nullptr);
}

TEST_F(Tag, LongestTagIs512Characters) {
    auto header = GenerateHeader();
    const std::string longest(512, 'q');
    EXPECT_EQ(header->SetTag(longest.c_str()), ZAV_OK);
    EXPECT_EQ(header->GetTag(), longest);
    // Taken after the longest tag was accepted, so that the refused one can be shown to leave tag,
    // signature and records text as they were.
    const std::string signature = header->signature;
    const std::string records = header->RecordsText();
    const std::string tooLong(513, 'r');
    EXPECT_EQ(header->SetTag(tooLong.c_str()), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(header->GetTag(), longest);
    EXPECT_EQ(header->signature, signature);
    EXPECT_EQ(header->RecordsText(), records);
}

TEST_F(Tag, TagThatXmlCannotCarryIsRefused) {
    auto header = GenerateHeader();
    ASSERT_EQ(header->SetTag("tag-1"), ZAV_OK);
    const std::string records = header->RecordsText();
    // The first text is not UTF-8, the second holds a control character that XML 1.0 does not
    // allow, and the third is an overlong encoding of NUL.
    for (const char* text : {"\xff", "a\x1b", "\xc0\x80"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(header->SetTag(text), ZAV_ERR_INVALID_ARGUMENT);
    }
    EXPECT_STREQ(header->GetTag(), "tag-1");
    EXPECT_EQ(header->RecordsText(), records);
}

TEST_F(Tag, SettingResignsAndSerialises) {
    auto header = GenerateHeader();
    const std::string efek = header->GetEncryptedFEK();
    const std::string oldSignature = header->signature;

    ASSERT_EQ(header->SetTag("confidential"), ZAV_OK);
    EXPECT_STREQ(header->GetTag(), "confidential");
    // The extra element and the zero-filled vector make sure that the text ends in a NUL, which
    // the comparisons with base64.data() need.
    std::vector<char> base64(static_cast<size_t>(Base64GetEncodeLength(12)) + 1);
    Base64Encode(reinterpret_cast<const uint8_t*>("confidential"), 12, base64.data());
    EXPECT_EQ(header->tagBase64, base64.data());
    // The blob joins the encrypted key and the Base64 tag with a semicolon. The signature covers
    // the blob, so a new tag makes the old signature wrong and the header has to be signed again.
    EXPECT_EQ(header->blob, efek + ";" + base64.data());
    EXPECT_NE(header->signature, oldSignature);
    EXPECT_EQ(header->VerifySignature(), ZAV_OK);
    EXPECT_TRUE(header->IsValid());
    const std::string records = header->RecordsText();
    // The ict element carries the tag in plain text; its Base64 form is found in the blob.
    EXPECT_NE(records.find("<ict>confidential</ict>"), std::string::npos);
    EXPECT_NE(records.find(header->signature), std::string::npos);
}

TEST_F(Tag, ClearingLeavesTheEncryptedKeyAloneInTheBlob) {
    auto header = GenerateHeader();
    const std::string efek = header->GetEncryptedFEK();
    const std::string untagged = header->signature;
    ASSERT_EQ(header->SetTag("confidential"), ZAV_OK);
    ASSERT_EQ(header->SetTag(nullptr), ZAV_OK);
    EXPECT_EQ(header->GetTag(), nullptr);
    EXPECT_TRUE(header->tagBase64.empty());
    EXPECT_EQ(header->blob, efek);
    // The signature depends on the signed fields alone, so taking the tag away gives back the very
    // signature from before. Had SetTag altered another signed field, the two would differ.
    EXPECT_EQ(header->signature, untagged);
    EXPECT_EQ(header->RecordsText().find("<ict>"), std::string::npos);
    EXPECT_TRUE(header->IsValid());
}

// A header whose signing fails, as it would when the crypto library cannot compute the MAC.
class UnsignableHeader : public TestHeader {
  public:
    using TestHeader::TestHeader;
    // While the base class is being constructed, a virtual call does not reach this override. The
    // failure therefore takes effect only once the header is complete, in this suite when SetTag
    // signs.
    ZAVerror ComputeSignature(std::string*, int32_t) override { return ZAV_ERR_HMAC; }
};

TEST_F(Tag, FailedSignatureRestoresTheTagAndTheBlob) {
    ZAVServerInfoImpl server;
    tenant::InitTenant(&server);
    UnsignableHeader header(&server, "report.docx", 1, nullptr);
    ASSERT_TRUE(header.HasFEK());
    // SetTag has to change the blob before it can sign it. These copies show that a failed signing
    // puts everything back, including the serialised records.
    const std::string blob = header.blob;
    const std::string signature = header.signature;
    const std::string records = header.RecordsText();
    EXPECT_EQ(header.SetTag("label"), ZAV_ERR_HMAC);
    EXPECT_EQ(header.GetTag(), nullptr);
    EXPECT_TRUE(header.tagBase64.empty());
    EXPECT_EQ(header.blob, blob);
    EXPECT_EQ(header.signature, signature);
    EXPECT_EQ(header.RecordsText(), records);
}

TEST(RegistrationAttributes, TextsKeepTheirLimits) {
    // Member function pointers let one loop test five setter and getter pairs that differ in
    // nothing but their limit, which is 80 for the fifth text and 4096 for the others.
    struct Text {
        ZAVerror (ZAVDocumentHeaderImpl::*set)(const char*);
        const char* (ZAVDocumentHeaderImpl::*get)();
        size_t limit;
    };
    const Text texts[] = {
        {&ZAVDocumentHeaderImpl::SetRegistrationText1, &ZAVDocumentHeaderImpl::GetRegistrationText1,
         4096},
        {&ZAVDocumentHeaderImpl::SetRegistrationText2, &ZAVDocumentHeaderImpl::GetRegistrationText2,
         4096},
        {&ZAVDocumentHeaderImpl::SetRegistrationText3, &ZAVDocumentHeaderImpl::GetRegistrationText3,
         4096},
        {&ZAVDocumentHeaderImpl::SetRegistrationText4, &ZAVDocumentHeaderImpl::GetRegistrationText4,
         4096},
        {&ZAVDocumentHeaderImpl::SetRegistrationText5, &ZAVDocumentHeaderImpl::GetRegistrationText5,
         80},
    };
    int number = 0;
    for (const Text& text : texts) {
        SCOPED_TRACE(++number);
        // A new header for each text, so the null before the first call shows that an unset text
        // reads as null and not as empty.
        TestHeader header;
        EXPECT_EQ((header.*text.get)(), nullptr);
        // A text of exactly the limit is taken. One character more is refused, and the text stored
        // before stays.
        const std::string longest(text.limit, 'a');
        EXPECT_EQ((header.*text.set)(longest.c_str()), ZAV_OK);
        EXPECT_EQ((header.*text.get)(), longest);
        const std::string tooLong(text.limit + 1, 'b');
        EXPECT_EQ((header.*text.set)(tooLong.c_str()), ZAV_ERR_INVALID_ARGUMENT);
        EXPECT_EQ((header.*text.get)(), longest);
        EXPECT_EQ((header.*text.set)(""), ZAV_OK);
        EXPECT_EQ((header.*text.get)(), nullptr);
        // The empty text has just cleared the value, so it is set again to give the null pointer
        // something to clear.
        EXPECT_EQ((header.*text.set)("x"), ZAV_OK);
        EXPECT_EQ((header.*text.set)(nullptr), ZAV_OK);
        EXPECT_EQ((header.*text.get)(), nullptr);
    }
}

TEST(RegistrationAttributes, ListSkipsNullEntriesButKeepsEmptyOnes) {
    TestHeader header;
    const char* items[] = {"a", nullptr, ""};
    header.SetRegistrationList(items, 3);
    // Three entries shrink to two: the null is dropped and the empty text moves from index 2 to
    // index 1. An index behind the end gives null.
    EXPECT_EQ(header.GetRegistrationListCount(), 2u);
    EXPECT_STREQ(header.GetRegistrationListItem(0), "a");
    EXPECT_STREQ(header.GetRegistrationListItem(1), "");
    EXPECT_EQ(header.GetRegistrationListItem(2), nullptr);

    // A null array clears the list even though the count says 3, so the count is not used to read
    // from it.
    header.SetRegistrationList(nullptr, 3);
    EXPECT_EQ(header.GetRegistrationListCount(), 0u);
    // A new list replaces the old one instead of being added to it, and a count of 0 empties it
    // although the array is not null.
    header.SetRegistrationList(items, 1);
    EXPECT_EQ(header.GetRegistrationListCount(), 1u);
    header.SetRegistrationList(items, 0);
    EXPECT_EQ(header.GetRegistrationListCount(), 0u);
}

}  // namespace
