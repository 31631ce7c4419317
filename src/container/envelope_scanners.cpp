/*
 * Locates the parts of an envelope by searching its raw bytes for tag and attribute words, and
 * puts the template together again from the pieces around the two inputs. LocateHeader goes first:
 * it passes over the objects and yields the position behind the header input, from which the
 * content input is then searched for. FindInput judges one whole tag at a time, while
 * FindContentValue accepts a tag with no end, for data that stops inside the content. No state is
 * kept between calls; each step builds on positions returned by the step before.
 */
#include "container/envelope_scanners.h"

#include <libxml/xmlstring.h>
#include <string.h>
#include <sys/types.h>

#include <memory>
#include <new>

#include "container/recognition.h"
#include "frame/result.h"
#include "header/envelope_format.h"
#include "header/header_v1.h"

namespace varnorv {

namespace envelope {
namespace {

// The opening-tag words stop before any attribute or ">", so a tag is found with or without
// attributes.
constexpr char kObjectTag[] = "<object";
constexpr char kObjectTypeAttribute[] = "data-varn-type";
constexpr char kInputTag[] = "<input";
constexpr char kTagClose[] = ">";
constexpr char kFormAttribute[] = "form";
constexpr char kNameAttribute[] = "name";
constexpr char kValueAttribute[] = "value";
constexpr char kHtmlTag[] = "<html";
constexpr char kHeadTag[] = "<head";
constexpr char kHeadEnd[] = "</head>";
constexpr char kBodyTag[] = "<body";
constexpr char kIdKind[] = "id";
constexpr char kRecoveryKind[] = "recovery";
constexpr char kFormId[] = "varnorv";
constexpr char kHeaderName[] = "varn-header";
constexpr char kContentName[] = "varn-content";

// sizeof counts the closing NUL, hence the minus one: "<object" gives 7 and "<body" gives 5.
constexpr size_t kObjectTagLength = sizeof(kObjectTag) - 1;
constexpr size_t kObjectTypeLength = sizeof(kObjectTypeAttribute) - 1;
constexpr size_t kInputTagLength = sizeof(kInputTag) - 1;
constexpr size_t kBodyTagLength = sizeof(kBodyTag) - 1;
// FindContentValue wants this much behind "<input" before it looks for the name.
constexpr size_t kMinInputRest = 4;

bool IsQuote(uint8_t byte) { return byte == '"' || byte == '\''; }

// Skips the space character alone; a tab or line break around the "=" makes the attribute fail to
// match. May return end, so callers test before they read.
const uint8_t* SkipSpaces(const uint8_t* position, const uint8_t* end) {
    while (position < end && *position == ' ') {
        ++position;
    }
    return position;
}

// position + count when that stays within [position, end]; null otherwise.
const uint8_t* Advance(const uint8_t* position, const uint8_t* end, size_t count) {
    // The distance is compared before the addition, so no pointer beyond end is ever formed.
    // position must not lie behind end, or the cast would turn a negative distance into a huge
    // one. The result may equal end.
    return static_cast<size_t>(end - position) >= count ? position + count : nullptr;
}

// The opening quote of an attribute whose name ends at nameEnd: spaces, "=", spaces, a quote,
// all before end; null when the value is not quoted.
const uint8_t* OpeningQuote(const uint8_t* nameEnd, const uint8_t* end) {
    // Stricter than MatchAttributeValue, which also takes bare text: FindInput needs the quote
    // byte itself to look for its partner.
    const uint8_t* position = SkipSpaces(nameEnd, end);
    if (position >= end || *position != '=') {
        return nullptr;
    }
    position = SkipSpaces(position + 1, end);
    return position < end && IsQuote(*position) ? position : nullptr;
}

// The tag [tagBody, tagEnd) of an input (behind "<input") is the form's input named name with a
// quoted value.
bool InputTagMatches(const uint8_t* tagBody, const uint8_t* tagEnd, const char* name,
                     const uint8_t** quote) {
    // The three words are each searched from the start of the tag, so form, name and value may
    // stand in any order here, unlike in FindContentValue.
    const uint8_t* formEnd = nullptr;
    const uint8_t* nameEnd = nullptr;
    const uint8_t* valueEnd = nullptr;
    // Only the first occurrence of each word counts: one inside another attribute's text
    // disqualifies the tag.
    if (FindNoCase(tagBody, tagEnd, kUnbounded, kFormAttribute, &formEnd) == nullptr ||
        !MatchAttributeValue(formEnd, tagEnd, kFormId) ||
        FindNoCase(tagBody, tagEnd, kUnbounded, kNameAttribute, &nameEnd) == nullptr ||
        !MatchAttributeValue(nameEnd, tagEnd, name) ||
        FindNoCase(tagBody, tagEnd, kUnbounded, kValueAttribute, &valueEnd) == nullptr) {
        return false;
    }
    *quote = OpeningQuote(valueEnd, tagEnd);
    return *quote != nullptr;
}

// The first double or single quote in [from, end).
const uint8_t* FindQuote(const uint8_t* from, const uint8_t* end) {
    // Takes whichever quote kind comes first and steps over everything before it.
    for (; from < end; ++from) {
        if (IsQuote(*from)) {
            return from;
        }
    }
    return nullptr;
}

}  // namespace

bool MatchAttributeValue(const uint8_t* position, const uint8_t* end, const char* value,
                         const uint8_t** after) {
    if (position == nullptr || end == nullptr || value == nullptr || position >= end) {
        return false;
    }
    position = SkipSpaces(position, end);
    if (position == end || *position != '=') {
        return false;
    }
    position = SkipSpaces(position + 1, end);
    const size_t valueLength = strlen(value);
    const size_t remaining = static_cast<size_t>(end - position);
    // The value stands in double quotes, in single quotes or bare (0); the text is bytes.
    for (const uint8_t quote : {uint8_t{'"'}, uint8_t{'\''}, uint8_t{0}}) {
        const size_t quotes = quote != 0 ? 2 : 0;
        const size_t formLength = valueLength + quotes;
        // At least one byte must follow the form.
        if (formLength >= remaining) {
            continue;
        }
        const bool matches = quote != 0 ? position[0] == quote &&
                                              EqualNoCase(position + 1, value, valueLength) &&
                                              position[valueLength + 1] == quote
                                        : EqualNoCase(position, value, valueLength);
        if (matches) {
            if (after != nullptr) {
                *after = position + formLength;
            }
            return true;
        }
    }
    return false;
}

// Goes from tag to tag: each "<input" is cut at its first ">", tested within those bounds alone,
// and left behind if it does not match. The outputs are written only on a match, so a null result
// leaves the caller's variables as they were.
const uint8_t* FindInput(const uint8_t* start, const uint8_t* end, const char* name,
                         const uint8_t** valueStart, uint64_t* valueLength,
                         const uint8_t** afterTag) {
    if (start == nullptr || end == nullptr || name == nullptr || start >= end) {
        return nullptr;
    }
    for (const uint8_t* from = start; static_cast<size_t>(end - from) >= kInputTagLength;) {
        const uint8_t* tagBody = nullptr;
        const uint8_t* input = FindNoCase(from, end, kUnbounded, kInputTag, &tagBody);
        if (input == nullptr) {
            return nullptr;
        }
        const uint8_t* close = FindNoCase(tagBody, end, kUnbounded, kTagClose);
        // Without a ">" the tag runs to the end of the data, so an input that was cut short can
        // still match.
        const uint8_t* tagEnd = close != nullptr ? close : end;
        const uint8_t* quote = nullptr;
        if (InputTagMatches(tagBody, tagEnd, name, &quote)) {
            // Only the same kind of quote closes the value. The length reported below is closing
            // minus quote, one more than the value's bytes: "abc" gives 4 and an empty value gives
            // 1, which leaves 0 free to mean that no closing quote was found.
            const uint8_t* closing = static_cast<const uint8_t*>(
                memchr(quote + 1, *quote, static_cast<size_t>(tagEnd - (quote + 1))));
            if (valueStart != nullptr) {
                *valueStart = quote + 1;
            }
            if (valueLength != nullptr) {
                *valueLength = closing != nullptr ? static_cast<uint64_t>(closing - quote) : 0;
            }
            if (afterTag != nullptr) {
                *afterTag = close != nullptr ? close + 1 : nullptr;
            }
            return input;
        }
        // An unclosed tag takes up all the remaining bytes, so there is no further tag to try.
        if (close == nullptr) {
            return nullptr;
        }
        from = close + 1;
    }
    return nullptr;
}

// Works without looking for the tag's ">", because the value may fill the rest of the data. The
// price is a fixed order: value must come behind the name's value, and form must come before
// value.
const uint8_t* FindContentValue(const uint8_t* start, const uint8_t* end,
                                const uint8_t** valueStart) {
    if (start == nullptr || end == nullptr || start >= end ||
        static_cast<size_t>(end - start) < kInputTagLength) {
        return nullptr;
    }
    const uint8_t* inputEnd = nullptr;
    if (FindNoCase(start, end, kUnbounded, kInputTag, &inputEnd) == nullptr ||
        static_cast<size_t>(end - inputEnd) < kMinInputRest) {
        return nullptr;
    }
    const uint8_t* nameEnd = nullptr;
    const uint8_t* nameValueEnd = nullptr;
    if (FindNoCase(inputEnd, end, kUnbounded, kNameAttribute, &nameEnd) == nullptr ||
        !MatchAttributeValue(nameEnd, end, kContentName, &nameValueEnd)) {
        return nullptr;
    }
    const uint8_t* valueEnd = nullptr;
    if (FindNoCase(nameValueEnd, end, kUnbounded, kValueAttribute, &valueEnd) == nullptr) {
        return nullptr;
    }
    const uint8_t* formEnd = nullptr;
    // The search ends at the word "value", so that text inside the content can never be taken for
    // the form attribute.
    if (FindNoCase(inputEnd, valueEnd, kUnbounded, kFormAttribute, &formEnd) == nullptr ||
        !MatchAttributeValue(formEnd, valueEnd, kFormId)) {
        return nullptr;
    }
    // The quote is looked for from the second byte behind "value" on: the first is the "=".
    const uint8_t* quoteSearch = Advance(valueEnd, end, 1);
    // The quote may be the last byte of the data; the value start is then equal to end and must
    // not be read.
    const uint8_t* quote = quoteSearch != nullptr ? FindQuote(quoteSearch, end) : nullptr;
    if (quote == nullptr) {
        return nullptr;
    }
    if (valueStart != nullptr) {
        *valueStart = quote + 1;
    }
    return nameValueEnd;
}

ZAVerror LocateHeader(const uint8_t* envelope, uint32_t length, const uint8_t** afterHeaderTag,
                      const uint8_t** headerValueStart, uint64_t* headerValueLength) {
    if (envelope == nullptr || length == 0) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (!IsEnvelope(envelope, length)) {
        return ZAV_ERR_NOT_PROTECTED;
    }
    const uint8_t* end = envelope + length;
    bool idFound = false;
    bool recoveryFound = false;
    const uint8_t* lastObject = nullptr;
    // The id and recovery objects may come in either order, and objects of another kind are passed
    // over. The loop stops as soon as both are seen, so lastObject is then the one that completed
    // the pair.
    for (const uint8_t* from = envelope; !(idFound && recoveryFound) && from != nullptr &&
                                         static_cast<size_t>(end - from) >= kObjectTagLength;) {
        const uint8_t* objectEnd = nullptr;
        const uint8_t* object = FindNoCase(from, end, kUnbounded, kObjectTag, &objectEnd);
        if (object == nullptr) {
            break;
        }
        lastObject = object;
        const uint8_t* typeEnd = nullptr;
        if (static_cast<size_t>(end - objectEnd) >= kObjectTypeLength &&
            FindNoCase(objectEnd, end, kObjectWindow, kObjectTypeAttribute, &typeEnd) != nullptr) {
            if (MatchAttributeValue(typeEnd, end, kIdKind)) {
                idFound = true;
            } else if (MatchAttributeValue(typeEnd, end, kRecoveryKind)) {
                recoveryFound = true;
            }
        }
        // With fewer than kObjectWindow bytes left this is null and ends the loop. After an object
        // at offset 200 the search resumes at 328, so two objects must start at least 128 bytes
        // apart to be seen separately.
        from = Advance(object, end, kObjectWindow);
    }
    if (!idFound || !recoveryFound) {
        return ZAV_ERR_ENVELOPE_PART_MISSING;
    }
    // The header input must start at least kObjectWindow bytes behind the start of the last
    // object: with that object at 1000, the search begins at 1128. A null from Advance is passed
    // on, as FindInput answers null for it.
    const uint8_t* headerSearch = Advance(lastObject, end, kObjectWindow);
    const uint8_t* after = nullptr;
    const uint8_t* valueStart = nullptr;
    uint64_t valueLength = 0;
    if (FindInput(headerSearch, end, kHeaderName, &valueStart, &valueLength, &after) == nullptr) {
        return ZAV_ERR_ENVELOPE_PART_MISSING;
    }
    if (afterHeaderTag != nullptr) {
        *afterHeaderTag = after;
    }
    if (headerValueStart != nullptr) {
        *headerValueStart = valueStart;
    }
    if (headerValueLength != nullptr) {
        *headerValueLength = valueLength;
    }
    return ZAV_OK;
}

// Asks for the content input as FindInput sees it, so other inputs may stand between it and the
// header input.
ZAVerror LocateContent(const uint8_t* envelope, uint32_t length, const uint8_t** valueStart) {
    if (envelope == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const uint8_t* afterHeader = nullptr;
    const ZAVerror located = LocateHeader(envelope, length, &afterHeader);
    if (Failed(located)) {
        return located;
    }
    // The header input was found but its tag is not closed, so nothing can follow it.
    if (afterHeader == nullptr) {
        return ZAV_ERR_ENVELOPE_PART_MISSING;
    }
    const uint8_t* start = nullptr;
    uint64_t valueLength = 0;
    if (FindInput(afterHeader, envelope + length, kContentName, &start, &valueLength) == nullptr ||
        start == nullptr) {
        return ZAV_ERR_ENVELOPE_PART_MISSING;
    }
    if (valueStart != nullptr) {
        *valueStart = start;
    }
    // The value start has been handed out by now, even when the closing quote is absent. An empty
    // but closed value has length 1 and counts as found.
    return valueLength != 0 ? ZAV_OK : ZAV_WARN_CONTENT_NOT_FOUND;
}

// Uses FindContentValue where LocateContent uses FindInput, so a value without a closing quote is
// a plain success here.
ZAVerror FindContentOffsetInBuffer(const uint8_t* envelope, uint32_t length, uint32_t* offset) {
    if (envelope == nullptr || offset == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const uint8_t* afterHeader = nullptr;
    const ZAVerror located = LocateHeader(envelope, length, &afterHeader);
    if (Failed(located)) {
        return located;
    }
    const uint8_t* start = nullptr;
    // The offset lies within the 32-bit length, so the cast below loses nothing. It equals length
    // when the data stops right at the opening quote.
    if (afterHeader == nullptr ||
        FindContentValue(afterHeader, envelope + length, &start) == nullptr) {
        return ZAV_ERR_ENVELOPE_PART_MISSING;
    }
    *offset = static_cast<uint32_t>(start - envelope);
    return ZAV_OK;
}

// Reads from the start of the file whatever its position was, and leaves the position behind the
// block; a caller that goes on reading must seek first.
ZAVerror FindContentOffsetInFile(FILE* file, uint32_t* offset) {
    if (file == nullptr || offset == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    // The block is half a mebibyte, so it goes on the heap, and nothrow turns a failed allocation
    // into a result code.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kContentSearchSize]);
    if (!block) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    if (fseeko(file, 0, SEEK_SET) != 0) {
        return ZAV_ERR_FILE_READ;
    }
    // A short count is normal for a small file, and the search is bounded by what was read. Only a
    // count of zero, from an empty file or a failed read, is refused.
    const size_t got = fread(block.get(), 1, kContentSearchSize, file);
    if (got == 0) {
        return ZAV_ERR_FILE_READ;
    }
    return FindContentOffsetInBuffer(block.get(), static_cast<uint32_t>(got), offset);
}

ZAVerror SplitPrologue(const uint8_t* envelope, uint32_t length, std::string* text) {
    if (envelope == nullptr || length == 0 || text == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (length < kObjectTagLength) {
        return ZAV_ERR_ENVELOPE_PART_MISSING;
    }
    const uint8_t* object = FindNoCase(envelope, envelope + length, kUnbounded, kObjectTag);
    if (object == nullptr) {
        return ZAV_ERR_ENVELOPE_PART_MISSING;
    }
    // The search is bounded by the object, so an "<html" that first appears behind it does not
    // count.
    if (FindNoCase(envelope, object, kUnbounded, kHtmlTag) == nullptr) {
        return ZAV_ERR_INVALID_HEADER;
    }
    try {
        // assign replaces whatever the string held, which lets AssembleTemplate append the other
        // pieces straight after this call.
        text->assign(reinterpret_cast<const char*>(envelope),
                     static_cast<size_t>(object - envelope));
    } catch (const std::bad_alloc&) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    return ZAV_OK;
}

namespace {

bool IsLineBreak(uint8_t byte) { return byte == '\n' || byte == '\r'; }
bool IsWhitespace(uint8_t byte) { return byte == ' ' || byte == '\t' || IsLineBreak(byte); }

// Appends the half-open range [from, to). It may throw bad_alloc, which RebuildTemplate catches.
void AppendRange(std::string* out, const uint8_t* from, const uint8_t* to) {
    out->append(reinterpret_cast<const char*>(from), static_cast<size_t>(to - from));
}

// Assembles the template text; ZAV_OK, ZAV_WARN_CONTENT_NOT_FOUND for a cut-short envelope, or
// a failure.
ZAVerror AssembleTemplate(const uint8_t* envelope, uint32_t length, std::string* text) {
    // The pieces go into text in template order, each search starting where an earlier one ended,
    // except the head's, which starts from the front. After a failure text may hold a part of the
    // template and must not be used.
    ZAVerror result = SplitPrologue(envelope, length, text);
    if (Failed(result)) {
        return result;
    }
    const uint8_t* end = envelope + length;
    const uint8_t* head = FindNoCase(envelope, end, kUnbounded, kHeadTag);
    const uint8_t* headEnd = nullptr;
    if (head == nullptr || FindNoCase(head, end, kUnbounded, kHeadEnd, &headEnd) == nullptr) {
        return ZAV_ERR_TEMPLATE_INVALID;
    }
    // headEnd points behind "</head>", so the closing tag is copied too. What stands between the
    // first object and the head is left out.
    AppendRange(text, head, headEnd);
    const uint8_t* body = FindNoCase(headEnd, end, kUnbounded, kBodyTag);
    const uint8_t* afterHeader = nullptr;
    // Starts past "<body" and the byte behind it, 6 bytes in all. If those are not there, Advance
    // gives null and the header input counts as missing.
    const uint8_t* headerInput = body != nullptr
                                     ? FindInput(Advance(body, end, kBodyTagLength + 1), end,
                                                 kHeaderName, nullptr, nullptr, &afterHeader)
                                     : nullptr;
    if (headerInput == nullptr || afterHeader == nullptr) {
        return ZAV_ERR_TEMPLATE_INVALID;
    }
    AppendRange(text, body, headerInput);
    const uint8_t* afterContent = nullptr;
    const uint8_t* contentInput =
        FindInput(afterHeader, end, kContentName, nullptr, nullptr, &afterContent);
    if (contentInput == nullptr) {
        return ZAV_ERR_TEMPLATE_INVALID;
    }
    // Null when the content input's tag is not closed. Only line breaks are dropped behind it;
    // spaces that indent the tail are kept.
    const uint8_t* rest = afterContent;
    while (rest != nullptr && rest < end && IsLineBreak(*rest)) {
        ++rest;
    }
    if (rest == nullptr || rest == end) {
        // Nothing of the template's end survived: close what the head and body opened.
        text->append(kSyntheticTemplateEnd);
        return ZAV_WARN_CONTENT_NOT_FOUND;
    }
    // Leading spaces, tabs and line breaks behind the header input are dropped: a line break, two
    // spaces and "<p>" between the inputs contribute just "<p>". The two inputs themselves are
    // never copied.
    const uint8_t* middle = afterHeader;
    while (middle < contentInput && IsWhitespace(*middle)) {
        ++middle;
    }
    AppendRange(text, middle, contentInput);
    AppendRange(text, rest, end);
    return ZAV_OK;
}

}  // namespace

// Builds the text in a local string and stores it at the very end, so a failed rebuild does not
// touch the header's template.
ZAVerror RebuildTemplate(ZAVDocumentHeaderImpl* header, const uint8_t* envelope, uint32_t length) {
    if (envelope == nullptr || length == 0 || header == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    std::string text;
    ZAVerror result = ZAV_OK;
    // Running out of memory while appending costs only the template, so it becomes a warning;
    // SplitPrologue reports its own shortage as a failure.
    try {
        result = AssembleTemplate(envelope, length, &text);
    } catch (const std::bad_alloc&) {
        return ZAV_WARN_TEMPLATE_UNAVAILABLE;
    }
    if (Failed(result)) {
        return result;
    }
    // result is passed on rather than ZAV_OK, so the warning about a cut-short envelope survives a
    // successful store.
    return header->AssignHtmlTemplate(text.c_str()) ? result : ZAV_WARN_TEMPLATE_UNAVAILABLE;
}

}  // namespace envelope

}  // namespace varnorv
