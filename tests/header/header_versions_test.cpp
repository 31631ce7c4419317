// What both header versions do alike, written once and run for each version.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <type_traits>

#include "header/header_v2_fixture.h"
#include "support/tenant_fixture.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

namespace {

// How the tests make a header of one version.
struct VersionOne {
    using Header = tenant::TestHeader;
    // Each version struct offers Header and Generate with the same signature, which is what the
    // typed tests below rely on.
    static std::unique_ptr<Header> Generate(const char* name, int64_t creationTime,
                                            const char* uuidText) {
        return tenant::GenerateHeader(name, creationTime, uuidText);
    }
};

struct VersionTwo {
    using Header = v2::TestHeaderV2;
    static std::unique_ptr<Header> Generate(const char* name, int64_t creationTime,
                                            const char* uuidText) {
        return v2::Generate(name, creationTime, uuidText);
    }
};

struct VersionName {
    template <typename Version>
    static std::string GetName(int) {
        // A type that is not VersionOne is named VersionTwo, so a third version in the list would
        // need its own branch here.
        return std::is_same<Version, VersionOne>::value ? "VersionOne" : "VersionTwo";
    }
};

template <typename Version>
class HeaderVersions : public tenant::WithRecoverySettings {};

using Versions = ::testing::Types<VersionOne, VersionTwo>;
TYPED_TEST_SUITE(HeaderVersions, Versions, VersionName);

TYPED_TEST(HeaderVersions, ConstructorWithoutServerInfoRecordsTheFault) {
    // A constructor cannot return an error, so the missing server info shows in the status. The
    // creation time 5 is still kept, while the name is left empty.
    typename TypeParam::Header header(nullptr, "a.docx", 5, nullptr);
    EXPECT_EQ(header.GetStatus(), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(header.GetCreationTime(), 5);
    EXPECT_STREQ(header.GetName(), "");
    EXPECT_FALSE(header.CanEncrypt(nullptr));
    EXPECT_FALSE(header.IsValid());
}

TYPED_TEST(HeaderVersions, UuidTextIsTakenOnlyWhenItParses) {
    auto given = TypeParam::Generate("a.docx", 1, v2::kUuidText);
    EXPECT_EQ(given->UuidText(), v2::kUuidText);
    const uint8_t nil[16] = {};
    // Both texts end in a usable header: a text that does not parse and an empty one are replaced
    // by a fresh UUID, which must be neither nil nor the one given above, and the status stays
    // ZAV_OK.
    for (const char* text : {"not a uuid", ""}) {
        SCOPED_TRACE(text);
        auto fresh = TypeParam::Generate("a.docx", 1, text);
        EXPECT_EQ(fresh->GetStatus(), ZAV_OK);
        EXPECT_NE(memcmp(fresh->GetUUID(), nil, 16), 0);
        EXPECT_NE(fresh->UuidText(), v2::kUuidText);
    }
}

}  // namespace
