// The version-2 signature: its input is the canonical signed part of the records, and it follows
// every signed field but no unsigned one.
#include "header/signature_v2.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <functional>
#include <string>

#include "header/header_v2_fixture.h"

using namespace varnorv;

namespace {

using v2::TestHeaderV2;

// Tests how version 2 turns the records document into signed text and how the signature follows
// from it. SignedDataInput sorts the children of signedData and writes them without the enclosing
// element; the signature is a MAC of that text under the installed key. Tests that alter a field
// call SerializeRecords to rebuild and sign the records, while tests on edited text go through
// ReadBack and then SetFEK, which answers with the outcome of the check.
class SignatureV2 : public tenant::WithRecoverySettings {};

// Gives null for text that is not well-formed. The result owns the document, and XML_PARSE_NONET
// keeps the parser from fetching anything over the network.
XmlDocPtr Parse(const std::string& text) {
    return XmlDocPtr(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                   XML_PARSE_NONET));
}

TEST_F(SignatureV2, InputIsTheCanonicalSignedPartAndTheMacIsAPlainHmac) {
    auto header = v2::Fixed();
    std::string input;
    ASSERT_EQ(SignedDataInput(header->recordsDoc.get(), &input), ZAV_OK);
    // The expected text comes from the fixture and not from SignedDataInput. A line break added
    // for layout would change the MAC, hence the search for one.
    EXPECT_EQ(input, v2::FixedSignedPart(header->serverInfo.GetKeyId()));
    EXPECT_EQ(input.find('\n'), std::string::npos);
    EXPECT_EQ(header->signature, v2::ExpectedSignature(header->Fek(), input));
}

TEST_F(SignatureV2, InputIgnoresUnsignedDataAndTheRecordAttribute) {
    const std::string signedPart = "<b>2</b><a>1</a>";
    const XmlDocPtr plain =
        Parse("<records><record><signedData>" + signedPart + "</signedData></record></records>");
    const XmlDocPtr decorated =
        Parse("<records><record formatVersion=\"x\"><signature>s</signature><signedData>" +
              signedPart + "</signedData><unsignedData><customData><u>1</u></customData>" +
              "</unsignedData></record></records>");
    std::string plainInput;
    std::string decoratedInput;
    ASSERT_EQ(SignedDataInput(plain.get(), &plainInput), ZAV_OK);
    ASSERT_EQ(SignedDataInput(decorated.get(), &decoratedInput), ZAV_OK);
    // Sorting by name puts a before b. The attribute on record, the signature and the unsigned
    // part sit outside signedData and leave no trace.
    EXPECT_EQ(plainInput, "<a>1</a><b>2</b>");
    EXPECT_EQ(decoratedInput, plainInput);
}

TEST(SignedDataInput, RefusesDocumentsWithoutASignedPart) {
    struct Case {
        const char* text;
        ZAVerror result;
    };
    // The first three each lack one level of records, record and signedData. In the last two the
    // element is there but carries an attribute or has no children, which counts as a failure to
    // build the input and not as a missing field.
    const Case cases[] = {
        {"<other><record><signedData><a/></signedData></record></other>", ZAV_ERR_MISSING_FIELD},
        {"<records><x/></records>", ZAV_ERR_MISSING_FIELD},
        {"<records><record><x/></record></records>", ZAV_ERR_MISSING_FIELD},
        {"<records><record><signedData a=\"1\"><b/></signedData></record></records>",
         ZAV_ERR_XML_BUILD},
        {"<records><record><signedData/></record></records>", ZAV_ERR_XML_BUILD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const XmlDocPtr document = Parse(c.text);
        ASSERT_TRUE(document);
        std::string input = "kept";
        EXPECT_EQ(SignedDataInput(document.get(), &input), c.result);
        EXPECT_EQ(input, "kept");
    }
    std::string input;
    EXPECT_EQ(SignedDataInput(nullptr, &input), ZAV_ERR_NOT_READY);
}

// An outside record whose signed part cannot be sorted (an attribute sorts behind the children)
// is answered with the code alone: nothing reaches the host's standard error.
TEST_F(SignatureV2, SignedPartThatCannotBeSortedFailsWithoutMessages) {
    auto header = v2::Generate();
    // The attribute is added to text that was already signed. Reading it back succeeds, and the
    // trouble surfaces when SetFEK starts the signature check.
    const std::string text =
        v2::Replaced(header->RecordsText(), "<signedData>", "<signedData zz=\"1\">");
    ZAVerror parsed = ZAV_ERR_UNEXPECTED;
    auto copy = v2::ReadBack(text, &parsed);
    ASSERT_EQ(parsed, ZAV_OK);
    ::testing::internal::CaptureStderr();
    // libxml2 reports errors on standard error unless told otherwise, so the capture spans just
    // the call that sorts. The resulting code is not the one for a mismatch, so a caller can tell
    // an unusable record from a wrong key.
    const ZAVerror unlocked = copy->SetFEK(header->GetFEK(), 32, 0);
    const std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(unlocked, ZAV_ERR_PROCESSING_FAILED);
    EXPECT_EQ(messages, "");
}

TEST_F(SignatureV2, KeyAndKindAreCheckedFirst) {
    auto header = v2::Generate();
    std::string out = "kept";
    EXPECT_EQ(header->ComputeSignature(&out, 1), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(header->ComputeSignature(&out, 4), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(out, "kept");
    // A valid kind without a records document is not ready. With the key gone as well, even kind 7
    // gives not ready instead of an invalid argument, so the kind is not what is looked at first.
    header->recordsDoc.reset();
    EXPECT_EQ(header->ComputeSignature(&out, 3), ZAV_ERR_NOT_READY);
    ASSERT_EQ(header->SetFEK(nullptr, 0, 0), ZAV_OK);
    EXPECT_EQ(header->ComputeSignature(&out, 7), ZAV_ERR_NOT_READY);
    EXPECT_EQ(out, "kept");
}

TEST_F(SignatureV2, KindTwoIsAcceptedWhenItMatches) {
    auto header = v2::Generate();
    std::string shortSignature;
    ASSERT_EQ(header->ComputeSignature(&shortSignature, 2), ZAV_OK);
    EXPECT_EQ(shortSignature.size(), 44u);
    header->signature = shortSignature;
    EXPECT_EQ(header->VerifySignature(), ZAV_OK);
    // This drops the closing = and leaves 43 characters, a length that neither kind gives.
    header->signature.pop_back();
    EXPECT_EQ(header->VerifySignature(), ZAV_ERR_INVALID_HEADER);
    EXPECT_FALSE(header->IsValid());
}

TEST_F(SignatureV2, EverySignedFieldChangesTheSignature) {
    struct Case {
        const char* label;
        std::function<void(TestHeaderV2*)> change;
    };
    // The creation time moves by 2^32, which the version-1 text would not notice because it keeps
    // only the low 32 bits; here the whole value counts.
    const Case cases[] = {
        {"name", [](TestHeaderV2* h) { h->name = "other.docx"; }},
        {"creation time", [](TestHeaderV2* h) { h->creationTime += 4294967296; }},
        {"encryption time", [](TestHeaderV2* h) { h->encryptionTime += 1; }},
        {"uuid", [](TestHeaderV2* h) { h->uuid.bytes[15] ^= 1; }},
        {"customer id", [](TestHeaderV2* h) { h->serverInfo.customerId = "customer-8"; }},
        {"domain id", [](TestHeaderV2* h) { h->serverInfo.domainId = "domain-8"; }},
        {"auth url", [](TestHeaderV2* h) { h->serverInfo.authUrl = "auth2.example.com"; }},
        {"key id", [](TestHeaderV2* h) { h->serverInfo.keyId[0] ^= 1; }},
        {"fek algorithm", [](TestHeaderV2* h) { h->fekAlgorithm = "RSA/ECB/PKCS1Padding"; }},
        {"blob", [](TestHeaderV2* h) { h->blob = "QUJD"; }},
        {"nonce", [](TestHeaderV2* h) { h->containerHeader.nonce ^= 1; }},
        {"file encryption", [](TestHeaderV2* h) { h->fileEncryptionAlgorithm = "AES256/CBC/4K"; }},
        {"file encoding", [](TestHeaderV2* h) { h->fileEncodingAlgorithm = "UTF-8/Base64 "; }},
        {"file integrity", [](TestHeaderV2* h) { h->fileIntegrityAlgorithm = "SHA256"; }},
        {"header integrity", [](TestHeaderV2* h) { h->headerIntegrityAlgorithm = "SHA256"; }},
        {"format version", [](TestHeaderV2* h) { h->versionText = "02.00.01"; }},
        {"tag", [](TestHeaderV2* h) { h->tag = "t"; }},
        {"owner", [](TestHeaderV2* h) { h->ownerId = "o"; }},
        {"channel", [](TestHeaderV2* h) { h->encryptionChannel = "c"; }},
        {"signed custom data",
         [](TestHeaderV2* h) {
             h->signedCustomData.push_back({"k", "v"});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto header = v2::Fixed();
        const std::string before = header->signature;
        c.change(header.get());
        // The changes write to the fields directly. SerializeRecords carries them into the records
        // document and signs again, so the signature differs from the old one and yet verifies.
        ASSERT_EQ(header->SerializeRecords(), ZAV_OK);
        EXPECT_NE(header->signature, before);
        EXPECT_EQ(header->VerifySignature(), ZAV_OK);
    }
}

TEST_F(SignatureV2, UnsignedPartsLeaveTheSignature) {
    auto header = v2::Fixed();
    const std::string before = header->signature;
    header->unsignedCustomData.push_back({"k", "v"});
    ASSERT_EQ(header->SerializeRecords(), ZAV_OK);
    // Input and key are the same as before, so the MAC is identical. Clearing the list again must
    // be just as invisible.
    EXPECT_EQ(header->signature, before);
    header->unsignedCustomData.clear();
    ASSERT_EQ(header->SerializeRecords(), ZAV_OK);
    EXPECT_EQ(header->signature, before);
    // Neither the template nor the permissions are part of the records.
    ASSERT_TRUE(header->SetHtmlTemplate("<html><head></head><body>other"));
    header->SetPermissions(0, 1, 0, 1, 0, 1, 99);
    ASSERT_EQ(header->SerializeRecords(), ZAV_OK);
    EXPECT_EQ(header->signature, before);
}

TEST_F(SignatureV2, ReadBackRecordsVerifyOnlyWhileUnchanged) {
    auto header = v2::Generate();
    ASSERT_EQ(header->AddCustomData("u", "1", false), ZAV_OK);
    const std::string text = header->RecordsText();
    const std::string fek = header->Fek();
    auto unlock = [&fek](const std::string& records) {
        ZAVerror parsed = ZAV_ERR_UNEXPECTED;
        auto copy = v2::ReadBack(records, &parsed);
        EXPECT_EQ(parsed, ZAV_OK);
        // The copy is read from text alone, so the key has to be supplied from the first header.
        return copy->SetFEK(reinterpret_cast<const uint8_t*>(fek.data()), 32, 0);
    };
    EXPECT_EQ(unlock(text), ZAV_OK);
    // The edit to u falls in the unsigned part and passes; cutting one letter from the signed name
    // does not.
    EXPECT_EQ(unlock(v2::Replaced(text, "<u>1</u>", "<u>2</u>")), ZAV_OK);
    EXPECT_EQ(unlock(v2::Replaced(text, "<name>report.docx<", "<name>report.doc<")),
              ZAV_ERR_INVALID_HEADER);
    // Signed fields in another order still give the same canonical input.
    const std::string nameElement = "<name>report.docx</name>";
    // The inner call takes the name element out and the outer one puts it back as the first child
    // of signedData; sorting undoes the move.
    EXPECT_EQ(unlock(v2::Replaced(v2::Replaced(text, nameElement, ""), "<signedData>",
                                  "<signedData>" + nameElement)),
              ZAV_OK);
    // Without the key the header stays valid; with the wrong key it does not.
    ZAVerror parsed = ZAV_ERR_UNEXPECTED;
    auto locked = v2::ReadBack(text, &parsed);
    // With the status set by hand, the key is what differs between the two IsValid calls: without
    // one nothing can be checked, and with 1 followed by 31 zero bytes the check fails.
    locked->status = ZAV_OK;
    EXPECT_TRUE(locked->IsValid());
    const uint8_t wrong[32] = {1};
    EXPECT_EQ(locked->SetFEK(wrong, 32, 0), ZAV_ERR_INVALID_HEADER);
    EXPECT_FALSE(locked->IsValid());
}

}  // namespace
