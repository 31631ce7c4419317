/*
 * Checks both directions of the version-1 records XML: the texts that a header writes, and the
 * fields that ParseRecords takes back from them. The writer tests start from FixedHeader, whose
 * values are constant, so whole texts can be compared byte for byte; the reader tests put their
 * input together from Record and Records and alter one piece at a time. Tests that need real
 * wrapping or signing use a generated header, which holds a document key. The last tests join both
 * sides by reading what was written.
 */
#include "header/records_v1.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <time.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/text_edit.h"
#include "support/v1_formats_fixture.h"

using namespace varnorv;

namespace {

using v1_formats::ParseXml;
using v1_formats::TestHeader;
using varnorv_test::Replaced;

constexpr char kUuidText[] = "00112233-4455-6677-8899-aabbccddeeff";
// Stands in the place of a signature and is not computed from the fields, so headers that carry it
// are compared as text and not verified.
constexpr char kSignature[] = "SIGNATURESIGNATURESIGNATURESIGNATURESIGNATURESIGNATURESIGNATURE=";
constexpr char kAlgorithm[] = "RSA/ECB/OAEPWithSHA1AndMGF1Padding";

// A header with every value fixed, so that its XML texts are known byte for byte. It has a
// signature and an eFEK, so nothing is wrapped or signed on the way.
std::unique_ptr<TestHeader> FixedHeader() {
    auto header = std::make_unique<TestHeader>();
    // The address goes in with a scheme and a closing slash. The expected texts show it as
    // auth.example.com, so both are taken off on the way.
    header->serverInfo.Init("customer-1", "domain-1", "https://auth.example.com/",
                            "kms.example.com", nullptr, nullptr, "key-id-1", 0, 1, nullptr, nullptr,
                            nullptr);
    // The first three groups of the UUID are stored with their bytes reversed: 33 22 11 00 is
    // printed as 00112233, and 55 44 as 4455. The last eight bytes are printed in the order they
    // are stored.
    const uint8_t uuid[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                              0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    memcpy(header->uuid.bytes, uuid, sizeof(uuid));
    header->name = "Report & <Plan>.docx";
    header->creationTime = 2147483648LL;  // enters as its low 32 bits, signed
    header->encryptionTime = 1700000000;
    header->fekAlgorithm = kAlgorithm;
    header->encryptedFek.AssignText("RUZFSw==", 8);
    header->tag = "t1";
    header->tagBase64 = "dDE=";
    // The fields are set directly, so nothing joins them: the blob must repeat the encrypted key
    // and the Base64 of the tag, separated by a semicolon.
    header->blob = "RUZFSw==;dDE=";
    header->signature = kSignature;
    return header;
}

std::string Dump(xmlDoc* document) {
    xmlChar* text = nullptr;
    int length = 0;
    // libxml2 allocates the text, which has to be given back with xmlFree after the copy. The dump
    // adds no indentation, but it puts a newline behind the declaration and one at the end, and
    // the expected texts contain both.
    xmlDocDumpMemoryEnc(document, &text, &length, "UTF-8");
    std::string result(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    xmlFree(text);
    return result;
}

std::string BuildRecordsText(TestHeader& header, ZAVerror* result) {
    xmlDoc* document = nullptr;
    *result = header.BuildRecordsDocument(&document);
    // Takes over the document so that it is freed on return. A refusal leaves the pointer null,
    // and the caller gets an empty text together with the error in result.
    XmlDocPtr owned(document);
    return owned ? Dump(owned.get()) : std::string();
}

// The order of the elements counts, because the comparison is exact. The name shows the escaping
// of & and < and >, and the creation time 2147483648 appears as a negative number.
const char kFixedRecords[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<records><alt>\n\n    Notice: This file is protected by Varnholt(TM) Orvessa (ORV), and only "
    "authorized users may access it. To view this file, download it to your device and follow "
    "the instructions.\n\n</alt><ver>2.0</ver><record><type>server</type><provider>ZAV</provider>"
    "<identifier>ZAVv1</identifier><customerID>customer-1</customerID>"
    "<domainID>domain-1</domainID><authURL>auth.example.com</authURL>"
    "<kmsURL>kms.example.com</kmsURL>"
    "<documentUUID>00112233-4455-6677-8899-aabbccddeeff</documentUUID>"
    "<name>Report &amp; &lt;Plan&gt;.docx</name><creationTime>-2147483648</creationTime>"
    "<encryptionTime>1700000000</encryptionTime><tenantKeyID>key-id-1</tenantKeyID>"
    "<FEKAlgorithm>RSA/ECB/OAEPWithSHA1AndMGF1Padding</FEKAlgorithm>"
    "<blob>RUZFSw==;dDE=</blob>"
    "<data>SIGNATURESIGNATURESIGNATURESIGNATURESIGNATURESIGNATURESIGNATURE=</data>"
    "<ict>t1</ict></record></records>\n";

// The same values under other element names. There is no element for the tag, which travels inside
// eFEK as part of the blob, and the signature stands outside serverHeader.
const char kFixedServerHeader[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<wztdoc><serverHeader><version>1.0</version><customerId>customer-1</customerId>"
    "<domainId>domain-1</domainId>"
    "<documentUuid>00112233-4455-6677-8899-aabbccddeeff</documentUuid>"
    "<name>Report &amp; &lt;Plan&gt;.docx</name><creationTime>-2147483648</creationTime>"
    "<encryptionTime>1700000000</encryptionTime><keyId>key-id-1</keyId>"
    "<FEKAlgorithm>RSA/ECB/OAEPWithSHA1AndMGF1Padding</FEKAlgorithm>"
    "<eFEK>RUZFSw==;dDE=</eFEK></serverHeader>"
    "<HMAC>SIGNATURESIGNATURESIGNATURESIGNATURESIGNATURESIGNATURESIGNATURE=</HMAC></wztdoc>\n";

TEST(RecordsXmlV1, FixedHeaderGivesTheExactRecordsText) {
    auto header = FixedHeader();
    // Starts with an error, so a builder that reported nothing could not pass for a success.
    ZAVerror result = ZAV_ERR_UNEXPECTED;
    EXPECT_EQ(BuildRecordsText(*header, &result), kFixedRecords);
    EXPECT_EQ(result, ZAV_OK);
}

TEST(RecordsXmlV1, NoTagWritesNoIct) {
    auto header = FixedHeader();
    header->tag.clear();
    header->tagBase64.clear();
    header->blob = "RUZFSw==";
    ZAVerror result = ZAV_ERR_UNEXPECTED;
    const std::string text = BuildRecordsText(*header, &result);
    EXPECT_EQ(result, ZAV_OK);
    EXPECT_EQ(text.find("<ict>"), std::string::npos);
    // With no tag the signature is the last element of the record, so the closing tag must follow
    // it directly.
    EXPECT_NE(text.find("<data>" + std::string(kSignature) + "</data></record>"),
              std::string::npos);
}

TEST(RecordsXmlV1, MissingValuesAreRefused) {
    const struct {
        const char* what;
        void (*clear)(TestHeader&);
    } cases[] = {
        {"name", [](TestHeader& h) { h.name.clear(); }},
        {"key id", [](TestHeader& h) { h.serverInfo.keyId[0] = '\0'; }},
        {"algorithm", [](TestHeader& h) { h.fekAlgorithm.clear(); }},
        {"blob", [](TestHeader& h) { h.blob.clear(); }},
        {"service address", [](TestHeader& h) { h.serverInfo.kmsUrl.clear(); }},
    };
    for (const auto& c : cases) {
        auto header = FixedHeader();
        c.clear(*header);
        // An address that is neither null nor a document and is not dereferenced. Starting from
        // null would not show whether a refused call had written null to the output.
        xmlDoc* document = reinterpret_cast<xmlDoc*>(header.get());  // must stay untouched
        EXPECT_EQ(header->BuildRecordsDocument(&document), ZAV_ERR_MISSING_FIELD) << c.what;
        EXPECT_EQ(document, reinterpret_cast<xmlDoc*>(header.get())) << c.what;
    }
}

TEST(RecordsXmlV1, NeitherKeyNorSignatureIsNotReady) {
    auto header = FixedHeader();
    // Without a signature the builder would have to compute one, which takes the document key, and
    // the fixed header has none.
    header->signature.clear();
    xmlDoc* document = nullptr;
    EXPECT_EQ(header->BuildRecordsDocument(&document), ZAV_ERR_NOT_READY);
    EXPECT_EQ(header->BuildRecordsDocument(nullptr), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(document, nullptr);
}

TEST(V1Time, WrittenAsLow32BitsSignedAndReadBack) {
    // The text is the low half of the time read as a signed number: 4294967301 is written as 5.
    // Reading turns a negative number into one of 0 to 4294967295, so 2147483648 survives the
    // round trip, while -1 comes back as 4294967295 and higher bits are lost.
    const struct {
        int64_t time;
        const char* text;
        int64_t readBack;
    } cases[] = {
        {0, "0", 0},
        {1700000000, "1700000000", 1700000000},
        {2147483647, "2147483647", 2147483647},
        {2147483648LL, "-2147483648", 2147483648LL},
        {4294967295LL, "-1", 4294967295LL},
        {4294967296LL + 5, "5", 5},
        {-1, "-1", 4294967295LL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatV1Time(c.time), c.text) << c.time;
        // The value 42 is not in the table, so a read that reported success without storing a
        // result would show.
        int64_t read = 42;
        ASSERT_TRUE(ParseV1Time(c.text, &read)) << c.text;
        EXPECT_EQ(read, c.readBack) << c.text;
    }
}

TEST(V1Time, TextThatIsNoNumberOrTooWideLeavesTheTime) {
    // The numbers lie just outside 32 bits: 4294967296 is one above the largest unsigned value and
    // -2147483649 is one below the smallest signed one. The last overflows even 64 bits.
    for (const char* text : {"", "abc", "-", "4294967296", "-2147483649", "99999999999999999999"}) {
        int64_t time = 7;
        EXPECT_FALSE(ParseV1Time(text, &time)) << text;
        EXPECT_EQ(time, 7) << text;
    }
    int64_t time = 0;
    // Leading blanks are skipped and do not make the text invalid.
    EXPECT_TRUE(ParseV1Time("  123", &time));
    EXPECT_EQ(time, 123);
}

TEST(ServerHeaderXml, FixedHeaderGivesTheExactText) {
    auto header = FixedHeader();
    const uint32_t size = header->GetServerHeaderSize();
    ASSERT_EQ(size, strlen(kFixedServerHeader));
    // Filled with x, so the NUL that ends the text must come from the call itself. The buffer is
    // one byte longer than the text to leave room for it.
    std::vector<char> buffer(size + 1, 'x');
    uint32_t length = size + 1;
    ASSERT_EQ(header->PrintServerHeader(buffer.data(), &length), ZAV_OK);
    // The length is the capacity going in and the number of characters coming out, without the
    // NUL.
    EXPECT_EQ(length, size);
    EXPECT_EQ(std::string(buffer.data()), kFixedServerHeader);  // the zero fill ends the text
}

TEST(ServerHeaderXml, SizeQueryAndExactCapacity) {
    auto header = FixedHeader();
    const uint32_t size = static_cast<uint32_t>(strlen(kFixedServerHeader));
    uint32_t length = 0;
    // A null buffer with capacity 0 asks for the size. The call returns an error even so, and the
    // caller reads the needed length from the second argument.
    EXPECT_EQ(header->PrintServerHeader(nullptr, &length), ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, size);

    std::vector<char> buffer(size + 4, 'x');
    // A capacity of exactly the text's length is enough. No NUL fits then, so the caller has to
    // rely on the length and must not treat the buffer as a C string.
    length = size;
    ASSERT_EQ(header->PrintServerHeader(buffer.data(), &length), ZAV_OK);
    EXPECT_EQ(std::string(buffer.data(), size), kFixedServerHeader);
    EXPECT_EQ(buffer[size], 'x');  // no terminator beyond the given capacity

    // One byte short, after a successful call that filled the same buffer. The call clears size -
    // 1 bytes, index 0 to size - 2, and the last character of the earlier text survives at index
    // size - 1 because it lies outside the given capacity.
    length = size - 1;
    EXPECT_EQ(header->PrintServerHeader(buffer.data(), &length), ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, size);
    EXPECT_EQ(buffer[0], '\0');  // the capacity was zeroed first
    EXPECT_EQ(buffer[size - 2], '\0');
    EXPECT_EQ(buffer[size - 1], kFixedServerHeader[size - 1]);
}

TEST(ServerHeaderXml, WithoutEfekAndKeyThereIsNothingToSend) {
    auto header = FixedHeader();
    // Without the encrypted key it would have to be made again from the document key, which this
    // header lacks. GetServerHeaderSize has no way to return the error, so it answers 0.
    header->encryptedFek.Reset();
    uint32_t length = 0;
    EXPECT_EQ(header->PrintServerHeader(nullptr, &length), ZAV_ERR_NO_FEK);
    EXPECT_EQ(header->GetServerHeaderSize(), 0u);
}

TEST(ServerHeaderXml, EmptyNameIsRefused) {
    auto header = FixedHeader();
    // The size query goes through the same checks as a real call, so a missing field is reported
    // before a buffer is needed.
    header->name.clear();
    uint32_t length = 0;
    EXPECT_EQ(header->PrintServerHeader(nullptr, &length), ZAV_ERR_MISSING_FIELD);
}

TEST(ServerHeaderXml, MissingEncryptionTimeIsFilledInBeforeItIsSigned) {
    std::unique_ptr<TestHeader> header(v1_formats::NewGeneratedHeader("doc.txt"));
    ASSERT_TRUE(header->HasFEK());
    header->encryptionTime = 0;
    // Without a signature the header may still change its signed fields, so the missing time can
    // be filled in.
    header->signature.clear();
    const int64_t before = static_cast<int64_t>(time(nullptr));
    EXPECT_GT(header->GetServerHeaderSize(), 0u);
    EXPECT_GE(header->encryptionTime, before);
    // Holds only if the time was filled in before the signature was computed; the other way round,
    // the signature would cover a time of 0.
    EXPECT_EQ(header->VerifySignature(), ZAV_OK);
}

TEST(ServerHeaderXml, MissingEfekIsWrappedAgainAndSignedAfresh) {
    std::unique_ptr<TestHeader> header(v1_formats::NewGeneratedHeader("doc.txt"));
    const std::string oldSignature = header->signature;
    // The generated header still holds its document key, so the encrypted form can be made again.
    // The blob then has to be built anew from it and, since the blob is signed, the signature too.
    header->ClearEncryptedFEK();
    std::vector<char> buffer(8192);
    uint32_t length = static_cast<uint32_t>(buffer.size());
    ASSERT_EQ(header->PrintServerHeader(buffer.data(), &length), ZAV_OK);
    ASSERT_NE(header->GetEncryptedFEK(), nullptr);
    // No tag was set, so the blob is the encrypted key alone with no semicolon behind it.
    EXPECT_EQ(header->blob, header->GetEncryptedFEK());
    EXPECT_NE(header->signature, oldSignature);
    EXPECT_EQ(header->VerifySignature(), ZAV_OK);
    const std::string text(buffer.data(), length);
    EXPECT_NE(text.find("<eFEK>" + header->blob + "</eFEK>"), std::string::npos);
    EXPECT_NE(text.find("<HMAC>" + header->signature + "</HMAC>"), std::string::npos);
}

TEST(ServerHeaderXml, SignedEncryptionTimeIsNotChanged) {
    auto header = FixedHeader();
    // The counterpart of the test with the cleared signature: this header is signed, and filling
    // in the time would make that signature wrong, so the 0 stays.
    header->encryptionTime = 0;
    EXPECT_GT(header->GetServerHeaderSize(), 0u);
    EXPECT_EQ(header->encryptionTime, 0);
}

// ---- reader ----

const char kRecordFields[] =
    "<customerID>customer-1</customerID><domainID>domain-1</domainID>"
    "<authURL>https://auth.example.com/</authURL><kmsURL>http://kms.example.com//</kmsURL>"
    "<documentUUID>00112233-4455-6677-8899-AABBCCDDEEFF</documentUUID>"
    "<name>a &amp; b</name><creationTime>1600000000</creationTime>"
    "<encryptionTime>-1</encryptionTime><tenantKeyID>key-id-1</tenantKeyID>"
    "<FEKAlgorithm>RSA/ECB/OAEPWithSHA1AndMGF1Padding</FEKAlgorithm>"
    "<blob>RUZFSw==;dDE=</blob><data>SIG</data>";

// Type, provider and identifier stand in front of the fields, so a test can replace one of them
// and have the reader meet it first.
std::string Record(const std::string& fields) {
    return "<record><type>server</type><provider>ZAV</provider><identifier>ZAVv1</identifier>" +
           fields + "</record>";
}

std::string Records(const std::string& records) {
    // The XML declaration here is 21 characters long, and the test on external entities cuts off
    // exactly that many. A change to it must be made there too.
    return "<?xml version=\"1.0\"?><records><alt>notice</alt><ver>2.0</ver>" + records +
           "</records>";
}

ZAVerror ParseInto(TestHeader& header, const std::string& text) {
    XmlDocPtr document = ParseXml(text);
    // Does not end the test on bad XML, since a function that returns a value cannot use ASSERT. A
    // null document then goes on to ParseRecords, which answers with a parse error.
    EXPECT_TRUE(document) << text;
    return header.ParseRecords(document.get());
}

TEST(ParseRecordsV1, StoresEveryField) {
    TestHeader header;
    ASSERT_EQ(ParseInto(header, Records(Record(kRecordFields))), ZAV_OK);
    EXPECT_STREQ(header.serverInfo.GetCustomerId(), "customer-1");
    EXPECT_STREQ(header.serverInfo.GetDomainId(), "domain-1");
    // The scheme and the closing slashes are taken off, two of them in the case of the other
    // address.
    EXPECT_STREQ(header.serverInfo.GetAuthUrl(), "auth.example.com");
    EXPECT_STREQ(header.serverInfo.GetKmsUrl(), "kms.example.com");
    EXPECT_STREQ(header.serverInfo.GetKeyId(), "key-id-1");
    // The records have no elements for the version, the timestamp and the template, so these are
    // the reader's own settings.
    EXPECT_EQ(header.serverInfo.GetVersion(), 1u);
    EXPECT_EQ(header.serverInfo.GetTimestamp(), 0u);
    EXPECT_EQ(header.serverInfo.GetHtmlTemplate(), nullptr);
    // The UUID was given in upper case. It is parsed to bytes and printed again, so it comes out
    // in lower case.
    EXPECT_EQ(header.UuidText(), kUuidText);
    EXPECT_EQ(header.name, "a & b");
    EXPECT_EQ(header.creationTime, 1600000000);
    EXPECT_EQ(header.encryptionTime, 4294967295LL);
    EXPECT_EQ(header.fekAlgorithm, kAlgorithm);
    EXPECT_EQ(header.signature, "SIG");
    // The blob is split at the semicolon: the part in front is the encrypted key, the part behind
    // is the tag in Base64. The fields have no ict element, so the tag t1 can only come from the
    // blob.
    EXPECT_STREQ(header.GetEncryptedFEK(), "RUZFSw==");
    EXPECT_EQ(header.tag, "t1");
    EXPECT_EQ(header.blob, "RUZFSw==;dDE=");
    EXPECT_STREQ(header.GetVersionString(), "01.01");
}

TEST(ParseRecordsV1, RecordOutcomes) {
    const std::string record = Record(kRecordFields);
    // A record without its signature. It counts as incomplete and is passed over, which differs
    // from a record with an empty element, where the whole parse fails.
    const std::string lacking = Record(Replaced(kRecordFields, "<data>SIG</data>", ""));
    // The order inside a record matters: a foreign type or provider in front of the fields rules
    // the record out, but one behind them changes nothing. A repeated field ends the parse even in
    // a record that would have been passed over, with a good one following. The records element is
    // looked for along first children from the root, so it is missed when it is a second child.
    const struct {
        const char* what;
        std::string text;
        ZAVerror expected;
    } cases[] = {
        {"two complete records", Records(record + record), ZAV_ERR_MULTIPLE_RECORDS},
        {"second record lacks a field", Records(record + lacking), ZAV_OK},
        {"only record lacks a field", Records(lacking), ZAV_ERR_NOT_AVAILABLE},
        {"other provider before the fields",
         Records(Replaced(record, "<provider>ZAV<", "<provider>XYZ<")), ZAV_ERR_NOT_AVAILABLE},
        {"other type before the fields",
         Records(Replaced(record, "<type>server<", "<type>client<")), ZAV_ERR_NOT_AVAILABLE},
        {"other provider after the fields",
         Records(Replaced(record, "</record>", "<provider>XYZ</provider></record>")), ZAV_OK},
        {"other provider record, then a good one",
         Records(Replaced(record, "<provider>ZAV<", "<provider>XYZ<") + record), ZAV_OK},
        {"customerID twice",
         Records(Replaced(record, "</record>", "<customerID>x</customerID></record>")),
         ZAV_ERR_XML_PARSE},
        {"customerID twice in a record that lacks a field",
         Records(Replaced(lacking, "</record>", "<customerID>x</customerID></record>") + record),
         ZAV_ERR_XML_PARSE},
        {"ict twice", Records(Replaced(record, "</record>", "<ict>a</ict><ict>b</ict></record>")),
         ZAV_ERR_XML_PARSE},
        {"field without text", Records(Replaced(record, "<name>a &amp; b</name>", "<name/>")),
         ZAV_ERR_MISSING_FIELD},
        {"records without children", "<records/>", ZAV_ERR_NOT_AVAILABLE},
        {"no record among the children", Records(""), ZAV_ERR_NOT_AVAILABLE},
        {"no records element", "<other><record/></other>", ZAV_ERR_XML_PARSE},
        {"records off the first-child path",
         "<outer><first/><records>" + record + "</records></outer>", ZAV_ERR_XML_PARSE},
        {"records as first child of first child",
         "<outer><inner><records>" + record + "</records></inner></outer>", ZAV_OK},
        {"empty eFEK in the blob",
         Records(Replaced(record, "<blob>RUZFSw==;dDE=</blob>", "<blob>;dDE=</blob>")),
         ZAV_ERR_INVALID_FEK},
    };
    for (const auto& c : cases) {
        // A new header for each case, so that fields stored by one cannot affect the next.
        TestHeader header;
        EXPECT_EQ(ParseInto(header, c.text), c.expected) << c.what;
    }
}

TEST(ParseRecordsV1, KeyIdLimit) {
    const std::string fields = kRecordFields;
    // 256 characters are the longest key id that is taken. With 257 the record is complete and
    // still refused, and the empty name shows that the limit is checked before fields are stored.
    for (size_t length : {size_t{256}, size_t{257}}) {
        TestHeader header;
        const std::string keyId(length, 'k');
        const ZAVerror result =
            ParseInto(header, Records(Record(Replaced(fields, "key-id-1", keyId))));
        if (length == 256) {
            EXPECT_EQ(result, ZAV_OK);
            EXPECT_EQ(header.serverInfo.GetKeyId(), keyId);
        } else {
            EXPECT_EQ(result, ZAV_ERR_BUFFER_TOO_SMALL);
            EXPECT_TRUE(header.name.empty());  // nothing of the record stored
        }
    }
}

TEST(ParseRecordsV1, TimeThatIsNoNumberStaysZero) {
    TestHeader header;
    const std::string fields =
        Replaced(kRecordFields, "<creationTime>1600000000<", "<creationTime>soon<");
    ASSERT_EQ(ParseInto(header, Records(Record(fields))), ZAV_OK);
    // A time that cannot be read does not fail the parse; the field keeps the 0 of a new header.
    EXPECT_EQ(header.creationTime, 0);
}

TEST(ParseRecordsV1, ExternalEntitiesAreNotLoaded) {
    const std::string secret = v1_formats::WriteFile("records-secret.txt", "SECRET-CONTENT");
    // A document type must stand between the declaration and the root element. The declaration is
    // therefore written here, and the one that Records puts in front is cut off by its 21
    // characters.
    const std::string text =
        "<?xml version=\"1.0\"?><!DOCTYPE records [<!ENTITY x SYSTEM \"file://" + secret + "\">]>" +
        Records(Record(Replaced(kRecordFields, "<name>a &amp; b</name>", "<name>n&x;</name>")))
            .substr(21);
    XmlDocPtr document = ParseXml(text);
    TestHeader header;
    // Two outcomes are accepted: the XML parser refuses the text, or it gives a document in which
    // the entity was not loaded. The result of ParseRecords is left open, since what counts is
    // that the file's content does not reach the name.
    if (document) {
        header.ParseRecords(document.get());
    }
    EXPECT_EQ(header.name.find("SECRET"), std::string::npos);
}

TEST(ParseRecordsV1, NoDocumentOrNoRootIsAParseFailure) {
    TestHeader header;
    EXPECT_EQ(header.ParseRecords(nullptr), ZAV_ERR_XML_PARSE);
    // A document that exists but has no root element, which is a different path from the null
    // document above.
    XmlDocPtr empty(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    EXPECT_EQ(header.ParseRecords(empty.get()), ZAV_ERR_XML_PARSE);
}

TEST(ParseRecordsV1, ReadsWhatTheWriterWrote) {
    auto written = FixedHeader();
    ZAVerror result = ZAV_ERR_UNEXPECTED;
    const std::string text = BuildRecordsText(*written, &result);
    ASSERT_EQ(result, ZAV_OK);
    TestHeader read;
    ASSERT_EQ(ParseInto(read, text), ZAV_OK);
    EXPECT_EQ(read.name, written->name);
    EXPECT_EQ(read.UuidText(), kUuidText);
    // The time 2147483648 was written as a negative number and must come back as the positive one.
    EXPECT_EQ(read.creationTime, written->creationTime);
    EXPECT_EQ(read.encryptionTime, written->encryptionTime);
    EXPECT_EQ(read.signature, written->signature);
    EXPECT_EQ(read.blob, written->blob);
    EXPECT_EQ(read.tag, written->tag);
    EXPECT_STREQ(read.serverInfo.GetKeyId(), "key-id-1");
    EXPECT_STREQ(read.serverInfo.GetAuthUrl(), "auth.example.com");
}

TEST(ParseRecordsV1, GeneratedHeaderRoundTripsThroughItsRecordsXml) {
    std::unique_ptr<TestHeader> generated(v1_formats::NewGeneratedHeader("Q3 <draft> & notes"));
    ASSERT_TRUE(generated->IsValid());
    ASSERT_EQ(generated->SetTag("confidential"), ZAV_OK);
    generated->encryptionTime = 2147483647;  // keeps its value through 32 bits; re-signed below
    // The time is a signed field, so the old signature no longer fits. With the signature gone,
    // SerializeRecords signs afresh, and the text fetched below holds the new time and the new
    // signature.
    generated->signature.clear();
    ASSERT_EQ(generated->SerializeRecords(), ZAV_OK);

    std::vector<char> text(generated->RecordsXmlSize() + 1);
    ZAVerror err = ZAV_ERR_UNEXPECTED;
    const uint32_t length =
        generated->GetRecordsXml(text.data(), static_cast<uint32_t>(text.size()), &err);
    ASSERT_EQ(err, ZAV_OK);
    ASSERT_GT(length, 0u);

    TestHeader read;
    ASSERT_EQ(ParseInto(read, std::string(text.data(), length)), ZAV_OK);
    ZAVServerInfoImpl& a = generated->serverInfo;
    ZAVServerInfoImpl& b = read.serverInfo;
    EXPECT_STREQ(b.GetCustomerId(), a.GetCustomerId());
    EXPECT_STREQ(b.GetDomainId(), a.GetDomainId());
    EXPECT_STREQ(b.GetAuthUrl(), a.GetAuthUrl());
    EXPECT_STREQ(b.GetKmsUrl(), a.GetKmsUrl());
    EXPECT_STREQ(b.GetKeyId(), a.GetKeyId());
    // The hash has no element in the records text, so the reader must arrive at the same value
    // from what it has read.
    EXPECT_EQ(memcmp(b.idHash, a.idHash, sizeof(a.idHash)), 0);
    EXPECT_EQ(memcmp(read.uuid.bytes, generated->uuid.bytes, 16), 0);
    EXPECT_EQ(read.name, generated->name);
    EXPECT_EQ(read.creationTime, generated->creationTime);
    EXPECT_EQ(read.encryptionTime, generated->encryptionTime);
    EXPECT_EQ(read.fekAlgorithm, generated->fekAlgorithm);
    EXPECT_EQ(read.signature, generated->signature);
    EXPECT_STREQ(read.GetEncryptedFEK(), generated->GetEncryptedFEK());
    EXPECT_EQ(read.blob, generated->blob);
    EXPECT_EQ(read.tag, "confidential");
    EXPECT_EQ(read.tagBase64, generated->tagBase64);
    EXPECT_EQ(read.versionText, generated->versionText);

    // Every signed field came back: the generated key reproduces the stored signature.
    EXPECT_EQ(read.SetFEK(generated->GetFEK(), static_cast<int32_t>(generated->GetFEKLength()), 0),
              ZAV_OK);
}

}  // namespace
