#include "header/envelope_format.h"

#include <libxml/xmlstring.h>
#include <string.h>

#include <new>
#include <string_view>

namespace varnorv {

namespace envelope {
namespace {

uint8_t LowerAscii(uint8_t byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<uint8_t>(byte - 'A' + 'a') : byte;
}

const uint8_t* Bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

void AppendRange(std::string* out, const uint8_t* from, const uint8_t* to) {
    out->append(reinterpret_cast<const char*>(from), static_cast<size_t>(to - from));
}

}  // namespace

bool EqualNoCase(const uint8_t* data, const char* text, size_t length) {
    // Stops at a NUL in the data, which therefore never matches.
    return xmlStrncasecmp(data, reinterpret_cast<const xmlChar*>(text), static_cast<int>(length)) ==
           0;
}

const uint8_t* FindNoCase(const uint8_t* start, const uint8_t* end, uint64_t maxLength,
                          const char* needle, const uint8_t** after) {
    if (start == nullptr || end == nullptr || start >= end || needle == nullptr) {
        return nullptr;
    }
    const size_t needleLength = strlen(needle);
    const size_t available = static_cast<size_t>(end - start);
    if (needleLength == 0 || needleLength > available) {
        return nullptr;
    }
    const size_t range = maxLength == kUnbounded || maxLength > available
                             ? available
                             : static_cast<size_t>(maxLength);
    if (range < needleLength) {
        return nullptr;
    }
    const uint8_t first = LowerAscii(static_cast<uint8_t>(needle[0]));
    const size_t last = range - needleLength;
    // Most needles start with markup ("<", ">", a quote), which has one case: memchr then skips
    // the chunk region of an envelope at memory speed instead of a byte at a time.
    const bool oneCase = first < 'a' || first > 'z';
    for (size_t offset = 0; offset <= last; ++offset) {
        if (oneCase) {
            const void* hit = memchr(start + offset, first, last - offset + 1);
            if (hit == nullptr) {
                return nullptr;
            }
            offset = static_cast<size_t>(static_cast<const uint8_t*>(hit) - start);
        } else if (LowerAscii(start[offset]) != first) {
            continue;
        }
        if (EqualNoCase(start + offset, needle, needleLength)) {
            if (after != nullptr) {
                *after = start + offset + needleLength;
            }
            return start + offset;
        }
    }
    return nullptr;
}

ZAVerror BuildPrologue(const char* templateText, std::string* out) {
    out->clear();
    const uint8_t* text = Bytes(templateText);
    const uint8_t* end = text != nullptr ? text + strlen(templateText) : nullptr;
    const uint8_t* head = FindNoCase(text, end, kUnbounded, kHeadPrefix);
    // The three landmarks count only before the head, so a template body that quotes them
    // changes nothing.
    const uint8_t* doctype = FindNoCase(text, head, kUnbounded, kDoctypeStart);
    const uint8_t* marker = FindNoCase(text, head, kUnbounded, kEnvelopeMarker);
    const uint8_t* html = FindNoCase(text, head, kUnbounded, kHtmlPrefix);
    try {
        if (doctype != nullptr && marker != nullptr && html != nullptr) {
            // A template rebuilt from an envelope already carries the prologue.
            AppendRange(out, text, head);
            return ZAV_OK;
        }
        if (doctype != nullptr && html != nullptr) {
            const uint8_t* doctypeClose = FindNoCase(text, head, kUnbounded, ">");
            if (doctypeClose == nullptr) {
                return ZAV_ERR_INVALID_HEADER;
            }
            AppendRange(out, text, doctypeClose + 1);
            out->append(kIdCommentAfterTemplate);
            out->append(kEnvelopeMarker);
            out->append(kIdCommentEnd);
            out->append(kNoticeComment);
            AppendRange(out, html, head);
            out->append(kPrologueEnd);
            return ZAV_OK;
        }
        out->append(kDoctypeStart);
        out->append(kIdCommentAfterDoctype);
        out->append(kEnvelopeMarker);
        out->append(kIdCommentEnd);
        out->append(kNoticeComment);
        if (html != nullptr) {
            AppendRange(out, html, head);
        } else {
            out->append(kDefaultHtmlStart);
        }
        out->append(kPrologueEnd);
        return ZAV_OK;
    } catch (const std::bad_alloc&) {
        out->clear();
        return ZAV_ERR_OUT_OF_MEMORY;
    }
}

ZAVerror LayOutTemplate(const char* templateText, TemplateLayout* layout) {
    *layout = TemplateLayout{};
    if (templateText == nullptr) {
        return ZAV_ERR_TEMPLATE_INVALID;
    }
    const std::string_view text(templateText);
    constexpr size_t kNone = std::string_view::npos;
    const size_t headBegin = text.find(kHeadStartTag);
    if (headBegin == kNone) {
        return ZAV_ERR_TEMPLATE_INVALID;
    }
    const size_t headClose = text.find(kHeadEndTag, headBegin + TextLength(kHeadStartTag));
    if (headClose == kNone) {
        return ZAV_ERR_TEMPLATE_INVALID;
    }
    const size_t headEnd = headClose + TextLength(kHeadEndTag);
    // The head is known from here on, also when the body then cannot be cut.
    layout->headBegin = headBegin;
    layout->headEnd = headEnd;
    const size_t bodyBegin = text.find(kBodyStartTag, headEnd);
    if (bodyBegin == kNone) {
        return ZAV_ERR_TEMPLATE_INVALID;
    }
    const size_t bodyContent = bodyBegin + TextLength(kBodyStartTag);
    size_t formEnd = text.find(kFormEndTag, bodyContent);
    size_t cut = kNone;
    if (formEnd != kNone) {
        // The inputs go into the template's last form, before the spaces that indent its end.
        for (size_t next = formEnd; next != kNone;
             next = text.find(kFormEndTag, formEnd + kFormEndStep)) {
            formEnd = next;
        }
        cut = formEnd;
        while (cut > bodyContent && text[cut - 1] == ' ') {
            --cut;
        }
        layout->hasTailPoint = true;
    } else {
        cut = text.find(kBodyEndTag, bodyContent);
        if (cut == kNone) {
            return ZAV_ERR_TEMPLATE_INVALID;
        }
    }
    layout->bodyBegin = bodyBegin;
    layout->cut = cut;
    return ZAV_OK;
}

}  // namespace envelope

}  // namespace varnorv
