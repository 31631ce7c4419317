// The version-2 container: an HTML page made from the tenant's template (the HtmlEnvelope) that
// a browser shows as the template with a notice, while two hidden inputs carry the document
// header and the encrypted content. This unit holds every fixed text of the envelope and the
// two rules that derive the envelope's frame from the template: the prologue and the template's
// cut points. It sits in the header layer because the header writes the envelope's head
// (envelope_head.h); the container writes the content and the tail and reads envelopes with the
// same texts.
//
// Envelope, in this order (T is the header's template text, copied byte for byte; in the ids and
// the tag, & " < > are written as the character references &amp; &quot; &lt; &gt;, so that they
// stay inside their attribute value and open no element):
//   EnvelopePrologue  doctype, "<!-- ID: " kEnvelopeMarker " -->", kNoticeComment, html start
//                     tag (BuildPrologue below)
//   IdObject          kObjectStart "id\"" then, for each of data-customerid, data-domainid and
//                     (when not empty) data-tag: kAttributeSeparator name "=\"" value "\"";
//                     then kObjectEnd
//   RecoveryObject    kObjectStart "recovery\"", data-content = Base64(recovery data),
//                     data-check = Base64(SHA-1(recovery data)), kObjectEnd
//   template head     T from the first "<head>" through the first "</head>" after it
//   template body     T from the first "<body>" after that up to the cut point (excluded)
//   HeaderInput       kInputIndent when the template has a tail point, else kFormStart; then
//                     kInputStart kHeaderInputName kValueStart
//                     Base64(SHA-1(records XML)) ";" Base64(records XML) kInputEnd
//   ContentInput      kInputIndent kInputStart kContentInputName kValueStart, the chunk texts
//                     of the content one after the other, kInputEnd
//   EnvelopeTail      T from the tail point through the first "</html>\n" after it, or
//                     kDefaultTail
// Base64 text never holds a quotation mark or an apostrophe, so readers end each value at the
// first of them. The content offset of a document is the envelope offset of the first chunk
// byte, right behind the ContentInput's opening.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "varnorv/zav_error.h"

namespace varnorv {

// The text that the envelope's prologue carries in its ID comment, and by which recognition
// tells an envelope.
constexpr char kEnvelopeMarker[] = "a0a73fe73d8f35d7527099156171838fdf140b79";
constexpr uint32_t kEnvelopeMarkerLength = sizeof(kEnvelopeMarker) - 1;
static_assert(kEnvelopeMarkerLength == 40, "the envelope marker is 40 characters");

namespace envelope {

template <size_t N>
constexpr size_t TextLength(const char (&)[N]) {
    return N - 1;
}

// No limit for FindNoCase: search up to the end.
constexpr uint64_t kUnbounded = UINT64_MAX;

// The first length bytes of data equal text without regard to ASCII case; a NUL byte in the data
// never matches.
bool EqualNoCase(const uint8_t* data, const char* text, size_t length);
// The first match of needle (ASCII case ignored) that lies wholly within [start, end) and within
// the first maxLength bytes from start (kUnbounded: no such limit); null when there is none or an
// argument is missing. *after (when asked) receives the byte behind the match. Never reads at or
// past end.
const uint8_t* FindNoCase(const uint8_t* start, const uint8_t* end, uint64_t maxLength,
                          const char* needle, const uint8_t** after = nullptr);

// Prologue.
constexpr char kDoctypeStart[] = "<!DOCTYPE html";
// Opens the ID comment behind the library's own doctype start (closing it first).
constexpr char kIdCommentAfterDoctype[] = ">\n<!-- ID: ";
// Opens the ID comment behind a doctype that the template brings along.
constexpr char kIdCommentAfterTemplate[] = "\n<!-- ID: ";
constexpr char kIdCommentEnd[] = " -->\n";
constexpr char kNoticeComment[] =
    "<!--This file is protected by Varnholt(TM) Orvessa(ORV),\n"
    "and only authorized users may access it.To view this file, download it to\n"
    "your device and follow the instructions. -->\n";
// The html start tag of a template that has none before its head.
constexpr char kDefaultHtmlStart[] =
    "<html xmlns:w=\"urn:schemas-microsoft-com:office:word\" "
    "xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" lang=\"en\">";
// Ends the prologue.
constexpr char kPrologueEnd[] = "\n";
// Where the marker stands in a prologue that the library builds from scratch.
constexpr size_t kOwnMarkerOffset = TextLength(kDoctypeStart) + TextLength(kIdCommentAfterDoctype);

// Hidden objects.
constexpr char kObjectStart[] =
    "<object style=\"display:none\" type=\"application/octet-stream\" data-varn-type=\"";
constexpr char kObjectKindEnd[] = "\"";
constexpr char kAttributeSeparator[] = " \n  ";
constexpr char kAttributeValueStart[] = "=\"";
constexpr char kAttributeValueEnd[] = "\"";
constexpr char kObjectEnd[] = "></object> \n\n";
constexpr char kIdObjectKind[] = "id";
constexpr char kRecoveryObjectKind[] = "recovery";
constexpr char kCustomerIdAttribute[] = "data-customerid";
constexpr char kDomainIdAttribute[] = "data-domainid";
constexpr char kTagAttribute[] = "data-tag";
constexpr char kRecoveryContentAttribute[] = "data-content";
constexpr char kRecoveryCheckAttribute[] = "data-check";

// Form and inputs.
constexpr char kFormStart[] = "<form id=\"varnorv\">\n    ";
constexpr char kInputIndent[] = "    ";
constexpr char kInputStart[] = "<input form=\"varnorv\" type=\"hidden\" name=";
constexpr char kHeaderInputName[] = "\"varn-header\"";
constexpr char kContentInputName[] = "\"varn-content\"";
constexpr char kValueStart[] = " value=\"";
// Separates the records digest from the records in the header input's value.
constexpr char kDigestSeparator = ';';
constexpr char kInputEnd[] = "\">\n";
constexpr char kDefaultTail[] = "  </form>\n</body></html>\n";
// The ContentInput up to its first chunk byte.
constexpr char kContentInputOpening[] =
    "    <input form=\"varnorv\" type=\"hidden\" name=\"varn-content\" value=\"";
constexpr size_t kContentInputOpeningLength = TextLength(kContentInputOpening);

// Template texts, matched exactly (case-sensitive) when the template is cut into parts.
constexpr char kHeadStartTag[] = "<head>";
constexpr char kHeadEndTag[] = "</head>";
constexpr char kBodyStartTag[] = "<body>";
constexpr char kFormEndTag[] = "</form>";
constexpr char kBodyEndTag[] = "</body>";
constexpr char kHtmlEndLine[] = "</html>\n";
// Each search for a later "</form>" starts this many bytes behind the previous match.
constexpr size_t kFormEndStep = 6;

// Template texts matched without regard to ASCII case when the prologue is built.
constexpr char kHeadPrefix[] = "<head";
constexpr char kHtmlPrefix[] = "<html";

static_assert(TextLength(kDoctypeStart) == 14, "doctype start");
static_assert(TextLength(kIdCommentAfterDoctype) == 11, "ID comment start after the doctype");
static_assert(TextLength(kIdCommentAfterTemplate) == 10, "ID comment start after a doctype");
static_assert(TextLength(kEnvelopeMarker) == 40, "marker");
static_assert(TextLength(kIdCommentEnd) == 5, "ID comment end");
static_assert(TextLength(kDefaultHtmlStart) == 115, "default html start tag");
static_assert(kOwnMarkerOffset == 25, "the marker of a built prologue starts at 25");
static_assert(TextLength(kObjectStart) == 77, "object start");
static_assert(TextLength(kAttributeSeparator) == 4, "attribute separator");
static_assert(TextLength(kAttributeValueStart) == 2, "attribute value start");
static_assert(TextLength(kObjectEnd) == 13, "object end");
static_assert(TextLength(kFormStart) == 24, "form start");
static_assert(TextLength(kInputIndent) == 4, "input indent");
static_assert(TextLength(kInputStart) == 41, "input start");
static_assert(TextLength(kHeaderInputName) == 13, "header input name");
static_assert(TextLength(kContentInputName) == 14, "content input name");
static_assert(TextLength(kValueStart) == 8, "value start");
static_assert(TextLength(kInputEnd) == 3, "input end");
static_assert(TextLength(kDefaultTail) == 25, "default tail");
static_assert(kContentInputOpeningLength == TextLength(kInputIndent) + TextLength(kInputStart) +
                                                TextLength(kContentInputName) +
                                                TextLength(kValueStart),
              "the content input's opening is indent, input start, name and value start");
static_assert(kContentInputOpeningLength == 67, "content input opening");

// Where the template's parts lie, as offsets into the template text.
struct TemplateLayout {
    // The template head: [headBegin, headEnd).
    size_t headBegin = 0;
    size_t headEnd = 0;
    // The template body: [bodyBegin, cut).
    size_t bodyBegin = 0;
    size_t cut = 0;
    // True when the template's last form takes the inputs; its tail then starts at cut.
    bool hasTailPoint = false;
};

// Builds the EnvelopePrologue for the template (null: none) into *out:
//  1. the template's text before its first "<head" (any case) already holds the doctype start,
//     the marker and "<html": that text, unchanged;
//  2. it holds the doctype start and "<html" but no marker: the template up to and including
//     its first ">", the ID comment and notice, the template from "<html" up to "<head", "\n";
//     ZAV_ERR_INVALID_HEADER when no ">" precedes "<head";
//  3. otherwise a doctype of its own, the ID comment and notice, the template's html start up
//     to "<head" (or kDefaultHtmlStart), "\n".
// ZAV_ERR_OUT_OF_MEMORY when the text cannot be held.
ZAVerror BuildPrologue(const char* templateText, std::string* out);

// Cuts the template into head, body and tail; ZAV_ERR_TEMPLATE_INVALID when it lacks "<head>",
// a "</head>" behind it, a "<body>" behind that, or (with no "</form>" in the body) "</body>".
// The cut point is the last "</form>" behind "<body>", moved back over the spaces before it
// (then also the tail point), or else the first "</body>". A template refused for its body
// still has its head in the layout (headEnd is 0 only when there is no head).
ZAVerror LayOutTemplate(const char* templateText, TemplateLayout* layout);

}  // namespace envelope

}  // namespace varnorv
