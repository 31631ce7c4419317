// The byte scanners over envelopes: exact bounds, case-blind matching, the attribute forms they
// accept, the object window, cut-short data, and the template rebuilt from an envelope. Data is
// handed over in heap blocks of exactly its length, so a read past the end shows under the
// address sanitizer.
#include "container/envelope_scanners.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>

#include "container/container_fixture.h"
#include "header/header_v1.h"

using namespace varnorv;

namespace {

using namespace envelope;

// A copy of text in a block of exactly its length (no NUL behind it).
class Exact {
  public:
    explicit Exact(const std::string& text) : size_(text.size()), data_(new uint8_t[size_]) {
        memcpy(data_.get(), text.data(), size_);
    }
    const uint8_t* begin() const { return data_.get(); }
    const uint8_t* end() const { return data_.get() + size_; }
    uint32_t size() const { return static_cast<uint32_t>(size_); }
    size_t at(const uint8_t* position) const { return static_cast<size_t>(position - begin()); }

  private:
    size_t size_;
    std::unique_ptr<uint8_t[]> data_;
};

const char kMarker[] = "a0a73fe73d8f35d7527099156171838fdf140b79";

struct EnvelopeParts {
    std::string idType = "\"id\"";
    std::string between;  // text between the two inputs
    std::string content = "CHUNKTEXT";
    std::string tail = "\n  </form>\n</body></html>\n";
};

// An envelope in the form the writer gives it, with short values.
std::string SampleEnvelope(const EnvelopeParts& parts = EnvelopeParts()) {
    std::string text = std::string("<!DOCTYPE html>\n<!-- ID: ") + kMarker + " -->\n<html>\n";
    text += "<object style=\"display:none\" type=\"application/octet-stream\" data-varn-type=" +
            parts.idType + " \n  data-customerid=\"customer-7\" \n  data-domainid=\"domain-7\">" +
            "</object> \n\n";
    text +=
        "<object style=\"display:none\" type=\"application/octet-stream\" "
        "data-varn-type=\"recovery\" \n  data-content=\"UkVD\" \n  data-check=\"Q0hL\">"
        "</object> \n\n";
    text += "<head><title>t</title></head><body><p>x</p><form id=\"varnorv\">\n    ";
    text += "<input form=\"varnorv\" type=\"hidden\" name=\"varn-header\" value=\"RA==;WE1M\">\n";
    text += parts.between;
    text += "    <input form=\"varnorv\" type=\"hidden\" name=\"varn-content\" value=\"" +
            parts.content + "\">" + parts.tail;
    return text;
}

TEST(EnvelopeScanners, FindNoCaseStaysWithinRangeAndEnd) {
    const Exact data("xxABCDEabcde");
    const uint8_t* after = nullptr;
    EXPECT_EQ(FindNoCase(data.begin(), data.end(), kUnbounded, "abcde", &after), data.begin() + 2);
    EXPECT_EQ(data.at(after), 7u);
    EXPECT_EQ(FindNoCase(data.begin() + 3, data.end(), kUnbounded, "ABCDE"), data.begin() + 7);
    // The match must lie wholly within the first maxLength bytes.
    EXPECT_EQ(FindNoCase(data.begin(), data.end(), 4, "abcde"), nullptr);
    EXPECT_EQ(FindNoCase(data.begin(), data.end(), 6, "abcde"), nullptr);
    EXPECT_EQ(FindNoCase(data.begin(), data.end(), 7, "abcde"), data.begin() + 2);
    // A needle that runs past the end is not there.
    EXPECT_EQ(FindNoCase(data.begin(), data.end() - 1, kUnbounded, "abcde"), data.begin() + 2);
    EXPECT_EQ(FindNoCase(data.begin() + 3, data.end() - 1, kUnbounded, "abcde"), nullptr);
    EXPECT_EQ(FindNoCase(data.begin(), data.end(), kUnbounded, ""), nullptr);
    EXPECT_EQ(FindNoCase(data.begin(), data.begin(), kUnbounded, "x"), nullptr);
    EXPECT_EQ(FindNoCase(nullptr, data.end(), kUnbounded, "x"), nullptr);
    EXPECT_EQ(FindNoCase(data.begin(), data.end(), kUnbounded, nullptr), nullptr);
    // A needle that starts with markup keeps to the same rules.
    const Exact markup("<<i<INPUT <input");
    EXPECT_EQ(FindNoCase(markup.begin(), markup.end(), kUnbounded, "<input", &after),
              markup.begin() + 3);
    EXPECT_EQ(markup.at(after), 9u);
    EXPECT_EQ(FindNoCase(markup.begin(), markup.end(), 8, "<input"), nullptr);
    EXPECT_EQ(FindNoCase(markup.begin(), markup.end(), 9, "<input"), markup.begin() + 3);
    EXPECT_EQ(FindNoCase(markup.begin() + 4, markup.end(), kUnbounded, "<input"),
              markup.begin() + 10);
    EXPECT_EQ(FindNoCase(markup.begin() + 4, markup.end() - 1, kUnbounded, "<input"), nullptr);
    EXPECT_EQ(FindNoCase(markup.begin(), markup.end(), kUnbounded, "<b"), nullptr);
}

TEST(EnvelopeScanners, FindNoCaseNeverMatchesANulByte) {
    const std::string text("ab\0de-abcde", 11);
    const Exact data(text);
    EXPECT_EQ(FindNoCase(data.begin(), data.end(), kUnbounded, "abcde"), data.begin() + 6);
    const Exact markup(std::string("<in\0ut<input", 12));
    EXPECT_EQ(FindNoCase(markup.begin(), markup.end(), kUnbounded, "<input"), markup.begin() + 6);
}

TEST(EnvelopeScanners, AttributeValueForms) {
    struct Case {
        const char* text;
        bool matches;
        size_t after;
    };
    const Case cases[] = {
        {"=\"varnorv\" ", true, 10},     {"='varnorv' ", true, 10},  {"=varnorv ", true, 8},
        {"  =  \"VarnOrv\">", true, 14}, {"=varnorvx>", true, 8},    {"=\"varnorvx\" ", false, 0},
        {"=\"varnorv\"", false, 0},      {"=varnorv", false, 0},     {" ", false, 0},
        {"x=\"varnorv\" ", false, 0},    {"=\"varnorv' ", false, 0}, {"= \"varnor", false, 0},
    };
    for (const auto& c : cases) {
        const Exact data(c.text);
        const uint8_t* after = nullptr;
        EXPECT_EQ(MatchAttributeValue(data.begin(), data.end(), "varnorv", &after), c.matches)
            << c.text;
        if (c.matches) {
            EXPECT_EQ(data.at(after), c.after) << c.text;
        }
    }
}

TEST(EnvelopeScanners, FindInputByNameWithItsValue) {
    const Exact data(
        "<p><INPUT TYPE=hidden NAME='varn-header' FORM=varnorv VALUE=\"abc;def\"> rest");
    const uint8_t* valueStart = nullptr;
    uint64_t valueLength = 0;
    const uint8_t* afterTag = nullptr;
    const uint8_t* input =
        FindInput(data.begin(), data.end(), "varn-header", &valueStart, &valueLength, &afterTag);
    ASSERT_EQ(input, data.begin() + 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(valueStart), valueLength - 1), "abc;def");
    EXPECT_EQ(data.at(afterTag), data.size() - 5);
    EXPECT_EQ(FindInput(data.begin(), data.end(), "varn-content"), nullptr);
}

TEST(EnvelopeScanners, FindInputSkipsTagsThatDoNotQualify) {
    struct Case {
        const char* name;
        const char* text;
        bool found;
    };
    const Case cases[] = {
        {"unquoted value", "<input form=varnorv name=varn-header value=abc>", false},
        {"other form", "<input form=\"other\" name=\"varn-header\" value=\"a\">", false},
        {"no form", "<input name=\"varn-header\" value=\"a\">", false},
        {"form word inside an earlier attribute",
         "<input class=\"formal\" form=\"varnorv\" name=\"varn-header\" value=\"a\">", false},
        {"value without equals sign", "<input form=varnorv name=varn-header value \"a\">", false},
        {"spaces around the equals sign", "<input form = varnorv name = varn-header value = 'a'>",
         true},
    };
    for (const auto& c : cases) {
        const Exact data(c.text);
        EXPECT_EQ(FindInput(data.begin(), data.end(), "varn-header") != nullptr, c.found) << c.name;
    }
    // A disqualified tag is passed over and the next one found.
    const Exact two(
        "<input form=x name=varn-header value='a'><input form=varnorv name=varn-header value='b'>");
    const uint8_t* valueStart = nullptr;
    ASSERT_NE(FindInput(two.begin(), two.end(), "varn-header", &valueStart), nullptr);
    EXPECT_EQ(*valueStart, 'b');
}

TEST(EnvelopeScanners, FindInputOnATagThatRunsToTheEnd) {
    const Exact data("<input form=varnorv name=varn-content value=\"abcdef");
    const uint8_t* valueStart = nullptr;
    uint64_t valueLength = 99;
    const uint8_t* afterTag = data.begin();
    ASSERT_NE(
        FindInput(data.begin(), data.end(), "varn-content", &valueStart, &valueLength, &afterTag),
        nullptr);
    EXPECT_EQ(valueLength, 0u);
    EXPECT_EQ(afterTag, nullptr);
    EXPECT_EQ(*valueStart, 'a');
}

TEST(EnvelopeScanners, ObjectWindowIs128BytesBehindTheObjectTag) {
    auto withGap = [](size_t gap) {
        std::string text = std::string(kMarker) + "<object" + std::string(gap, ' ') +
                           "data-varn-type=\"id\" ></object>" + std::string(128, ' ') +
                           "<object data-varn-type=\"recovery\" ></object>" +
                           std::string(128, ' ') +
                           "<input form=varnorv name=varn-header value=\"a\">";
        return text;
    };
    const Exact inside(withGap(114));
    EXPECT_EQ(LocateHeader(inside.begin(), inside.size()), ZAV_OK);
    const Exact outside(withGap(115));
    EXPECT_EQ(LocateHeader(outside.begin(), outside.size()), ZAV_ERR_ENVELOPE_PART_MISSING);
}

TEST(EnvelopeScanners, ObjectsCloserThanTheWindowHideEachOther) {
    const std::string text = std::string(kMarker) +
                             "<object data-varn-type=\"id\"></object>"
                             "<object data-varn-type=\"recovery\"></object>" +
                             std::string(200, ' ') +
                             "<input form=varnorv name=varn-header value=\"a\">";
    const Exact data(text);
    EXPECT_EQ(LocateHeader(data.begin(), data.size()), ZAV_ERR_ENVELOPE_PART_MISSING);
}

TEST(EnvelopeScanners, LocateHeaderOutcomes) {
    const Exact good(SampleEnvelope());
    const uint8_t* after = nullptr;
    const uint8_t* valueStart = nullptr;
    uint64_t valueLength = 0;
    ASSERT_EQ(LocateHeader(good.begin(), good.size(), &after, &valueStart, &valueLength), ZAV_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(valueStart), valueLength - 1), "RA==;WE1M");
    EXPECT_EQ(*after, '\n');

    EnvelopeParts noId;
    noId.idType = "\"other\"";
    const Exact missingId(SampleEnvelope(noId));
    EXPECT_EQ(LocateHeader(missingId.begin(), missingId.size()), ZAV_ERR_ENVELOPE_PART_MISSING);

    EnvelopeParts upper;
    upper.idType = "'ID'";
    const Exact upperId(SampleEnvelope(upper));
    EXPECT_EQ(LocateHeader(upperId.begin(), upperId.size()), ZAV_OK);

    const Exact noMarker(std::string(300, ' ') + SampleEnvelope());
    EXPECT_EQ(LocateHeader(noMarker.begin(), noMarker.size()), ZAV_ERR_NOT_PROTECTED);
    EXPECT_EQ(LocateHeader(good.begin(), 0), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(LocateHeader(nullptr, 10), ZAV_ERR_INVALID_ARGUMENT);
}

TEST(EnvelopeScanners, ContentValueIsFoundWholeOrCutShort) {
    const std::string whole = SampleEnvelope();
    const size_t valueOffset = whole.find("CHUNKTEXT");
    {
        const Exact data(whole);
        const uint8_t* valueStart = nullptr;
        EXPECT_EQ(LocateContent(data.begin(), data.size(), &valueStart), ZAV_OK);
        EXPECT_EQ(data.at(valueStart), valueOffset);
        uint32_t offset = 0;
        EXPECT_EQ(FindContentOffsetInBuffer(data.begin(), data.size(), &offset), ZAV_OK);
        EXPECT_EQ(offset, valueOffset);
    }
    {
        const Exact cut(whole.substr(0, valueOffset + 4));
        const uint8_t* valueStart = nullptr;
        EXPECT_EQ(LocateContent(cut.begin(), cut.size(), &valueStart), ZAV_WARN_CONTENT_NOT_FOUND);
        EXPECT_EQ(cut.at(valueStart), valueOffset);
        uint32_t offset = 0;
        EXPECT_EQ(FindContentOffsetInBuffer(cut.begin(), cut.size(), &offset), ZAV_OK);
        EXPECT_EQ(offset, valueOffset);
    }
}

TEST(EnvelopeScanners, DecryptionWantsTheContentInputRightBehindTheHeader) {
    EnvelopeParts parts;
    parts.between = "    <input form=\"varnorv\" type=\"text\" name=\"other\" value=\"o\">\n";
    const std::string text = SampleEnvelope(parts);
    const Exact data(text);
    const uint8_t* valueStart = nullptr;
    EXPECT_EQ(LocateContent(data.begin(), data.size(), &valueStart), ZAV_OK);
    EXPECT_EQ(data.at(valueStart), text.find("CHUNKTEXT"));
    uint32_t offset = 0;
    EXPECT_EQ(FindContentOffsetInBuffer(data.begin(), data.size(), &offset),
              ZAV_ERR_ENVELOPE_PART_MISSING);
}

TEST(EnvelopeScanners, EveryPrefixOfAnEnvelopeIsScannedWithinItsBounds) {
    const std::string whole = SampleEnvelope();
    const size_t valueOffset = whole.find("CHUNKTEXT");
    const size_t headerEnd = whole.find("\">\n    <input") + 2;
    for (size_t length = 1; length <= whole.size(); ++length) {
        const Exact data(whole.substr(0, length));
        const uint8_t* valueStart = nullptr;
        const ZAVerror located = LocateContent(data.begin(), data.size(), &valueStart);
        uint32_t offset = 0;
        const ZAVerror found = FindContentOffsetInBuffer(data.begin(), data.size(), &offset);
        if (located > ZAV_ERR_SERVICE_CLIENT) {
            EXPECT_EQ(data.at(valueStart), valueOffset) << length;
            EXPECT_EQ(found, ZAV_OK) << length;
        }
        if (found == ZAV_OK) {
            EXPECT_EQ(offset, valueOffset) << length;
        }
        // The header's own tag must be whole before anything behind it is looked for.
        if (length < headerEnd) {
            EXPECT_NE(found, ZAV_OK) << length;
        }
        ZAVDocumentHeaderImpl header;
        const ZAVerror rebuilt = RebuildTemplate(&header, data.begin(), data.size());
        if (rebuilt > ZAV_ERR_SERVICE_CLIENT) {
            EXPECT_NE(header.GetHtmlTemplate(), nullptr) << length;
        }
        std::string prologue;
        SplitPrologue(data.begin(), data.size(), &prologue);
    }
}

TEST(EnvelopeScanners, FileSearchLooksAtTheFirstBlockOnly) {
    using container_test::FileWith;
    EnvelopeParts parts;
    const std::string near = SampleEnvelope(parts);
    container_test::FilePtr nearFile = FileWith(container_test::Bytes(near.begin(), near.end()));
    uint32_t offset = 0;
    EXPECT_EQ(FindContentOffsetInFile(nearFile.get(), &offset), ZAV_OK);
    EXPECT_EQ(offset, near.find("CHUNKTEXT"));

    parts.between = std::string(kContentSearchSize, ' ');
    const std::string far = SampleEnvelope(parts);
    container_test::FilePtr farFile = FileWith(container_test::Bytes(far.begin(), far.end()));
    EXPECT_EQ(FindContentOffsetInFile(farFile.get(), &offset), ZAV_ERR_ENVELOPE_PART_MISSING);
    // The same data in a buffer is found.
    const Exact data(far);
    EXPECT_EQ(FindContentOffsetInBuffer(data.begin(), data.size(), &offset), ZAV_OK);

    container_test::FilePtr empty(tmpfile());
    EXPECT_EQ(FindContentOffsetInFile(empty.get(), &offset), ZAV_ERR_FILE_READ);
}

TEST(EnvelopeScanners, SplitPrologueNeedsAnObjectBehindAnHtmlStart) {
    std::string text;
    const Exact good(SampleEnvelope());
    ASSERT_EQ(SplitPrologue(good.begin(), good.size(), &text), ZAV_OK);
    EXPECT_EQ(text, std::string("<!DOCTYPE html>\n<!-- ID: ") + kMarker + " -->\n<html>\n");
    const Exact noHtml("<!DOCTYPE><object>");
    EXPECT_EQ(SplitPrologue(noHtml.begin(), noHtml.size(), &text), ZAV_ERR_INVALID_HEADER);
    const Exact noObject("<html><head>");
    EXPECT_EQ(SplitPrologue(noObject.begin(), noObject.size(), &text),
              ZAV_ERR_ENVELOPE_PART_MISSING);
    EXPECT_EQ(SplitPrologue(noObject.begin(), 6, &text), ZAV_ERR_ENVELOPE_PART_MISSING);
    EXPECT_EQ(SplitPrologue(noObject.begin(), 0, &text), ZAV_ERR_INVALID_ARGUMENT);
}

TEST(EnvelopeScanners, RebuiltTemplateIsTheEnvelopeWithoutObjectsAndInputs) {
    EnvelopeParts parts;
    parts.between = " \n\t <p>between</p>\n";
    parts.tail = "\r\n\n  </form>\n</body></html>\n";
    const Exact data(SampleEnvelope(parts));
    ZAVDocumentHeaderImpl header;
    ASSERT_EQ(RebuildTemplate(&header, data.begin(), data.size()), ZAV_OK);
    EXPECT_STREQ(header.GetHtmlTemplate(),
                 (std::string("<!DOCTYPE html>\n<!-- ID: ") + kMarker +
                  " -->\n<html>\n<head><title>t</title></head><body><p>x</p>"
                  "<form id=\"varnorv\">\n    <p>between</p>\n      </form>\n</body></html>\n")
                     .c_str());
}

TEST(EnvelopeScanners, RebuiltTemplateOfACutShortEnvelopeIsClosedSynthetically) {
    const std::string whole = SampleEnvelope();
    const std::string expected = std::string("<!DOCTYPE html>\n<!-- ID: ") + kMarker +
                                 " -->\n<html>\n<head><title>t</title></head><body><p>x</p>"
                                 "<form id=\"varnorv\">\n    \n<form></body></html>";
    for (const size_t length : {whole.find("CHUNKTEXT") + 3, whole.find("\">\n  </form>") + 2,
                                whole.find("\">\n  </form>") + 3}) {
        const Exact data(whole.substr(0, length));
        ZAVDocumentHeaderImpl header;
        ASSERT_EQ(RebuildTemplate(&header, data.begin(), data.size()), ZAV_WARN_CONTENT_NOT_FOUND)
            << length;
        EXPECT_STREQ(header.GetHtmlTemplate(), expected.c_str()) << length;
    }
}

TEST(EnvelopeScanners, RebuildRefusesAnEnvelopeWithoutItsParts) {
    const std::string whole = SampleEnvelope();
    struct Case {
        const char* name;
        std::string text;
    };
    auto without = [&](const std::string& part) {
        std::string text = whole;
        text.replace(text.find(part), part.size(), std::string(part.size(), ' '));
        return text;
    };
    const Case cases[] = {
        {"no head", without("<head>")},
        {"no head end", without("</head>")},
        {"no body", without("<body>")},
        {"no header input", without("name=\"varn-header\"")},
        {"no content input", without("name=\"varn-content\"")},
    };
    for (const auto& c : cases) {
        const Exact data(c.text);
        ZAVDocumentHeaderImpl header;
        EXPECT_EQ(RebuildTemplate(&header, data.begin(), data.size()), ZAV_ERR_TEMPLATE_INVALID)
            << c.name;
        EXPECT_EQ(header.GetHtmlTemplate(), nullptr) << c.name;
    }
}

}  // namespace
