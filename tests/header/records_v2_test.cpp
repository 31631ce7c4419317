// The version-2 records document: its canonical text, the server header printout and the reader.
#include "header/records_v2.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "header/header_v2_fixture.h"
#include "header/hostile_records.h"
#include "support/captured_stderr.h"

using namespace varnorv;

namespace {

using v2::TestHeaderV2;

// Holds no line break at its end, because the two outputs differ there: the records document
// continues on a new line after it, while the server header puts the record directly behind it.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

class RecordsV2 : public tenant::WithRecoverySettings {};

std::string KeyIdOf(TestHeaderV2* header) { return header->serverInfo.GetKeyId(); }

// Builds the expected document around a signed part given by the caller. The signature is copied
// from the header under test, so a comparison with this text proves the layout and the escaping,
// not the signature value. The unsigned part goes behind signedData and inside the record; left
// empty, it adds no element at all.
std::string FixedRecords(TestHeaderV2* header, const std::string& signedPart,
                         const std::string& unsignedPart = "") {
    return std::string(kDeclaration) + "\n<records><record formatVersion=\"02.00.00\"><signature>" +
           header->signature + "</signature><signedData>" + signedPart + "</signedData>" +
           unsignedPart + "</record></records>\n";
}

TEST_F(RecordsV2, FixedHeaderHasExactlyTheCanonicalText) {
    auto header = v2::Fixed();
    const std::string keyId = KeyIdOf(header.get());
    EXPECT_EQ(header->RecordsText(), FixedRecords(header.get(), v2::FixedSignedPart(keyId)));
    // 64 characters are what the 48 bytes of a SHA-384 digest take in Base64, 48 / 3 * 4, with no
    // padding.
    EXPECT_EQ(header->signature.size(), 64u);
}

TEST_F(RecordsV2, OptionalFieldsSortIntoTheirPlaces) {
    auto header = v2::Fixed();
    // Holds two characters that XML reserves, plus a closing bracket, so the expected text below
    // has to carry all three as entities.
    header->tag = "t&<1>";
    header->ownerId = "owner-1";
    header->encryptionChannel = "channel-1";
    // The three fields were assigned directly and not through the setters, so the records have to
    // be serialised again before their text can show them.
    ASSERT_EQ(header->SerializeRecords(), ZAV_OK);
    const std::string signedPart =
        v2::FixedSignedPart(KeyIdOf(header.get()), "t&amp;&lt;1&gt;", "owner-1", "channel-1");
    EXPECT_EQ(header->RecordsText(), FixedRecords(header.get(), signedPart));
}

// Names sort by character code and not by alphabet: B (0x42) comes before a (0x61). The two
// entries named a keep the order in which they were added, 3 and then 4, so the sort has to be
// stable.
TEST_F(RecordsV2, CustomDataSortsByNameAndKeepsTheOrderOfEqualNames) {
    auto header = v2::Fixed();
    ASSERT_EQ(header->AddCustomData("b", "1", true), ZAV_OK);
    ASSERT_EQ(header->AddCustomData("B", "2", true), ZAV_OK);
    ASSERT_EQ(header->AddCustomData("a", "3", true), ZAV_OK);
    ASSERT_EQ(header->AddCustomData("a", "4", true), ZAV_OK);
    ASSERT_EQ(header->AddCustomData("z", "5", false), ZAV_OK);
    ASSERT_EQ(header->AddCustomData("y", nullptr, false), ZAV_OK);
    // The customData element lands just before customerId by the same rule: both names begin with
    // custom, and D (0x44) is lower than e (0x65).
    const std::string signedPart =
        v2::Replaced(v2::FixedSignedPart(KeyIdOf(header.get())), "<customerId>",
                     "<customData><B>2</B><a>3</a><a>4</a><b>1</b></customData><customerId>");
    // Unsigned entries are sorted too, y before z although z was added first, and stand in an
    // element of their own outside signedData. A null value is accepted and gives an empty
    // element.
    EXPECT_EQ(header->RecordsText(),
              FixedRecords(header.get(), signedPart,
                           "<unsignedData><customData><y/><z>5</z></customData></unsignedData>"));
}

// Works on a bare libxml2 document, without a header or recovery settings. The children arrive as
// b, B, x, a and a comment, and leave as x, the comment, B, a, b: nodes that are not elements move
// to the front, and elements follow by character code. The attributes of a are sorted as well, c
// before z.
TEST(Canonicalize, OrdersAttributesAndChildrenByNameAndTextFirst) {
    const std::string text = "<r><b k=\"1\"/><B/>x<a z=\"2\" c=\"3\"/><!--c--></r>";
    XmlDocPtr source(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                   XML_PARSE_NONET));
    ASSERT_TRUE(source);
    XmlDocPtr sorted;
    ASSERT_EQ(CanonicalizeDocument(source.get(), &sorted), ZAV_OK);
    XmlTextPtr dump;
    size_t length = 0;
    ASSERT_EQ(xml::DumpDocument(sorted.get(), &dump, &length), ZAV_OK);
    // The string is built from the reported length, so a length that counted a terminator would
    // fail the comparison. The line breaks after the declaration and after the root element belong
    // to the dump.
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(dump.get()), length),
        std::string(kDeclaration) + "\n<r>x<!--c--><B/><a c=\"3\" z=\"2\"/><b k=\"1\"/></r>\n");
}

// Runs 8 threads with 50 rounds each. Every round parses a source document of its own, so the
// calls have in common only what CanonicalizeDocument itself shares between them.
TEST(Canonicalize, TheSharedStylesheetSortsTheSameInThreadsAtOnce) {
    const std::string text = "<r><b k=\"1\"/><B/>x<a z=\"2\" c=\"3\"/></r>";
    const std::string expected =
        std::string(kDeclaration) + "\n<r>x<B/><a c=\"3\" z=\"2\"/><b k=\"1\"/></r>\n";
    constexpr int kThreads = 8;
    constexpr int kRounds = 50;
    // Sized before the threads start, so the vector never reallocates while they run. Each thread
    // writes only the element with its own index, which is why no lock is needed.
    std::vector<std::string> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing t. The text and the
        // results are captured by reference and outlive the threads, which are joined before the
        // test ends.
        threads.emplace_back([&text, &results, t] {
            for (int round = 0; round < kRounds; ++round) {
                XmlDocPtr source(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr,
                                               nullptr, XML_PARSE_NONET));
                XmlDocPtr sorted;
                XmlTextPtr dump;
                size_t length = 0;
                // The order of the conditions matters: a source that failed to parse is caught
                // before it is used, and a failed sort before its result is dumped. The thread
                // records a word instead of asserting, and that word then fails the comparison in
                // the main thread.
                if (!source || CanonicalizeDocument(source.get(), &sorted) != ZAV_OK ||
                    xml::DumpDocument(sorted.get(), &dump, &length) != ZAV_OK) {
                    results[t] = "failed";
                    return;
                }
                std::string got(reinterpret_cast<const char*>(dump.get()), length);
                // Round 0 has nothing to compare with and only stores its text. Later rounds must
                // repeat it, so a result that varies is reported as changed, even if the last
                // round happened to be right.
                if (round > 0 && got != results[t]) {
                    results[t] = "changed";
                    return;
                }
                results[t] = got;
            }
        });
    }
    // All threads must be joined before the results are read, as nothing else orders their writes
    // before the reads below.
    for (auto& thread : threads) {
        thread.join();
    }
    for (const std::string& result : results) {
        EXPECT_EQ(result, expected);
    }
}

TEST_F(RecordsV2, ServerHeaderIsTheDeclarationAndTheCanonicalRecord) {
    auto header = v2::Fixed();
    uint32_t length = 0;
    // A call without a buffer asks for the size: it fails with the same code as a short buffer and
    // stores the needed length, terminator included.
    ASSERT_EQ(header->PrintServerHeader(nullptr, &length), ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(header->GetServerHeaderSize(), length);
    std::vector<char> buffer(length, 'x');
    // One byte short is the closest failing size. The call must refuse it and put the full length
    // back into the variable, so that a caller can allocate again and retry.
    uint32_t tooShort = length - 1;
    EXPECT_EQ(header->PrintServerHeader(buffer.data(), &tooShort), ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(tooShort, length);
    uint32_t exact = length;
    ASSERT_EQ(header->PrintServerHeader(buffer.data(), &exact), ZAV_OK);
    EXPECT_EQ(exact, length);
    // The buffer was filled with x beforehand, so strlen finds the end in the right place only if
    // the call wrote the terminator itself.
    EXPECT_EQ(strlen(buffer.data()), length - 1u);
    // Differs from the records document in two ways: there is no line break after the declaration,
    // and the record stands without the surrounding records element.
    const std::string expected =
        std::string(kDeclaration) + "<record formatVersion=\"02.00.00\"><signature>" +
        header->signature + "</signature><signedData>" +
        v2::FixedSignedPart(KeyIdOf(header.get())) + "</signedData></record>\n";
    EXPECT_EQ(std::string(buffer.data()), expected);
}

TEST_F(RecordsV2, ServerHeaderNeedsAKeyOrAnEfekAndRecords) {
    TestHeaderV2 empty;
    uint32_t length = 0;
    EXPECT_EQ(empty.PrintServerHeader(nullptr, &length), ZAV_ERR_NO_FEK);
    // The same header without a key now gives another code, which shows that the length pointer is
    // checked before the key.
    EXPECT_EQ(empty.PrintServerHeader(nullptr, nullptr), ZAV_ERR_INVALID_ARGUMENT);
    auto header = v2::Generate();
    // Only the document is dropped while the key stays, so the call gets past the key check and
    // fails on the records.
    header->recordsDoc.reset();
    EXPECT_EQ(header->PrintServerHeader(nullptr, &length), ZAV_ERR_NOT_READY);
}

TEST_F(RecordsV2, RoundTripRestoresEveryField) {
    // The values are picked to be awkward: the name needs escaping, and the creation time is
    // negative.
    auto source = v2::Generate("Q&A <draft>.docx", -42, v2::kUuidText);
    // Does not fit in 32 bits, where the largest unsigned value is 4294967295, so a time cut to
    // that width anywhere on the way would fail the check below.
    source->encryptionTime = 6000000000;
    ASSERT_EQ(source->SetTag("tag-1"), ZAV_OK);
    ASSERT_EQ(source->SetOwnerId("owner-1"), ZAV_OK);
    ASSERT_EQ(source->SetEncryptionChannel("channel-1"), ZAV_OK);
    ASSERT_EQ(source->AddCustomData("zeta", "1", true), ZAV_OK);
    ASSERT_EQ(source->AddCustomData("alpha", "", true), ZAV_OK);
    ASSERT_EQ(source->AddCustomData("u", "v", false), ZAV_OK);
    const std::string text = source->RecordsText();

    ZAVerror result = ZAV_OK;
    auto copy = v2::ReadBack(text, &result);
    ASSERT_EQ(result, ZAV_OK);
    EXPECT_STREQ(copy->GetName(), "Q&A <draft>.docx");
    EXPECT_EQ(copy->GetCreationTime(), -42);
    EXPECT_EQ(copy->GetEncryptionTime(), 6000000000);
    EXPECT_EQ(memcmp(copy->GetUUID(), source->GetUUID(), 16), 0);
    EXPECT_EQ(copy->GetNonce(), source->GetNonce());
    EXPECT_STREQ(copy->GetEncryptedFEK(), source->GetEncryptedFEK());
    EXPECT_EQ(copy->blob, source->blob);
    EXPECT_EQ(copy->signature, source->signature);
    EXPECT_STREQ(copy->GetFEKAlgorithm(), source->GetFEKAlgorithm());
    EXPECT_STREQ(copy->GetTag(), "tag-1");
    EXPECT_STREQ(copy->GetOwnerId(), "owner-1");
    EXPECT_STREQ(copy->GetEncryptionChannel(), "channel-1");
    EXPECT_STREQ(copy->GetVersionString(), "02.00.00");
    EXPECT_EQ(copy->fileEncryptionAlgorithm, "AES256/CBC/512");
    EXPECT_EQ(copy->headerIntegrityAlgorithm, "SHA384");
    ZAVServerInfo* info = copy->GetServerInfo();
    EXPECT_STREQ(info->GetCustomerId(), tenant::kCustomerId);
    EXPECT_STREQ(info->GetDomainId(), tenant::kDomainId);
    EXPECT_STREQ(info->GetAuthUrl(), source->serverInfo.GetAuthUrl());
    EXPECT_STREQ(info->GetKmsUrl(), source->serverInfo.GetAuthUrl());
    EXPECT_STREQ(info->GetKeyId(), source->serverInfo.GetKeyId());
    // The template is not restored from the records, so the getter gives null rather than an empty
    // string.
    EXPECT_EQ(info->GetHtmlTemplate(), nullptr);
    // The reader takes the entries in canonical order.
    ASSERT_EQ(copy->GetCustomDataCount(true), 2u);
    EXPECT_EQ(copy->signedCustomData[0].name, "alpha");
    EXPECT_EQ(copy->signedCustomData[0].value, "");
    EXPECT_EQ(copy->signedCustomData[1].name, "zeta");
    ASSERT_EQ(copy->GetCustomDataCount(false), 1u);
    EXPECT_EQ(copy->unsignedCustomData[0].value, "v");
    // The records carry the key only in encrypted form. Reading them restores that form, and the
    // plain key has to be set separately.
    EXPECT_FALSE(copy->HasFEK());

    // With the document's key the stored signature holds, and the records serialise to the same
    // text again.
    ASSERT_EQ(copy->SetFEK(source->GetFEK(), 32, 7), ZAV_OK);
    copy->status = ZAV_OK;
    EXPECT_TRUE(copy->IsValid());
    ASSERT_EQ(copy->SerializeRecords(), ZAV_OK);
    // Comparing the whole text also covers fields that have no check of their own above.
    EXPECT_EQ(copy->RecordsText(), text);
}

TEST_F(RecordsV2, ReaderAcceptsWhatTheFormatAllows) {
    auto header = v2::Generate();
    const std::string text = header->RecordsText();
    // The complete element serves as the search text, so that the cases can remove it, move it or
    // swap its value.
    const std::string tenantKey = "<tenantKeyId>" + KeyIdOf(header.get()) + "</tenantKeyId>";
    struct Case {
        const char* label;
        std::string text;
    };
    // Each case changes signed content but keeps the old signature and is still accepted, apart
    // from the first, which only wraps the records: reading needs no key and so does not judge the
    // signature. The version case changes attribute and element together, since a pair that
    // differs is refused. A key id of 256 bytes is the longest that passes; the refusal test uses
    // 257.
    const Case cases[] = {
        {"records below another root", v2::Replaced(v2::Replaced(text, "<records>", "<x><records>"),
                                                    "</records>", "</records></x>")},
        {"later format version",
         v2::Replaced(
             v2::Replaced(text, "formatVersion=\"02.00.00\"", "formatVersion=\"02.00.07\""),
             "<formatVersion>02.00.00<", "<formatVersion>02.00.07<")},
        {"4K chunks and SHA256",
         v2::Replaced(v2::Replaced(text, "AES256/CBC/512", "AES256/CBC/4K"), "SHA384", "SHA256")},
        {"unknown elements, fields in another order",
         v2::Replaced(v2::Replaced(text, tenantKey, ""), "<signedData>",
                      "<signedData>" + tenantKey + "<extra>1</extra>")},
        {"256-byte key id",
         v2::Replaced(text, tenantKey, "<tenantKeyId>" + std::string(256, 'k') + "</tenantKeyId>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts as an error, so a read that never stored its result could not pass for a success.
        ZAVerror result = ZAV_ERR_UNEXPECTED;
        auto copy = v2::ReadBack(c.text, &result);
        EXPECT_EQ(result, ZAV_OK);
        EXPECT_NE(copy->recordsDoc, nullptr);
    }
}

TEST_F(RecordsV2, ReaderRefusesMalformedRecords) {
    auto header = v2::Generate();
    const std::string text = header->RecordsText();
    const std::string tenantKey = "<tenantKeyId>" + KeyIdOf(header.get()) + "</tenantKeyId>";
    // Cuts out the whole nonce element: 7 characters for the opening tag, 16 for the value and 8
    // for the closing tag, 31 in all.
    const std::string nonce = text.substr(text.find("<nonce>"), 7 + 16 + 8);
    const std::string signatureElement = "<signature>" + header->signature + "</signature>";
    struct Case {
        const char* label;
        std::string text;
        ZAVerror result;
    };
    // Most cases make one edit to a valid document, so the expected code belongs to that edit. The
    // version 02.01.00 is put into the attribute only and gives not supported rather than invalid
    // header, which shows that the attribute is judged before it is compared with the element. In
    // the last case nothing stands before the semicolon of the blob, which leaves the encrypted
    // key empty.
    const Case cases[] = {
        {"not XML", "<records><record>", ZAV_ERR_XML_PARSE},
        {"no records element", "<other><record/></other>", ZAV_ERR_XML_PARSE},
        {"records without children", "<records/>", ZAV_ERR_NOT_AVAILABLE},
        {"records without a record", "<records><x/></records>", ZAV_ERR_NOT_AVAILABLE},
        {"no format attribute", v2::Replaced(text, " formatVersion=\"02.00.00\"", ""),
         ZAV_ERR_INVALID_HEADER},
        {"unsupported format",
         v2::Replaced(text, "formatVersion=\"02.00.00\"", "formatVersion=\"02.01.00\""),
         ZAV_ERR_NOT_SUPPORTED},
        {"attribute and element differ",
         v2::Replaced(text, "formatVersion=\"02.00.00\"", "formatVersion=\"02.00.07\""),
         ZAV_ERR_INVALID_HEADER},
        {"format element without text",
         v2::Replaced(text, "<formatVersion>02.00.00</formatVersion>", "<formatVersion/>"),
         ZAV_ERR_INVALID_HEADER},
        {"record without children", "<records><record formatVersion=\"02.00.00\"/></records>",
         ZAV_ERR_XML_PARSE},
        {"no signature text", v2::Replaced(text, signatureElement, "<signature/>"),
         ZAV_ERR_XML_PARSE},
        {"no signed data",
         v2::Replaced(v2::Replaced(text, "<signedData>", "<other>"), "</signedData>", "</other>"),
         ZAV_ERR_XML_PARSE},
        {"two names", v2::Replaced(text, "<name>", "<name>x</name><name>"), ZAV_ERR_XML_PARSE},
        {"two owners",
         v2::Replaced(text, "<name>", "<ownerId>a</ownerId><ownerId>b</ownerId><name>"),
         ZAV_ERR_XML_PARSE},
        {"no nonce", v2::Replaced(text, nonce, ""), ZAV_ERR_MISSING_FIELD},
        {"empty nonce", v2::Replaced(text, nonce, "<nonce></nonce>"), ZAV_ERR_MISSING_FIELD},
        {"257-byte key id",
         v2::Replaced(text, tenantKey, "<tenantKeyId>" + std::string(257, 'k') + "</tenantKeyId>"),
         ZAV_ERR_BUFFER_TOO_SMALL},
        {"cipher in lower case", v2::Replaced(text, "AES256/CBC/512", "aes256/cbc/512"),
         ZAV_ERR_NOT_SUPPORTED},
        {"unknown integrity", v2::Replaced(text, "SHA384", "MD5"), ZAV_ERR_NOT_SUPPORTED},
        {"unknown key wrapping", v2::Replaced(text, "OAEPWithSHA1", "OAEPWithSHA256"),
         ZAV_ERR_NOT_SUPPORTED},
        {"blob without eFEK",
         v2::Replaced(text, "<blob>" + header->blob + "</blob>", "<blob>;QUJD</blob>"),
         ZAV_ERR_INVALID_FEK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ZAVerror result = ZAV_OK;
        auto copy = v2::ReadBack(c.text, &result);
        EXPECT_EQ(result, c.result);
        // A refused text must leave no document behind in the header.
        EXPECT_EQ(copy->recordsDoc, nullptr);
    }
    TestHeaderV2 empty;
    EXPECT_EQ(empty.ParseRecords(), ZAV_ERR_XML_PARSE);
}

TEST_F(RecordsV2, BlanksAndCommentsInCustomDataAddNoEntries) {
    auto header = v2::Generate();
    // Places line breaks, a comment and a CDATA section between the two elements. Only elements
    // may become entries, and the empty element b counts as one with an empty value.
    const std::string text = v2::Replaced(
        header->RecordsText(), "<signedData>",
        "<signedData><customData>\n  <!-- a --><a>1</a><![CDATA[x]]>\n  <b/></customData>");
    ZAVerror result = ZAV_ERR_UNEXPECTED;
    auto copy = v2::ReadBack(text, &result);
    ASSERT_EQ(result, ZAV_OK);
    ASSERT_EQ(copy->GetCustomDataCount(true), 2u);
    EXPECT_EQ(copy->signedCustomData[0].name, "a");
    EXPECT_EQ(copy->signedCustomData[0].value, "1");
    EXPECT_EQ(copy->signedCustomData[1].name, "b");
    EXPECT_EQ(copy->signedCustomData[1].value, "");
}

// Entities could grow a field without bound (the reader also runs on every plaintext the encrypt
// functions probe) or fetch a file: records with a document type are refused before any of it.
TEST_F(RecordsV2, ReaderRefusesRecordsWithADocumentType) {
    auto header = v2::Generate();
    // Gives the crafts that refer to a file a real one with recognisable content, so that a
    // fetched entity would show up in the name checked below.
    const std::string path = v1_formats::WriteFile("secret.txt", "SECRET-CONTENT");
    const std::string text = header->RecordsText();
    for (const auto& craft : hostile_records::DocumentTypeCrafts(path)) {
        std::string crafted = text;
        // The first line break ends the declaration, so the prolog lands between the declaration
        // and the root element, where XML allows a document type.
        crafted.insert(crafted.find('\n') + 1, craft.prolog + "\n");
        crafted = v2::Replaced(crafted, "<name>report.docx</name>",
                               "<name>n" + craft.reference + "</name>");
        ZAVerror result = ZAV_ERR_UNEXPECTED;
        auto copy = v2::ReadBack(crafted, &result);
        EXPECT_EQ(result, ZAV_ERR_XML_PARSE) << craft.label;
        EXPECT_EQ(copy->recordsDoc, nullptr) << craft.label;
        // Building a string from the name requires that GetName does not return null, even after a
        // refused read.
        EXPECT_EQ(std::string(copy->GetName()).find("SECRET"), std::string::npos) << craft.label;
    }
}

TEST_F(RecordsV2, ReaderSaysNothingOnStandardErrorAboutAnEncodingItCannotConvert) {
    auto header = v2::Generate();
    const std::string crafted = hostile_records::MisdeclaredEncoding(header->RecordsText());
    // Makes sure the changed encoding really is in the text; otherwise the silence checked below
    // would prove nothing.
    ASSERT_NE(crafted.find("SHIFT_JIS"), std::string::npos);
    // Must exist before the read starts, since libxml2 by default writes its messages to standard
    // error while it parses.
    varnorv_test::CapturedStderr captured;
    ZAVerror result = ZAV_OK;
    auto copy = v2::ReadBack(crafted, &result);
    EXPECT_EQ(captured.Text(), "");
    EXPECT_EQ(result, ZAV_ERR_XML_PARSE);
}

}  // namespace
