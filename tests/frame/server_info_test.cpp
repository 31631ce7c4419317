#include "frame/server_info.h"

#include <ctype.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <string.h>

#include <string>
#include <vector>

#include "varnorv/varnorv.h"

using namespace varnorv;

namespace {

const std::string kHiddenDivision = "<div style=\"display:none\">";

// Any Base64 text stands in for a public key: the key id only hashes its decoded bytes.
const char kPublicKey[] = "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAq8F7Z0hQ4mLw2dSx";

std::string Base64(const unsigned char* data, size_t length) {
    std::string text(4 * ((length + 2) / 3), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), data, static_cast<int>(length));
    return text;
}

std::vector<unsigned char> FromBase64(const std::string& text) {
    std::vector<unsigned char> bytes(text.size());
    const int length =
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    size_t padding = 0;
    while (padding < text.size() && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    bytes.resize(static_cast<size_t>(length) - padding);
    return bytes;
}

// The key id computed independently: Base64 of SHA-256 of the decoded key.
std::string ExpectedKeyId(const std::string& publicKey) {
    const std::vector<unsigned char> decoded = FromBase64(publicKey);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(decoded.data(), decoded.size(), digest);
    return Base64(digest, sizeof(digest));
}

std::vector<uint8_t> ExpectedIdHash(const std::string& ids) {
    std::vector<uint8_t> digest(SHA_DIGEST_LENGTH);
    SHA1(reinterpret_cast<const unsigned char*>(ids.data()), ids.size(), digest.data());
    return digest;
}

struct ServerInfoHolder {
    ZAVServerInfo* info = nullptr;
    ~ServerInfoHolder() {
        if (info != nullptr) {
            info->Release();
        }
    }
};

ZAVerror CreateEx(ZAVServerInfo** out, const char* url, const char* publicKey, const char* keyId,
                  uint32_t version = 2) {
    return ZAVCreateServerInfoPtrWithVersionEx(out, 1700000000, "customer", "domain", url, "<html>",
                                               publicKey, keyId, version, "extra", "extra2", "a,b");
}

struct UrlCase {
    const char* name;
    const char* text;
    const char* expected;
};

const UrlCase kUrlCases[] = {
    {"BlanksSchemeInCapitalsSlashBlanks", "  HTTPS://keys.example.com/  ", "keys.example.com"},
    {"HttpWithPortPathAndTwoSlashes", "http://keys.example.com:8443/api/v2//",
     "keys.example.com:8443/api/v2"},
    {"HttpsWithOneMoreSlashLeavesSchemeName", "https:///", "https:"},
    {"SlashesAloneStay", "///", "///"},
    {"Null", nullptr, ""},
    {"Empty", "", ""},
    {"AllBlankKinds", " \t\n\v\f\r", ""},
    {"OnlyOneSchemeRemoved", "https://http://host", "http://host"},
    {"HttpsBeforeHttp", "hTtPs://Host/Path", "Host/Path"},
    {"SchemeInsideIsKept", "host/https://x", "host/https://x"},
    {"NoScheme", "host", "host"},
    {"BlankBetweenSlashesTrimmed", "host/ / /\t", "host"},
    {"InnerBlanksKept", "\thost name/", "host name"},
    {"SchemeAfterTrimOnly", "http://", "http:"},
};

class NormalizeServerUrlTable : public testing::TestWithParam<UrlCase> {};

TEST_P(NormalizeServerUrlTable, Normalizes) {
    EXPECT_EQ(NormalizeServerUrl(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(ServerInfo, NormalizeServerUrlTable, testing::ValuesIn(kUrlCases),
                         [](const testing::TestParamInfo<UrlCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ServerInfo, DefaultConstructionIsVersion1AndEmpty) {
    ZAVServerInfoImpl info;
    EXPECT_EQ(info.GetVersion(), 1u);
    EXPECT_TRUE(info.IsEmpty());
    EXPECT_FALSE(info.IsValid());
    EXPECT_STREQ(info.GetCustomerId(), "");
    EXPECT_STREQ(info.GetKmsUrl(), "");
    EXPECT_STREQ(info.GetKeyId(), "");
    EXPECT_EQ(info.GetHtmlTemplate(), nullptr);
    EXPECT_EQ(info.GetPublicKey(), nullptr);
    EXPECT_EQ(info.GetExtraText(), nullptr);
    EXPECT_EQ(info.GetExtraText2(), nullptr);
    EXPECT_EQ(info.GetTimestamp(), 0u);
    uint32_t iterator = 7;
    EXPECT_EQ(info.GetFirstListEntry(&iterator), nullptr);
    EXPECT_EQ(iterator, 7u);
    for (uint8_t byte : info.idHash) {
        EXPECT_EQ(byte, 0);
    }
}

TEST(ServerInfo, InitFillsEveryField) {
    ZAVServerInfoImpl info;
    info.Init("cust", "dom", " https://auth.example/ ", "http://kms.example//", "<p>", kPublicKey,
              nullptr, 42, 2, "x1", "x2", "one,two");
    EXPECT_STREQ(info.GetCustomerId(), "cust");
    EXPECT_STREQ(info.GetDomainId(), "dom");
    EXPECT_STREQ(info.GetAuthUrl(), "auth.example");
    EXPECT_STREQ(info.GetKmsUrl(), "kms.example");
    EXPECT_EQ(std::string(info.GetHtmlTemplate()), "<p>" + kHiddenDivision);
    EXPECT_STREQ(info.GetPublicKey(), kPublicKey);
    EXPECT_EQ(std::string(info.GetKeyId()), ExpectedKeyId(kPublicKey));
    EXPECT_EQ(info.GetTimestamp(), 42u);
    EXPECT_EQ(info.GetVersion(), 2u);
    EXPECT_STREQ(info.GetExtraText(), "x1");
    EXPECT_STREQ(info.GetExtraText2(), "x2");
    EXPECT_TRUE(info.IsComplete());
    EXPECT_TRUE(info.IsCompleteWithExtra());

    uint8_t hash[20] = {};
    uint32_t length = sizeof(hash);
    EXPECT_EQ(info.GetIdHash(hash, &length), 20u);
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(std::vector<uint8_t>(hash, hash + 20), ExpectedIdHash("custdom"));
}

TEST(ServerInfo, InitReplacesEarlierState) {
    ZAVServerInfoImpl info;
    info.Init("c", "d", "a", "k", "<p>", kPublicKey, nullptr, 1, 1, "x", "y", "e");
    info.Init("c2", "d2", "a2", "k2", nullptr, nullptr, nullptr, 2, 2, nullptr, "", nullptr);
    EXPECT_EQ(info.GetHtmlTemplate(), nullptr);
    EXPECT_EQ(info.GetPublicKey(), nullptr);
    EXPECT_STREQ(info.GetKeyId(), "");
    EXPECT_EQ(info.GetExtraText(), nullptr);
    EXPECT_EQ(info.GetExtraText2(), nullptr);
    EXPECT_TRUE(info.entryList.empty());
    EXPECT_EQ(std::vector<uint8_t>(info.idHash, info.idHash + 20), ExpectedIdHash("c2d2"));
}

TEST(ServerInfo, KeyIdWithoutPublicKeyKeepsFirst256Characters) {
    const std::string longId(300, 'k');
    ZAVServerInfoImpl info;
    info.Init("c", "d", "a", "k", nullptr, nullptr, longId.c_str(), 0, 1, nullptr, nullptr,
              nullptr);
    EXPECT_EQ(std::string(info.GetKeyId()), longId.substr(0, 256));
    EXPECT_EQ(info.keyId[256], '\0');
}

TEST(ServerInfo, ResetClearsEverythingAndVersionBecomes0) {
    ZAVServerInfoImpl info("c", "d", "a", "k", "<p>", kPublicKey, nullptr, 5, 2, "x", "y", "e,f");
    ASSERT_TRUE(info.IsComplete());
    info.Reset();
    EXPECT_EQ(info.GetVersion(), 0u);
    EXPECT_FALSE(info.IsComplete());
    EXPECT_TRUE(info.IsEmpty());
    EXPECT_EQ(info.GetHtmlTemplate(), nullptr);
    EXPECT_EQ(info.GetPublicKey(), nullptr);
    EXPECT_EQ(info.GetExtraText(), nullptr);
    EXPECT_EQ(info.GetExtraText2(), nullptr);
    EXPECT_STREQ(info.GetKeyId(), "");
    EXPECT_EQ(info.GetTimestamp(), 0u);
    EXPECT_TRUE(info.entryList.empty());
    for (uint8_t byte : info.idHash) {
        EXPECT_EQ(byte, 0);
    }
}

TEST(ServerInfo, PredicatesNeedTheirFields) {
    ZAVServerInfoImpl info("c", "", "a", "k", "<p>", kPublicKey, nullptr, 0, 1, "x", nullptr,
                           nullptr);
    EXPECT_TRUE(info.IsEmpty());
    EXPECT_FALSE(info.IsValid());

    info.Init("c", "d", "a", "", "<p>", kPublicKey, nullptr, 0, 1, "x", nullptr, nullptr);
    EXPECT_FALSE(info.IsEmpty());
    EXPECT_FALSE(info.IsValid());

    info.Init("c", "d", "a", "k", nullptr, kPublicKey, nullptr, 0, 1, "x", nullptr, nullptr);
    EXPECT_TRUE(info.IsValid());
    EXPECT_FALSE(info.IsComplete());

    info.Init("c", "d", "a", "k", "<p>", nullptr, nullptr, 0, 1, "x", nullptr, nullptr);
    EXPECT_FALSE(info.IsComplete());

    info.Init("c", "d", "a", "k", "<p>", kPublicKey, nullptr, 0, 0, "x", nullptr, nullptr);
    EXPECT_FALSE(info.IsComplete());

    info.Init("c", "d", "a", "k", "<p>", kPublicKey, nullptr, 0, 1, nullptr, nullptr, nullptr);
    EXPECT_TRUE(info.IsComplete());
    EXPECT_FALSE(info.IsCompleteWithExtra());
}

// IsCompleteWithExtra asks IsComplete through the table, so an override takes part.
TEST(ServerInfo, IsCompleteWithExtraCallsIsCompleteThroughTheTable) {
    struct NeverComplete : ZAVServerInfoImpl {
        bool IsComplete() override { return false; }
    };
    NeverComplete info;
    info.Init("c", "d", "a", "k", "<p>", kPublicKey, nullptr, 0, 1, "x", nullptr, nullptr);
    EXPECT_FALSE(info.IsCompleteWithExtra());
}

TEST(ServerInfo, IdHashNeedsTwentyBytes) {
    ZAVServerInfoImpl info("c", "d", "a", "k", nullptr, nullptr, nullptr, 0, 1, nullptr, nullptr,
                           nullptr);
    uint8_t hash[20];
    memset(hash, 0xEE, sizeof(hash));
    uint32_t length = 19;
    EXPECT_EQ(info.GetIdHash(hash, &length), 0u);
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(hash[0], 0xEE);

    length = 20;
    EXPECT_EQ(info.GetIdHash(nullptr, &length), 0u);
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(info.GetIdHash(hash, nullptr), 0u);
}

TEST(ServerInfo, HtmlTemplateEndsWithHiddenDivision) {
    ZAVServerInfoImpl info;
    info.SetHtmlTemplate("abc");
    EXPECT_EQ(std::string(info.GetHtmlTemplate()), "abc" + kHiddenDivision);

    const std::string already = "<body>" + kHiddenDivision;
    info.SetHtmlTemplate(already.c_str());
    EXPECT_EQ(std::string(info.GetHtmlTemplate()), already);

    info.SetHtmlTemplate(kHiddenDivision.c_str());
    EXPECT_EQ(std::string(info.GetHtmlTemplate()), kHiddenDivision);

    // Case matters: another spelling of the opening is not the opening.
    const std::string upper = "<body><DIV style=\"display:none\">";
    info.SetHtmlTemplate(upper.c_str());
    EXPECT_EQ(std::string(info.GetHtmlTemplate()), upper + kHiddenDivision);

    info.SetHtmlTemplate("");
    EXPECT_EQ(info.GetHtmlTemplate(), nullptr);
    info.SetHtmlTemplate("x");
    info.SetHtmlTemplate(nullptr);
    EXPECT_EQ(info.GetHtmlTemplate(), nullptr);
}

TEST(ServerInfo, PublicKeyThatDoesNotDecodeTakesGivenKeyIdOrKeyPrefix) {
    const std::string notBase64 = std::string(80, '*');
    ZAVServerInfoImpl info;
    info.SetPublicKey(notBase64.c_str(), "given-id");
    EXPECT_STREQ(info.GetKeyId(), "given-id");
    EXPECT_EQ(std::string(info.GetPublicKey()), notBase64);

    info.SetPublicKey(notBase64.c_str(), nullptr);
    EXPECT_EQ(std::string(info.GetKeyId()), notBase64.substr(0, 64));

    info.SetPublicKey(nullptr, "given-id");
    EXPECT_EQ(info.GetPublicKey(), nullptr);
    EXPECT_STREQ(info.GetKeyId(), "");
}

TEST(ServerInfo, PublicKeyOver2048DecodedBytesGetsNoComputedKeyId) {
    std::vector<unsigned char> bytes(2100, 0x5A);
    const std::string big = Base64(bytes.data(), bytes.size());
    ZAVServerInfoImpl info;
    info.SetPublicKey(big.c_str(), nullptr);
    EXPECT_EQ(std::string(info.GetKeyId()), big.substr(0, 64));

    // The bound is taken from the text's length before its padding is removed: 2046 bytes
    // (bound 2046) still get their computed id, 2047 bytes (bound 2049) no longer do.
    bytes.resize(2046);
    const std::string fits = Base64(bytes.data(), bytes.size());
    info.SetPublicKey(fits.c_str(), nullptr);
    EXPECT_EQ(std::string(info.GetKeyId()), ExpectedKeyId(fits));

    bytes.resize(2047);
    const std::string padded = Base64(bytes.data(), bytes.size());
    info.SetPublicKey(padded.c_str(), nullptr);
    EXPECT_EQ(std::string(info.GetKeyId()), padded.substr(0, 64));
}

TEST(ServerInfo, ComputeKeyIdNeedsRoomForTextAndNul) {
    char out[45];
    uint32_t length = 0;
    EXPECT_EQ(ComputeKeyId(kPublicKey, out, &length, 44), 0u);
    EXPECT_EQ(length, 45u);
    EXPECT_EQ(ComputeKeyId(kPublicKey, nullptr, &length, 45), 0u);

    memset(out, 'z', sizeof(out));
    EXPECT_EQ(ComputeKeyId(kPublicKey, out, &length, sizeof(out)), 45u);
    EXPECT_EQ(length, 45u);
    EXPECT_EQ(std::string(out), ExpectedKeyId(kPublicKey));

    EXPECT_EQ(ComputeKeyId("not base64!", out, &length, sizeof(out)), 0u);
}

TEST(ServerInfo, ExtraTextEmptyBecomesNull) {
    ZAVServerInfoImpl info;
    info.SetExtraText("x");
    EXPECT_STREQ(info.GetExtraText(), "x");
    info.SetExtraText("");
    EXPECT_EQ(info.GetExtraText(), nullptr);
}

struct ListCase {
    const char* name;
    const char* text;
    std::vector<std::string> expected;
};

const ListCase kListCases[] = {
    {"EmptyMiddleKeptTrailingCommaDropped", "a,,b,", {"a", "", "b"}},
    {"LeadingCommaGivesEmptyFirst", ",a", {"", "a"}},
    {"EmptyTextGivesNothing", "", {}},
    {"NullGivesNothing", nullptr, {}},
    {"OneComma", ",", {""}},
    {"Single", "only", {"only"}},
    {"BlanksAreKept", " a , b ", {" a ", " b "}},
};

class SplitEntryListTable : public testing::TestWithParam<ListCase> {};

TEST_P(SplitEntryListTable, Splits) {
    ZAVServerInfoImpl info;
    info.SplitEntryList("stale");
    info.SplitEntryList(GetParam().text);
    EXPECT_EQ(info.entryList, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(ServerInfo, SplitEntryListTable, testing::ValuesIn(kListCases),
                         [](const testing::TestParamInfo<ListCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ServerInfo, ListIterationVisitsEachEntryOnce) {
    ZAVServerInfoImpl info;
    info.SplitEntryList("a,,b");
    uint32_t iterator = 0;
    EXPECT_STREQ(info.GetFirstListEntry(&iterator), "a");
    EXPECT_EQ(iterator, 1u);
    EXPECT_STREQ(info.GetNextListEntry(&iterator), "");
    EXPECT_STREQ(info.GetNextListEntry(&iterator), "b");
    EXPECT_EQ(iterator, 3u);
    EXPECT_EQ(info.GetNextListEntry(&iterator), nullptr);
    EXPECT_EQ(iterator, 3u);
    iterator = 100;
    EXPECT_EQ(info.GetNextListEntry(&iterator), nullptr);
    EXPECT_EQ(iterator, 100u);
    EXPECT_EQ(info.GetFirstListEntry(nullptr), nullptr);
    EXPECT_EQ(info.GetNextListEntry(nullptr), nullptr);
}

TEST(ServerInfo, CopyFromCopiesEveryFieldAndRecomputesKeyId) {
    ZAVServerInfoImpl source("c", "d", "https://auth/", "kms", "<p>", kPublicKey, nullptr, 9, 2,
                             "x1", "x2", "e1,e2");
    ZAVServerInfoImpl copy("old", "old", "old", "old", "<old>", nullptr, "old-id", 1, 1, "old",
                           "old", "o1,o2,o3");
    copy.CopyFrom(&source);
    EXPECT_EQ(copy.customerId, "c");
    EXPECT_EQ(copy.domainId, "d");
    EXPECT_EQ(copy.authUrl, "auth");
    EXPECT_EQ(copy.kmsUrl, "kms");
    EXPECT_EQ(copy.timestamp, 9u);
    EXPECT_EQ(copy.version, 2u);
    EXPECT_EQ(0, memcmp(copy.idHash, source.idHash, sizeof(copy.idHash)));
    EXPECT_STREQ(copy.htmlTemplate, source.htmlTemplate);
    EXPECT_NE(copy.htmlTemplate, source.htmlTemplate);
    EXPECT_STREQ(copy.publicKey, kPublicKey);
    EXPECT_STREQ(copy.keyId, source.keyId);
    EXPECT_STREQ(copy.extraText, "x1");
    EXPECT_EQ(copy.extraText2, "x2");
    EXPECT_EQ(copy.entryList, source.entryList);
}

TEST(ServerInfo, CopyWithoutPublicKeyHasEmptyKeyId) {
    ZAVServerInfoImpl source("c", "d", "a", "k", nullptr, nullptr, "id-only", 0, 1, nullptr,
                             nullptr, nullptr);
    ASSERT_STREQ(source.GetKeyId(), "id-only");
    ZAVServerInfoImpl copy;
    copy.CopyFrom(&source);
    EXPECT_STREQ(copy.GetKeyId(), "");
}

TEST(ServerInfo, CopyOntoItselfOrFromNullChangesNothing) {
    ZAVServerInfoImpl info("c", "d", "a", "k", "<p>", kPublicKey, nullptr, 3, 2, "x", "y", "l");
    const std::string html = info.htmlTemplate;
    const std::string keyId = info.keyId;
    info.CopyFrom(&info);
    info.CopyFrom(nullptr);
    EXPECT_EQ(std::string(info.htmlTemplate), html);
    EXPECT_STREQ(info.publicKey, kPublicKey);
    EXPECT_EQ(std::string(info.keyId), keyId);
    EXPECT_STREQ(info.extraText, "x");
    EXPECT_EQ(info.entryList, std::vector<std::string>{"l"});
}

TEST(ServerInfo, FactoryBuildsFromFieldsWithOneAddress) {
    ServerInfoHolder holder;
    const std::string keyId = ExpectedKeyId(kPublicKey);
    ASSERT_EQ(CreateEx(&holder.info, " https://keys.example/ ", kPublicKey, keyId.c_str()), ZAV_OK);
    ZAVServerInfo* info = holder.info;
    EXPECT_STREQ(info->GetAuthUrl(), "keys.example");
    EXPECT_STREQ(info->GetKmsUrl(), "keys.example");
    EXPECT_EQ(std::string(info->GetKeyId()), keyId);
    EXPECT_EQ(info->GetVersion(), 2u);
    EXPECT_EQ(info->GetTimestamp(), 1700000000u);
    EXPECT_STREQ(info->GetExtraText(), "extra");
    EXPECT_STREQ(info->GetExtraText2(), "extra2");
    uint32_t iterator = 0;
    EXPECT_STREQ(info->GetFirstListEntry(&iterator), "a");
    EXPECT_STREQ(info->GetNextListEntry(&iterator), "b");
    EXPECT_TRUE(info->IsCompleteWithExtra());
}

TEST(ServerInfo, FactoryRefusesMissingArgumentsAndLeavesOutUntouched) {
    ZAVServerInfo* const sentinel = reinterpret_cast<ZAVServerInfo*>(0x1);
    ZAVServerInfo* out = sentinel;
    EXPECT_EQ(ZAVCreateServerInfoPtrWithVersionEx(&out, 0, nullptr, "d", "u", nullptr, nullptr,
                                                  nullptr, 1, nullptr, nullptr, nullptr),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVCreateServerInfoPtrWithVersionEx(&out, 0, "c", nullptr, "u", nullptr, nullptr,
                                                  nullptr, 1, nullptr, nullptr, nullptr),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVCreateServerInfoPtrWithVersionEx(&out, 0, "c", "d", nullptr, nullptr, nullptr,
                                                  nullptr, 1, nullptr, nullptr, nullptr),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVCreateServerInfoPtrWithVersionEx(nullptr, 0, "c", "d", "u", nullptr, nullptr,
                                                  nullptr, 1, nullptr, nullptr, nullptr),
              ZAV_ERR_INVALID_ARGUMENT);
    // The argument check comes before the version check.
    EXPECT_EQ(ZAVCreateServerInfoPtrWithVersionEx(&out, 0, nullptr, "d", "u", nullptr, nullptr,
                                                  nullptr, 3, nullptr, nullptr, nullptr),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(out, sentinel);
}

TEST(ServerInfo, FactoryAcceptsVersions0To2Only) {
    for (uint32_t version : {0u, 1u, 2u}) {
        ServerInfoHolder holder;
        EXPECT_EQ(CreateEx(&holder.info, "u", nullptr, nullptr, version), ZAV_OK);
        ASSERT_NE(holder.info, nullptr);
        EXPECT_EQ(holder.info->GetVersion(), version);
    }
    ServerInfoHolder holder;
    EXPECT_EQ(CreateEx(&holder.info, "u", nullptr, nullptr, 3), ZAV_ERR_INVALID_DATA);
    EXPECT_EQ(holder.info, nullptr);
}

TEST(ServerInfo, EmptyTextsPassAndBlankAddressIsNotValid) {
    ServerInfoHolder holder;
    ASSERT_EQ(ZAVCreateServerInfoPtrWithVersionEx(&holder.info, 0, "", "", " \t ", nullptr, nullptr,
                                                  nullptr, 1, nullptr, nullptr, nullptr),
              ZAV_OK);
    EXPECT_FALSE(holder.info->IsValid());
    EXPECT_TRUE(holder.info->IsEmpty());

    ServerInfoHolder blankAddress;
    ASSERT_EQ(CreateEx(&blankAddress.info, "   ", nullptr, nullptr), ZAV_OK);
    EXPECT_FALSE(blankAddress.info->IsValid());
}

TEST(ServerInfo, KeyIdMismatchCreatesNoObject) {
    ZAVServerInfo* const sentinel = reinterpret_cast<ZAVServerInfo*>(0x1);
    ZAVServerInfo* out = sentinel;
    EXPECT_EQ(CreateEx(&out, "u", kPublicKey, "some-other-id"), ZAV_ERR_KEY_ID_MISMATCH);

    // The comparison is case-sensitive.
    std::string lower = ExpectedKeyId(kPublicKey);
    for (char& c : lower) {
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(CreateEx(&out, "u", kPublicKey, lower.c_str()), ZAV_ERR_KEY_ID_MISMATCH);

    // A 300-character id for a key that does not decode is stored cut to 256: no match.
    const std::string longId(300, 'q');
    EXPECT_EQ(CreateEx(&out, "u", "%%%not-base64%%%", longId.c_str()), ZAV_ERR_KEY_ID_MISMATCH);
    EXPECT_EQ(out, sentinel);

    // A key that does not decode with a short id keeps that id, which then matches.
    ServerInfoHolder holder;
    EXPECT_EQ(CreateEx(&holder.info, "u", "%%%not-base64%%%", "my-id"), ZAV_OK);
    ASSERT_NE(holder.info, nullptr);
    EXPECT_STREQ(holder.info->GetKeyId(), "my-id");
}

TEST(ServerInfo, KeyIdIsOnlyComparedWhenBothAreGiven) {
    ServerInfoHolder withoutId;
    EXPECT_EQ(CreateEx(&withoutId.info, "u", kPublicKey, nullptr), ZAV_OK);
    EXPECT_EQ(std::string(withoutId.info->GetKeyId()), ExpectedKeyId(kPublicKey));

    ServerInfoHolder withoutKey;
    EXPECT_EQ(CreateEx(&withoutKey.info, "u", nullptr, "any-id"), ZAV_OK);
    EXPECT_STREQ(withoutKey.info->GetKeyId(), "any-id");
}

TEST(ServerInfo, ShorterFactoriesFillTheRest) {
    ServerInfoHolder withVersion;
    ASSERT_EQ(ZAVCreateServerInfoPtrWithVersion("c", "d", "http://one/", "<p>", nullptr, nullptr, 2,
                                                "x", 77, &withVersion.info),
              ZAV_OK);
    EXPECT_EQ(withVersion.info->GetVersion(), 2u);
    EXPECT_EQ(withVersion.info->GetTimestamp(), 77u);
    EXPECT_STREQ(withVersion.info->GetExtraText(), "x");
    EXPECT_EQ(withVersion.info->GetExtraText2(), nullptr);
    uint32_t iterator = 0;
    EXPECT_EQ(withVersion.info->GetFirstListEntry(&iterator), nullptr);
    EXPECT_EQ(ZAVCreateServerInfoPtrWithVersion("c", "d", "u", nullptr, nullptr, nullptr, 3,
                                                nullptr, 0, &withVersion.info),
              ZAV_ERR_INVALID_DATA);

    ServerInfoHolder second;
    ASSERT_EQ(ZAVCreateServerInfoPtr("c", "d", "http://one/", "https://two/", nullptr, nullptr,
                                     nullptr, 5, &second.info),
              ZAV_OK);
    EXPECT_STREQ(second.info->GetKmsUrl(), "two");
    EXPECT_STREQ(second.info->GetAuthUrl(), "two");
    EXPECT_EQ(second.info->GetVersion(), 1u);
    EXPECT_EQ(second.info->GetExtraText(), nullptr);

    ServerInfoHolder first;
    ASSERT_EQ(ZAVCreateServerInfoPtr("c", "d", "http://one/", nullptr, nullptr, nullptr, nullptr, 5,
                                     &first.info),
              ZAV_OK);
    EXPECT_STREQ(first.info->GetKmsUrl(), "one");

    ServerInfoHolder none;
    EXPECT_EQ(ZAVCreateServerInfoPtr("c", "d", nullptr, nullptr, nullptr, nullptr, nullptr, 5,
                                     &none.info),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(
        ZAVCreateServerInfoPtr("c", "d", nullptr, "two", nullptr, nullptr, nullptr, 5, &none.info),
        ZAV_OK);
}

}  // namespace
