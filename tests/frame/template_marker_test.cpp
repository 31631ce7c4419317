#include "frame/template_marker.h"

#include <gtest/gtest.h>

#include <string>

#include "varnorv/varnorv.h"

using namespace varnorv;

namespace {

// Written into the out-values beforehand, to see which ones a call wrote.
constexpr uint32_t kUntouched = 99;

std::string Page(const std::string& head) {
    return "<!DOCTYPE html>\n<html><head><title>Protected</title>" + head +
           "</head><body><p>Open this document with the viewer.</p></body></html>";
}

std::string Marker(const std::string& version, const std::string& usage) {
    std::string tag = "<meta name=\"varnorv-template\" content=\"template-details\"";
    if (!version.empty()) {
        tag += " data-varnorv-version=\"" + version + "\"";
    }
    if (!usage.empty()) {
        tag += " data-varnorv-usage=\"" + usage + "\"";
    }
    return tag + ">";
}

enum class Ask { kVersion, kUsage, kBoth };

struct MarkerCase {
    const char* what;
    std::string text;
    Ask ask;
    ZAVerror expected;
    uint32_t version;
    uint32_t usage;
};

TEST(TemplateMarker, ReadsVersionAndUsageOfTheMarker) {
    const MarkerCase cases[] = {
        {"version 2, default", Page(Marker("v2.0", "default")), Ask::kBoth, ZAV_OK, 2, 1},
        {"version 1, agentless", Page(Marker("v1.1", "agentless")), Ask::kBoth, ZAV_OK, 1, 2},
        {"capital letters in names and values",
         Page("<META NAME=\"VarnOrv-Template\" CONTENT=\"Template-Details\" "
              "DATA-VARNORV-VERSION=\"V2.0\" Data-VarnOrv-Usage=\"AGENTLESS\">"),
         Ask::kBoth, ZAV_OK, 2, 2},
        {"another version value", Page(Marker("v3.0", "default")), Ask::kBoth, ZAV_OK, 0, 1},
        {"another usage value", Page(Marker("v2.0", "kiosk")), Ask::kBoth, ZAV_OK, 2, 0},
        {"no usage, version asked", Page(Marker("v2.0", "")), Ask::kVersion, ZAV_OK, 2, kUntouched},
        {"no version, usage asked", Page(Marker("", "default")), Ask::kUsage, ZAV_OK, kUntouched,
         1},
        // The version is stored before the missing usage ends the call.
        {"no usage, both asked", Page(Marker("v2.0", "")), Ask::kBoth, ZAV_ERR_TEMPLATE_INVALID, 2,
         0},
        {"no version, both asked", Page(Marker("", "default")), Ask::kBoth,
         ZAV_ERR_TEMPLATE_INVALID, kUntouched, 0},
        {"an earlier tag names both words but is no marker",
         Page("<meta name=\"description\" content=\"varnorv-template template-details\">" +
              Marker("v1.1", "agentless")),
         Ask::kBoth, ZAV_OK, 1, 2},
        {"the first marker counts", Page(Marker("v1.1", "default") + Marker("v2.0", "agentless")),
         Ask::kBoth, ZAV_OK, 1, 1},
        {"name without the content value",
         Page("<meta name=\"varnorv-template\" content=\"template-details-x\" "
              "data-varnorv-version=\"v2.0\" data-varnorv-usage=\"default\">"),
         Ask::kBoth, ZAV_ERR_MISSING_FIELD, kUntouched, 0},
        {"other meta tags only", Page("<meta charset=\"utf-8\"><meta name=\"viewport\">"),
         Ask::kBoth, ZAV_ERR_MISSING_FIELD, kUntouched, 0},
        {"no meta tag", Page(""), Ask::kBoth, ZAV_ERR_MISSING_FIELD, kUntouched, 0},
        {"the marker words outside a meta tag",
         Page("<link name=\"varnorv-template\" content=\"template-details\">"), Ask::kBoth,
         ZAV_ERR_MISSING_FIELD, kUntouched, 0},
        {"an unclosed meta at the end",
         "<html><head><meta name=\"varnorv-template\" content=\"template-details\" "
         "data-varnorv-version=\"v2.0\" data-varnorv-usage=\"default\"",
         Ask::kBoth, ZAV_ERR_TEMPLATE_INVALID, kUntouched, 0},
        {"an unclosed meta after a closed one",
         "<html><head><meta charset=\"utf-8\"><meta name=\"varnorv-template\"", Ask::kBoth,
         ZAV_ERR_TEMPLATE_INVALID, kUntouched, 0},
        {"empty template", "", Ask::kBoth, ZAV_ERR_NO_TEMPLATE, kUntouched, 0},
    };
    for (const MarkerCase& c : cases) {
        uint32_t version = kUntouched;
        uint32_t usage = kUntouched;
        EXPECT_EQ(ZAVGetHtmlTemplateVersionAndUsage(c.text.c_str(),
                                                    c.ask == Ask::kUsage ? nullptr : &version,
                                                    c.ask == Ask::kVersion ? nullptr : &usage),
                  c.expected)
            << c.what;
        EXPECT_EQ(version, c.version) << c.what;
        if (c.ask != Ask::kVersion) {
            EXPECT_EQ(usage, c.usage) << c.what;
        } else {
            EXPECT_EQ(usage, kUntouched) << c.what;
        }
    }
}

TEST(TemplateMarker, RefusesMissingArgumentsWithoutTouchingTheResults) {
    uint32_t version = kUntouched;
    uint32_t usage = kUntouched;
    EXPECT_EQ(ZAVGetHtmlTemplateVersionAndUsage(nullptr, &version, &usage),
              ZAV_ERR_INVALID_ARGUMENT);
    const std::string page = Page(Marker("v2.0", "default"));
    EXPECT_EQ(ZAVGetHtmlTemplateVersionAndUsage(page.c_str(), nullptr, nullptr),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(version, kUntouched);
    EXPECT_EQ(usage, kUntouched);
}

TEST(TemplateMarker, ReadsTheTemplateTheServerInfoStores) {
    // A stored template always ends with an opened hidden division; the marker check must not
    // stumble over it.
    const std::string stored = Page(Marker("v2.0", "agentless")) + "<div style=\"display:none\">";
    uint32_t version = 0;
    uint32_t usage = 0;
    EXPECT_EQ(ZAVGetHtmlTemplateVersionAndUsage(stored.c_str(), &version, &usage), ZAV_OK);
    EXPECT_EQ(version, kTemplateVersion2);
    EXPECT_EQ(usage, kTemplateUsageAgentless);
}

}  // namespace
