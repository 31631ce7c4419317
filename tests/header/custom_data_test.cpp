// Custom data, owner id and encryption channel of version-2 headers: limits, the two lists,
// what is signed, and the refusal without the document key.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "header/header_v2_fixture.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

namespace {

using v2::TestHeaderV2;

class CustomData : public tenant::WithRecoverySettings {
  protected:
    void SetUp() override {
        WithRecoverySettings::SetUp();
        header = v2::Generate();
    }

    std::unique_ptr<TestHeaderV2> header;
};

TEST_F(CustomData, LimitsOfOneEntry) {
    const std::string name64(64, 'n');
    const std::string value256(256, 'v');
    EXPECT_EQ(header->AddCustomData(name64.c_str(), "", false), ZAV_OK);
    EXPECT_EQ(header->AddCustomData((name64 + "n").c_str(), "", false), ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(header->AddCustomData("a", value256.c_str(), true), ZAV_OK);
    EXPECT_EQ(header->AddCustomData("a", (value256 + "v").c_str(), true), ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(header->GetCustomDataCount(false), 1u);
    EXPECT_EQ(header->GetCustomDataCount(true), 1u);
}

TEST_F(CustomData, TotalLimitCountsBothLists) {
    // 1000 bytes: 600 unsigned and 400 signed.
    ASSERT_EQ(header->AddCustomData("u", std::string(255, 'u').c_str(), false), ZAV_OK);
    ASSERT_EQ(header->AddCustomData("w", std::string(255, 'w').c_str(), false), ZAV_OK);
    ASSERT_EQ(header->AddCustomData("x", std::string(87, 'x').c_str(), false), ZAV_OK);
    ASSERT_EQ(header->AddCustomData("s", std::string(255, 's').c_str(), true), ZAV_OK);
    ASSERT_EQ(header->AddCustomData("t", std::string(143, 't').c_str(), true), ZAV_OK);
    const std::string value21(21, 'v');
    EXPECT_EQ(header->AddCustomData("abcd", value21.c_str(), true), ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(header->AddCustomData("abc", (value21 + "v").c_str(), false),
              ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(header->AddCustomData("abc", value21.c_str(), true), ZAV_OK);
    EXPECT_EQ(header->AddCustomData("z", nullptr, false), ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(header->GetCustomDataCount(true), 3u);
    EXPECT_EQ(header->GetCustomDataCount(false), 3u);
}

// Entries that would make records which cannot be read back.
TEST_F(CustomData, RefusedArgumentsChangeNothing) {
    const std::string records = header->RecordsText();
    const std::string signature = header->signature;
    struct Case {
        const char* label;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"no name", nullptr, "v"},
        {"empty name", "", "v"},
        {"name starting with a digit", "1a", "v"},
        {"name with a blank", "a b", "v"},
        {"prefixed name", "a:b", "v"},
        {"markup as name", "<a>", "v"},
        {"name not UTF-8", "a\xff", "v"},
        {"name cut inside a character", "a\xc3", "v"},
        {"control character in value", "a", "x\x01y"},
        {"value not UTF-8", "a", "\xe9t\xe9"},
        {"over-long form in value", "a", "\xc1\xbf"},
        {"surrogate in value", "a", "\xed\xa0\x80"},
        {"non-character in value", "a", "\xef\xbf\xbe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(header->AddCustomData(c.name, c.value, true), ZAV_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(header->AddCustomData(c.name, c.value, false), ZAV_ERR_INVALID_ARGUMENT);
    }
    EXPECT_EQ(header->GetCustomDataCount(true), 0u);
    EXPECT_EQ(header->GetCustomDataCount(false), 0u);
    EXPECT_EQ(header->RecordsText(), records);
    EXPECT_EQ(header->signature, signature);
}

TEST_F(CustomData, AnyTextXmlCarriesReadsBackAndVerifies) {
    ASSERT_EQ(header->AddCustomData("\xc3\xa9t\xc3\xa9", "caf\xc3\xa9 \xf0\x9f\x98\x80", true),
              ZAV_OK);
    ASSERT_EQ(header->AddCustomData("lines", "a\r\nb\tc &<>\"'", true), ZAV_OK);
    ASSERT_EQ(header->SetOwnerId("J\xc3\xbcrgen"), ZAV_OK);
    ZAVerror parsed = ZAV_ERR_UNEXPECTED;
    auto copy = v2::ReadBack(header->RecordsText(), &parsed);
    ASSERT_EQ(parsed, ZAV_OK);
    ASSERT_EQ(copy->GetCustomDataCount(true), 2u);
    EXPECT_EQ(copy->signedCustomData[0].value, "a\r\nb\tc &<>\"'");
    EXPECT_EQ(copy->signedCustomData[1].name, "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(copy->signedCustomData[1].value, "caf\xc3\xa9 \xf0\x9f\x98\x80");
    EXPECT_STREQ(copy->GetOwnerId(), "J\xc3\xbcrgen");
    EXPECT_EQ(copy->SetFEK(header->GetFEK(), 32, 0), ZAV_OK);
}

TEST_F(CustomData, EntriesComeBackWithTheirLengths) {
    ASSERT_EQ(header->AddCustomData("colour", "blue", true), ZAV_OK);
    ASSERT_EQ(header->AddCustomData("empty", nullptr, false), ZAV_OK);
    char name[16] = {};
    char value[16] = {};
    uint32_t nameLength = 6;
    uint32_t valueLength = sizeof(value);
    EXPECT_EQ(header->GetCustomData(0, name, &nameLength, value, &valueLength, true),
              ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(nameLength, 6u);
    nameLength = 7;
    valueLength = 4;
    EXPECT_EQ(header->GetCustomData(0, name, &nameLength, value, &valueLength, true),
              ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(valueLength, 4u);
    valueLength = 5;
    ASSERT_EQ(header->GetCustomData(0, name, &nameLength, value, &valueLength, true), ZAV_OK);
    EXPECT_STREQ(name, "colour");
    EXPECT_STREQ(value, "blue");
    EXPECT_EQ(nameLength, 6u);
    EXPECT_EQ(valueLength, 4u);

    memset(value, 'x', sizeof(value));
    nameLength = sizeof(name);
    valueLength = sizeof(value);
    ASSERT_EQ(header->GetCustomData(0, name, &nameLength, value, &valueLength, false), ZAV_OK);
    EXPECT_STREQ(name, "empty");
    EXPECT_EQ(valueLength, 0u);
    EXPECT_EQ(value[0], '\0');
    EXPECT_EQ(value[1], 'x');

    // Without a value buffer only the name comes back.
    valueLength = 99;
    nameLength = sizeof(name);
    EXPECT_EQ(header->GetCustomData(0, name, &nameLength, nullptr, &valueLength, true), ZAV_OK);
    EXPECT_EQ(valueLength, 99u);

    EXPECT_EQ(header->GetCustomData(1, name, &nameLength, value, &valueLength, true),
              ZAV_ERR_NOT_READY);
    EXPECT_EQ(header->GetCustomData(0, nullptr, &nameLength, value, &valueLength, true),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(header->GetCustomData(0, name, nullptr, value, &valueLength, true),
              ZAV_ERR_INVALID_ARGUMENT);
}

TEST_F(CustomData, SignedEntriesAreSignedUnsignedOnesAreNot) {
    const std::string before = header->signature;
    ASSERT_EQ(header->AddCustomData("u", "1", false), ZAV_OK);
    EXPECT_EQ(header->signature, before);
    EXPECT_NE(header->RecordsText().find("<unsignedData><customData><u>1</u>"), std::string::npos);
    ASSERT_EQ(header->AddCustomData("s", "", true), ZAV_OK);
    EXPECT_NE(header->signature, before);
    EXPECT_NE(header->RecordsText().find("<customData><s/></customData>"), std::string::npos);
    EXPECT_EQ(header->VerifySignature(), ZAV_OK);

    // A signed entry with an empty value reads back to the same signed text.
    ZAVerror parsed = ZAV_ERR_UNEXPECTED;
    auto copy = v2::ReadBack(header->RecordsText(), &parsed);
    ASSERT_EQ(parsed, ZAV_OK);
    EXPECT_EQ(copy->SetFEK(header->GetFEK(), 32, 0), ZAV_OK);
}

TEST_F(CustomData, OwnerAndChannelAreSignedAndSerialised) {
    struct Field {
        const char* element;
        ZAVerror (ZAVDocumentHeaderV2Impl::*set)(const char*);
        const char* (ZAVDocumentHeaderV2Impl::*get)();
    };
    const Field fields[] = {
        {"ownerId", &ZAVDocumentHeaderV2Impl::SetOwnerId, &ZAVDocumentHeaderV2Impl::GetOwnerId},
        {"encryptionChannel", &ZAVDocumentHeaderV2Impl::SetEncryptionChannel,
         &ZAVDocumentHeaderV2Impl::GetEncryptionChannel},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.element);
        auto h = v2::Generate();
        const std::string element = std::string("<") + field.element + ">";
        const std::string before = h->signature;
        ASSERT_EQ(((*h).*field.set)("value-1"), ZAV_OK);
        EXPECT_STREQ(((*h).*field.get)(), "value-1");
        EXPECT_NE(h->RecordsText().find(element + "value-1<"), std::string::npos);
        const std::string withValue = h->signature;
        EXPECT_NE(withValue, before);
        EXPECT_TRUE(h->IsValid());

        ASSERT_EQ(((*h).*field.set)(nullptr), ZAV_OK);
        EXPECT_EQ(((*h).*field.get)(), nullptr);
        EXPECT_EQ(h->RecordsText().find(element), std::string::npos);
        EXPECT_NE(h->signature, withValue);

        ASSERT_EQ(((*h).*field.set)(""), ZAV_OK);
        EXPECT_EQ(((*h).*field.get)(), nullptr);
    }
}

TEST_F(CustomData, OwnerAndChannelThatXmlCannotCarryAreRefused) {
    ASSERT_EQ(header->SetOwnerId("owner-1"), ZAV_OK);
    ASSERT_EQ(header->SetEncryptionChannel("channel-1"), ZAV_OK);
    const std::string records = header->RecordsText();
    for (const char* text : {"\xff", "a\x1b", "\xc0\x80"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(header->SetOwnerId(text), ZAV_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(header->SetEncryptionChannel(text), ZAV_ERR_INVALID_ARGUMENT);
    }
    EXPECT_STREQ(header->GetOwnerId(), "owner-1");
    EXPECT_STREQ(header->GetEncryptionChannel(), "channel-1");
    EXPECT_EQ(header->RecordsText(), records);
    EXPECT_TRUE(header->IsValid());
}

TEST_F(CustomData, TagThatXmlCannotCarryIsRefused) {
    ASSERT_EQ(header->SetTag("tag-1"), ZAV_OK);
    const std::string records = header->RecordsText();
    for (const char* text : {"\xff", "a\x1b", "\xc0\x80"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(header->SetTag(text), ZAV_ERR_INVALID_ARGUMENT);
    }
    EXPECT_STREQ(header->GetTag(), "tag-1");
    EXPECT_EQ(header->RecordsText(), records);
    EXPECT_TRUE(header->IsValid());
}

TEST_F(CustomData, HeaderWithoutItsKeyRefusesSignedChanges) {
    ZAVerror parsed = ZAV_ERR_UNEXPECTED;
    auto locked = v2::ReadBack(header->RecordsText(), &parsed);
    ASSERT_EQ(parsed, ZAV_OK);
    locked->status = ZAV_OK;
    const std::string records = locked->RecordsText();
    EXPECT_EQ(locked->AddCustomData("a", "1", false), ZAV_ERR_EDIT_NOT_PERMITTED);
    EXPECT_EQ(locked->AddCustomData("a", "1", true), ZAV_ERR_EDIT_NOT_PERMITTED);
    EXPECT_EQ(locked->SetOwnerId("o"), ZAV_ERR_EDIT_NOT_PERMITTED);
    EXPECT_EQ(locked->SetEncryptionChannel("c"), ZAV_ERR_EDIT_NOT_PERMITTED);
    EXPECT_EQ(locked->GetCustomDataCount(false), 0u);
    EXPECT_EQ(locked->GetOwnerId(), nullptr);
    EXPECT_EQ(locked->GetEncryptionChannel(), nullptr);
    EXPECT_EQ(locked->RecordsText(), records);

    // With the key (and the template the envelope reader would rebuild) the same header may change.
    ASSERT_EQ(locked->SetFEK(header->GetFEK(), 32, 0), ZAV_OK);
    ASSERT_TRUE(locked->SetHtmlTemplate(tenant::kTemplate));
    EXPECT_EQ(locked->SetOwnerId("o"), ZAV_OK);
    EXPECT_NE(locked->RecordsText().find("<ownerId>o</ownerId>"), std::string::npos);
}

TEST_F(CustomData, FailedSerialisationRestoresTheOwner) {
    ASSERT_EQ(header->SetOwnerId("first"), ZAV_OK);
    // Still able to encrypt, but its records can no longer be built: the tenant address is gone.
    header->serverInfo.authUrl.clear();
    ASSERT_TRUE(header->CanEncrypt(nullptr));
    EXPECT_EQ(header->SetOwnerId("second"), ZAV_ERR_EDIT_NOT_PERMITTED);
    EXPECT_STREQ(header->GetOwnerId(), "first");
    EXPECT_EQ(header->RecordsXmlText(), nullptr);
    EXPECT_FALSE(header->IsValid());
}

}  // namespace

namespace {

// Texts that are not well-formed UTF-8, though libxml2's own decoder lets the first ones pass: a
// continuation byte leading a two-byte character (Shift-JIS), and the other faults RFC 3629 names.
constexpr const char* kNotUtf8[] = {
    "\x82\xa0\x82\xa2",  // Shift-JIS
    "a\x80",             // stray continuation byte
    "\xc0\xaf",          // over-long
    "\xe0\x80\xaf",      // over-long
    "\xed\xbf\xbf",      // surrogate
    "\xf4\x90\x80\x80",  // above U+10FFFF
    "\xe2\x82",          // cut short
};

TEST_F(CustomData, EveryRecordsTextMustBeStrictUtf8) {
    ASSERT_EQ(header->SetTag("tag-1"), ZAV_OK);
    ASSERT_EQ(header->SetOwnerId("owner-1"), ZAV_OK);
    ASSERT_EQ(header->SetEncryptionChannel("channel-1"), ZAV_OK);
    const std::string records = header->RecordsText();
    for (const char* text : kNotUtf8) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(header->SetTag(text), ZAV_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(header->SetOwnerId(text), ZAV_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(header->SetEncryptionChannel(text), ZAV_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(header->AddCustomData(text, "v", true), ZAV_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(header->AddCustomData("a", text, false), ZAV_ERR_INVALID_ARGUMENT);
        ZAVServerInfoImpl server;
        v2::InitTenantV2(&server);
        ZAVDocumentHeader* named = nullptr;
        EXPECT_EQ(ZAVGenerateHeader(&server, text, 1600000000, &named), ZAV_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(named, nullptr);
    }
    EXPECT_EQ(header->RecordsText(), records);
    EXPECT_EQ(header->GetCustomDataCount(true) + header->GetCustomDataCount(false), 0u);
}

TEST_F(CustomData, FailedRebuildKeepsTheHeaderAsItWas) {
    ASSERT_EQ(header->AddCustomData("kept", "1", true), ZAV_OK);
    const std::string records = header->RecordsText();
    const std::string signature = header->signature;
    // Still holding its key, but its records can no longer be built: the tenant address is gone.
    header->serverInfo.authUrl.clear();
    for (const bool signedList : {true, false}) {
        SCOPED_TRACE(signedList);
        EXPECT_EQ(header->AddCustomData("lost", "2", signedList), ZAV_ERR_MISSING_FIELD);
        EXPECT_EQ(header->GetCustomDataCount(signedList), signedList ? 1u : 0u);
        EXPECT_EQ(header->RecordsText(), records);
        EXPECT_EQ(header->signature, signature);
        EXPECT_TRUE(header->IsValid());
    }
}

// Records read from a later minor format, changed by each writer, read back with the change.
TEST_F(CustomData, ChangedRecordsOfALaterMinorFormatReadBack) {
    const std::string later =
        v2::Replaced(v2::Replaced(header->RecordsText(), "formatVersion=\"02.00.00\"",
                                  "formatVersion=\"02.00.07\""),
                     "<formatVersion>02.00.00<", "<formatVersion>02.00.07<");
    const struct {
        const char* label;
        std::function<ZAVerror(TestHeaderV2*)> change;
        std::function<bool(TestHeaderV2*)> changed;
    } cases[] = {
        {"owner id", [](TestHeaderV2* h) { return h->SetOwnerId("o"); },
         [](TestHeaderV2* h) { return h->ownerId == "o"; }},
        {"encryption channel", [](TestHeaderV2* h) { return h->SetEncryptionChannel("c"); },
         [](TestHeaderV2* h) { return h->encryptionChannel == "c"; }},
        {"signed custom data", [](TestHeaderV2* h) { return h->AddCustomData("k", "v", true); },
         [](TestHeaderV2* h) { return h->GetCustomDataCount(true) == 1; }},
        {"unsigned custom data", [](TestHeaderV2* h) { return h->AddCustomData("k", "v", false); },
         [](TestHeaderV2* h) { return h->GetCustomDataCount(false) == 1; }},
        {"tag", [](TestHeaderV2* h) { return h->SetTag("t"); },
         [](TestHeaderV2* h) { return h->tag == "t"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ZAVerror parsed = ZAV_ERR_UNEXPECTED;
        auto read = v2::ReadBack(later, &parsed);
        ASSERT_EQ(parsed, ZAV_OK);
        read->SetFEK(header->GetFEK(), 32, 0);
        ASSERT_TRUE(read->SetHtmlTemplate(tenant::kTemplate));
        ASSERT_EQ(c.change(read.get()), ZAV_OK);
        auto again = v2::ReadBack(read->RecordsText(), &parsed);
        ASSERT_EQ(parsed, ZAV_OK);
        EXPECT_TRUE(c.changed(again.get()));
        EXPECT_STREQ(again->GetVersionString(), "02.00.07");
        EXPECT_EQ(again->SetFEK(header->GetFEK(), 32, 0), ZAV_OK);
    }
}

}  // namespace
