// The envelope's frame as the template dictates it: the prologue's three forms and the cut of the
// template into head, body and tail. The expected texts are written out here in full, so a slip
// in any fixed text of the envelope shows.
#include "header/envelope_format.h"

#include <gtest/gtest.h>

#include <string>

#include "container/envelope_scanners.h"
#include "container/envelope_writer.h"

using namespace varnorv;

namespace {

using envelope::BuildPrologue;
using envelope::EnvelopeTailFor;
using envelope::LayOutTemplate;
using envelope::TemplateLayout;

const std::string kMarker = "a0a73fe73d8f35d7527099156171838fdf140b79";
const std::string kNotice =
    "<!--This file is protected by Varnholt(TM) Orvessa(ORV),\n"
    "and only authorized users may access it.To view this file, download it to\n"
    "your device and follow the instructions. -->\n";
const std::string kOwnIdComment = "<!DOCTYPE html>\n<!-- ID: " + kMarker + " -->\n" + kNotice;
const std::string kDefaultHtml =
    "<html xmlns:w=\"urn:schemas-microsoft-com:office:word\" "
    "xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" lang=\"en\">";

std::string Prologue(const char* templateText, ZAVerror expected = ZAV_OK) {
    std::string out = "stale";
    EXPECT_EQ(BuildPrologue(templateText, &out), expected) << templateText;
    return out;
}

TEST(EnvelopePrologue, WithoutATemplateTheLibraryWritesItsOwn) {
    const std::string prologue = Prologue(nullptr);
    EXPECT_EQ(prologue, kOwnIdComment + kDefaultHtml + "\n");
    EXPECT_EQ(prologue.find(kMarker), 25u);
    EXPECT_EQ(kDefaultHtml.size(), 115u);
}

TEST(EnvelopePrologue, ThreeFormsByWhatPrecedesTheHead) {
    struct Case {
        const char* name;
        const char* templateText;
        std::string prologue;
    };
    const Case cases[] = {
        {"no head at all", "<html><body>x</body></html>", kOwnIdComment + kDefaultHtml + "\n"},
        {"html start kept, no doctype", "<html lang=\"de\">\n<head><title>t</title></head>",
         kOwnIdComment + "<html lang=\"de\">\n" + "\n"},
        {"doctype without html start", "<!DOCTYPE html>\n<head></head>",
         kOwnIdComment + kDefaultHtml + "\n"},
        {"doctype and html: the text between them is left out",
         "<!doctype HTML public>\n<!-- note -->\n<HTML class=\"a\"><head></head>",
         "<!doctype HTML public>" + std::string("\n<!-- ID: ") + kMarker + " -->\n" + kNotice +
             "<HTML class=\"a\">\n"},
        {"already an envelope prologue: copied unchanged",
         "<!DOCTYPE html>\n<!-- ID: A0A73FE73D8F35D7527099156171838FDF140B79 -->\n<html>\n"
         "<head></head>",
         "<!DOCTYPE html>\n<!-- ID: A0A73FE73D8F35D7527099156171838FDF140B79 -->\n<html>\n"},
        {"a header element before the head decides the cut",
         "<html><header>h</header><head></head>", kOwnIdComment + "<html>" + "\n"},
        {"a head written in capitals still counts", "<html><HEAD></HEAD>",
         kOwnIdComment + "<html>" + "\n"},
        {"landmarks behind the head do not count", "<head></head><!DOCTYPE html><html>",
         kOwnIdComment + kDefaultHtml + "\n"},
        {"shorter than the head's start tag", "<hea", kOwnIdComment + kDefaultHtml + "\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Prologue(c.templateText), c.prologue) << c.name;
    }
}

TEST(EnvelopePrologue, DoctypeAndHtmlWithoutAnyClosingBracketIsRefused) {
    std::string out;
    EXPECT_EQ(BuildPrologue("<!DOCTYPE html<html<head></head>", &out), ZAV_ERR_INVALID_HEADER);
    EXPECT_TRUE(out.empty());
}

struct Cut {
    std::string head;
    std::string body;
    bool hasTailPoint;
    std::string tail;
};

Cut CutOf(const char* templateText) {
    TemplateLayout layout;
    EXPECT_EQ(LayOutTemplate(templateText, &layout), ZAV_OK) << templateText;
    const std::string text(templateText);
    Cut cut;
    cut.head = text.substr(layout.headBegin, layout.headEnd - layout.headBegin);
    cut.body = text.substr(layout.bodyBegin, layout.cut - layout.bodyBegin);
    cut.hasTailPoint = layout.hasTailPoint;
    cut.tail =
        std::string(EnvelopeTailFor(layout.hasTailPoint ? templateText + layout.cut : nullptr));
    return cut;
}

TEST(EnvelopeTemplateCut, WithoutAFormTheBodyEndsAtItsEndTagAndTheDefaultTailCloses) {
    const Cut cut = CutOf("<html><head><title>t</title></head>\n<body><p>x</p></body></html>\n");
    EXPECT_EQ(cut.head, "<head><title>t</title></head>");
    EXPECT_EQ(cut.body, "<body><p>x</p>");
    EXPECT_FALSE(cut.hasTailPoint);
    EXPECT_EQ(cut.tail, "  </form>\n</body></html>\n");
}

TEST(EnvelopeTemplateCut, TheLastFormTakesTheInputsAndItsEndMovesBehindThem) {
    const Cut cut =
        CutOf("<head></head><body><form a></form><form b>\n   </form>\n</body></html>\ntrailer");
    EXPECT_EQ(cut.body, "<body><form a></form><form b>\n");
    EXPECT_TRUE(cut.hasTailPoint);
    EXPECT_EQ(cut.tail, "   </form>\n</body></html>\n");
}

TEST(EnvelopeTemplateCut, ATemplateEndingWithoutALineFeedGetsTheDefaultTail) {
    const Cut cut = CutOf("<head></head><body><form></form></body></html>");
    EXPECT_EQ(cut.body, "<body><form>");
    EXPECT_TRUE(cut.hasTailPoint);
    EXPECT_EQ(cut.tail, "  </form>\n</body></html>\n");
}

TEST(EnvelopeTemplateCut, PartsAreMatchedExactlyAndInOrder) {
    const char* const refused[] = {
        nullptr,
        "",
        "<HEAD></HEAD><body></body>",
        "<head><body></body>",
        "<head></head></body><body>",
        "<body></body><head></head>",
        "<head></head><body>no end",
        "<head></head><body",
    };
    for (const char* text : refused) {
        TemplateLayout layout;
        EXPECT_EQ(LayOutTemplate(text, &layout), ZAV_ERR_TEMPLATE_INVALID)
            << (text != nullptr ? text : "(null)");
    }
    // A "</form>" before "<body>" does not count for the cut.
    const Cut cut = CutOf("<head></form></head><body>b</body>");
    EXPECT_EQ(cut.body, "<body>b");
    EXPECT_FALSE(cut.hasTailPoint);
}

}  // namespace
