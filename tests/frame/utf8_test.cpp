// Strict UTF-8: the one check behind every text that goes into the records, and the server-info
// factory that applies it to the tenant's texts.
#include "frame/utf8.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

using namespace varnorv;

namespace {

struct Utf8Case {
    const char* label;
    std::string text;
    bool wellFormed;
    bool xmlText;
};

const Utf8Case kUtf8Cases[] = {
    {"ASCII", "plain text", true, true},
    {"two-byte", "caf\xc3\xa9", true, true},
    {"three-byte", "\xe2\x82\xac", true, true},
    {"four-byte", "\xf0\x9f\x98\x80", true, true},
    {"highest code point", "\xf4\x8f\xbf\xbf", true, true},
    {"line feed and tab", "a\nb\tc", true, true},
    {"control byte", "a\x01", true, false},
    {"escape", "a\x1b", true, false},
    {"non-character U+FFFE", "\xef\xbf\xbe", true, false},
    {"last before surrogates", "\xed\x9f\xbf", true, true},
    {"Shift-JIS", "\x82\xa0\x82\xa2", false, false},
    {"continuation byte first", "\x80", false, false},
    {"continuation byte last", "\xbf", false, false},
    {"lead without continuation",
     "\xc3"
     "a",
     false, false},
    {"cut short", "\xe2\x82", false, false},
    {"over-long two-byte", "\xc1\xbf", false, false},
    {"over-long NUL", "\xc0\x80", false, false},
    {"over-long three-byte", "\xe0\x9f\xbf", false, false},
    {"over-long four-byte", "\xf0\x8f\xbf\xbf", false, false},
    {"first surrogate", "\xed\xa0\x80", false, false},
    {"last surrogate", "\xed\xbf\xbf", false, false},
    {"above U+10FFFF", "\xf4\x90\x80\x80", false, false},
    {"lead byte F5", "\xf5\x80\x80\x80", false, false},
    {"byte FF", "a\xff", false, false},
};

class Utf8Table : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Table, StrictPerRfc3629) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(IsWellFormedUtf8(c.text.data(), c.text.size()), c.wellFormed);
    EXPECT_EQ(IsXmlText(c.text.c_str()), c.xmlText);
}

INSTANTIATE_TEST_SUITE_P(Utf8, Utf8Table, testing::ValuesIn(kUtf8Cases),
                         [](const testing::TestParamInfo<Utf8Case>& info) {
                             std::string name;
                             for (const char ch : std::string(info.param.label)) {
                                 name += isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

TEST(Utf8, NullIsTheEmptyText) {
    EXPECT_TRUE(IsXmlText(nullptr));
    EXPECT_TRUE(IsXmlText(""));
    EXPECT_TRUE(IsWellFormedUtf8("", 0));
}

}  // namespace
