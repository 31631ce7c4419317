// The header signature: its two kinds, the fields it covers, the version-1 time text, and the
// check with the installed key.
#include "header/signature.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "header/header_v1.h"
#include "support/tenant_fixture.h"
#include "varnorv/crypt.h"

using namespace varnorv;

namespace {

using tenant::GenerateHeader;
using tenant::TestHeader;

// Pins the version-1 header signature, first against a MAC computed here through the crypto
// library, then by altering generated headers and watching what VerifySignature answers. The tests
// establish which fields enter the signed text and in which order, which kinds and lengths are
// accepted, and how a missing key ranks against other errors. FormatV1Time is tested without the
// fixture, since it needs no header.
class Signature : public tenant::WithRecoverySettings {};

// The MAC of kind over text under the header's key, computed through the crypto library.
std::string MacOf(TestHeader& header, const std::string& text, uint32_t kind) {
    FEKContext* context = nullptr;
    EXPECT_EQ(InitFEKContext(&context, header.GetFEK(), header.GetFEKLength(), header.GetNonce(),
                             header.GetFEKAlgorithm(), VARNORV_CRYPT_MODE_STREAM),
              0);
    uint8_t mac[48] = {};
    // Kind 2 gives 32 bytes and kind 3 gives 48, the size of the buffer. The length also sets how
    // much is encoded below, where out has one byte more for the closing NUL.
    uint32_t macLength = kind == 2 ? 32 : 48;
    EXPECT_EQ(CalculateHMAC(context, kind, reinterpret_cast<const uint8_t*>(text.data()),
                            static_cast<uint32_t>(text.size()), mac, &macLength, 1),
              0);
    CleanupFEKContext(context);
    std::vector<char> out(static_cast<size_t>(Base64GetEncodeLength(macLength)) + 1);
    Base64Encode(mac, macLength, out.data());
    return std::string(out.data());
}

TEST_F(Signature, CoversTheVersionOneFieldsInOrder) {
    auto header = GenerateHeader("report.docx", 1600000000);
    ASSERT_EQ(header->SetTag("t"), ZAV_OK);
    // The fields are joined without separators. The tag has no term of its own, and the stored
    // signature must match the fields as SetTag left them. The encryption time is narrowed to 32
    // bits, as FormatV1Time does.
    const std::string input = std::string("1.0") + "report.docx" + header->UuidText() +
                              tenant::kCustomerId + tenant::kDomainId + "1600000000" +
                              std::to_string(static_cast<int32_t>(header->encryptionTime)) +
                              header->serverInfo.GetKeyId() + "RSA/ECB/OAEPWithSHA1AndMGF1Padding" +
                              header->blob;
    EXPECT_EQ(header->signature, MacOf(*header, input, 3));
    EXPECT_EQ(header->UuidText().size(), 36u);
}

TEST_F(Signature, KindsGiveTheirLengths) {
    auto header = GenerateHeader();
    std::string out;
    ASSERT_EQ(header->ComputeSignature(&out, 3), ZAV_OK);
    // 48 bytes are 16 groups of three, so 64 characters without padding; 32 bytes are 10 groups
    // with 2 bytes left over, so 44 characters with exactly one = at the end.
    EXPECT_EQ(out.size(), 64u);
    ASSERT_EQ(header->ComputeSignature(&out, 2), ZAV_OK);
    EXPECT_EQ(out.size(), 44u);
    EXPECT_EQ(out.back(), '=');
    EXPECT_NE(out[42], '=');
}

TEST_F(Signature, OtherKindsAreRefusedAndLeaveTheOutputAlone) {
    auto header = GenerateHeader();
    for (int32_t kind : {0, 1, 4}) {
        std::string out = "before";
        EXPECT_EQ(header->ComputeSignature(&out, kind), ZAV_ERR_INVALID_ARGUMENT) << kind;
        EXPECT_EQ(out, "before");
    }
}

TEST_F(Signature, WithoutKeyNothingIsComputedOrChecked) {
    auto header = GenerateHeader();
    ASSERT_EQ(header->SetFEK(nullptr, 0, 0), ZAV_OK);
    std::string out = "before";
    // Kind 1 is an invalid argument while a key is installed, so this answer shows that the key is
    // looked at before the kind.
    EXPECT_EQ(header->ComputeSignature(&out, 1), ZAV_ERR_NOT_READY);
    EXPECT_EQ(header->ComputeSignature(&out, 3), ZAV_ERR_NOT_READY);
    EXPECT_EQ(out, "before");
    EXPECT_EQ(header->VerifySignature(), ZAV_ERR_NO_FEK);
    // A length that no kind produces still answers with the missing key. Being unable to check
    // does not make the header invalid.
    header->signature = std::string(63, 'A');
    EXPECT_EQ(header->VerifySignature(), ZAV_ERR_NO_FEK);
    EXPECT_TRUE(header->IsValid());
}

TEST_F(Signature, StoredSignatureOfAnotherLengthIsInvalid) {
    auto header = GenerateHeader();
    const std::string good = header->signature;
    // These lengths lie next to the valid 64 and 44. The good text has 64 characters and 68 with
    // AAAA, enough to cut 65 from. An empty signature, tried last, is reported as not ready and
    // not as invalid.
    for (size_t length : {63u, 65u, 43u}) {
        header->signature = (good + "AAAA").substr(0, length);
        EXPECT_EQ(header->VerifySignature(), ZAV_ERR_INVALID_HEADER) << length;
        EXPECT_FALSE(header->IsValid()) << length;
    }
    header->signature.clear();
    EXPECT_EQ(header->VerifySignature(), ZAV_ERR_NOT_READY);
}

TEST_F(Signature, ShortKindVerifies) {
    auto header = GenerateHeader();
    std::string shortSignature;
    ASSERT_EQ(header->ComputeSignature(&shortSignature, 2), ZAV_OK);
    header->signature = shortSignature;
    // Nothing but the stored text was replaced, so the check must tell the kind from the signature
    // itself.
    EXPECT_EQ(header->VerifySignature(), ZAV_OK);
    header->name += "x";
    EXPECT_EQ(header->VerifySignature(), ZAV_ERR_INVALID_HEADER);
}

TEST_F(Signature, EverySignedFieldChangesIt) {
    struct Change {
        const char* field;
        std::function<void(TestHeader&)> apply;
    };
    const std::vector<Change> changes = {
        {"name", [](TestHeader& h) { h.name += "x"; }},
        {"creation time", [](TestHeader& h) { h.creationTime += 1; }},
        {"encryption time", [](TestHeader& h) { h.encryptionTime += 1; }},
        {"UUID", [](TestHeader& h) { h.uuid.bytes[15] ^= 1; }},
        {"customer id", [](TestHeader& h) { h.serverInfo.customerId += "x"; }},
        {"domain id", [](TestHeader& h) { h.serverInfo.domainId += "x"; }},
        {"key id", [](TestHeader& h) { h.serverInfo.keyId[0] ^= 1; }},
        {"FEK algorithm", [](TestHeader& h) { h.fekAlgorithm += "x"; }},
        {"blob", [](TestHeader& h) { h.blob += ";dA=="; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.field);
        auto header = GenerateHeader();
        ASSERT_EQ(header->VerifySignature(), ZAV_OK);
        change.apply(*header);
        EXPECT_EQ(header->VerifySignature(), ZAV_ERR_INVALID_HEADER);
        EXPECT_FALSE(header->IsValid());
    }
}

TEST_F(Signature, UnsignedFieldsLeaveItAlone) {
    auto header = GenerateHeader();
    header->SetPermissions(0, 0, 0, 0, 0, 0, 1);
    ASSERT_EQ(header->SetRegistrationText1("text"), ZAV_OK);
    header->SetRegistrationList(nullptr, 0);
    header->keyBlock.keyTime = 12345;
    EXPECT_EQ(header->VerifySignature(), ZAV_OK);
}

TEST(VersionOneTime, IsTheLowWordInSignedDecimal) {
    EXPECT_EQ(FormatV1Time(0), "0");
    EXPECT_EQ(FormatV1Time(1600000000), "1600000000");
    EXPECT_EQ(FormatV1Time(2147483647), "2147483647");
    // From 2^31 on, the top bit of the low word acts as the sign: 2147483648 is 0x80000000 and
    // reads as -2147483648, and 4294967295 is 0xFFFFFFFF and reads as -1. Times 2^32 apart give
    // the same text.
    EXPECT_EQ(FormatV1Time(2147483648LL), "-2147483648");
    EXPECT_EQ(FormatV1Time(4294967295LL), "-1");
    EXPECT_EQ(FormatV1Time(4294967296LL), "0");
    EXPECT_EQ(FormatV1Time(-1), "-1");
    EXPECT_EQ(FormatV1Time(1600000000 + 4294967296LL), "1600000000");
}

TEST_F(Signature, TimesBeyondThirtyTwoBitsSignAsTheirLowWord) {
    auto header = GenerateHeader("report.docx", 2147483648LL);
    std::string signature;
    ASSERT_EQ(header->ComputeSignature(&signature, 3), ZAV_OK);
    EXPECT_EQ(signature, header->signature);
    // Adding 2^32 leaves the low word alone, so both times still sign as before. The 1 added later
    // turns -2147483648 into -2147483647 and breaks the match.
    header->creationTime += 4294967296LL;
    header->encryptionTime += 4294967296LL;
    EXPECT_EQ(header->VerifySignature(), ZAV_OK);
    header->creationTime += 1;
    EXPECT_EQ(header->VerifySignature(), ZAV_ERR_INVALID_HEADER);
}

}  // namespace
