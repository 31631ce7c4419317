// Byte scanners over an HtmlEnvelope (header/envelope_format.h): they find the hidden objects, the
// header input and the content input's value in raw bytes, without an HTML parser, because an
// envelope may be megabytes long, may be cut short by a limited file read, and its encrypted
// content must never reach a parser. RebuildTemplate gives a parsed envelope its tenant template
// back from the envelope itself.
//
// Every comparison ignores ASCII case and compares bytes; a NUL byte in the data never matches
// a needle character. Every search is bounded by the end it is given and never reads at or past
// it, so a cut-short envelope gives not-found or a warning, never a read past its end. Positions
// are pointers into the caller's data; a value start is the first byte behind the opening
// quote. Pure functions over the caller's bytes, safe from any thread; only
// FindContentOffsetInFile (its read block), SplitPrologue and RebuildTemplate (their text)
// allocate.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "header/envelope_format.h"
#include "varnorv/zav_error.h"

namespace varnorv {

class ZAVDocumentHeaderImpl;

namespace envelope {

// An object's "data-varn-type" counts only within this many bytes behind "<object"; the next
// object is looked for this many bytes behind the start of the previous one.
constexpr size_t kObjectWindow = 128;
// FindContentOffsetInFile looks at this much of a file, however long it is.
constexpr uint32_t kContentSearchSize = 0x80000;
// Closes a rebuilt template whose envelope stops right behind the content input.
constexpr char kSyntheticTemplateEnd[] = "\n<form></body></html>";

// position stands just behind an attribute name: true when spaces, "=", spaces and then value
// follow, in double quotes, in single quotes or bare (a bare value may merely begin with it),
// and at least one byte of [position, end) follows the matched form. *after (when asked)
// receives the byte behind the matched form.
bool MatchAttributeValue(const uint8_t* position, const uint8_t* end, const char* value,
                         const uint8_t** after = nullptr);

// The first "<input" at or behind start whose tag (up to its first ">", or end) has its first
// "form" naming "varnorv", its first "name" naming name, and its first "value" opening a quoted
// value. *valueStart receives the byte behind the opening quote, *valueLength the distance from
// the opening to the closing quote within the tag (0 when it is not there), *afterTag the byte
// behind the tag's ">" (null when the tag runs to end). Null when there is none.
const uint8_t* FindInput(const uint8_t* start, const uint8_t* end, const char* name,
                         const uint8_t** valueStart = nullptr, uint64_t* valueLength = nullptr,
                         const uint8_t** afterTag = nullptr);

// For a prefix that may stop inside the content value: the first "<input" at or behind start
// must be the content input. Returns the byte behind its name value and sets *valueStart (when
// asked) to the byte behind the value's opening quote; null when it is not there.
const uint8_t* FindContentValue(const uint8_t* start, const uint8_t* end,
                                const uint8_t** valueStart = nullptr);

// Checks that the id object and the recovery object are there and finds the header input behind
// them: ZAV_ERR_INVALID_ARGUMENT for no data, ZAV_ERR_NOT_PROTECTED without the marker,
// ZAV_ERR_ENVELOPE_PART_MISSING when an object or the header input is missing. The outputs are
// those of FindInput for the header input.
ZAVerror LocateHeader(const uint8_t* envelope, uint32_t length,
                      const uint8_t** afterHeaderTag = nullptr,
                      const uint8_t** headerValueStart = nullptr,
                      uint64_t* headerValueLength = nullptr);

// The start of the content input's value, found as a whole input behind the header input:
// ZAV_OK, ZAV_WARN_CONTENT_NOT_FOUND when the value is not closed within the data, or a failure
// of LocateHeader or ZAV_ERR_ENVELOPE_PART_MISSING.
ZAVerror LocateContent(const uint8_t* envelope, uint32_t length,
                       const uint8_t** valueStart = nullptr);

// The offset of the content value for decryption: the content input must be the first input
// behind the header input, and its value may run to the end of the data.
ZAVerror FindContentOffsetInBuffer(const uint8_t* envelope, uint32_t length, uint32_t* offset);
// The same over the first kContentSearchSize bytes of the file; ZAV_ERR_FILE_READ when it cannot
// be positioned or read, ZAV_ERR_OUT_OF_MEMORY without a read block.
ZAVerror FindContentOffsetInFile(FILE* file, uint32_t* offset);

// The envelope's text before its first "<object": ZAV_ERR_ENVELOPE_PART_MISSING when there is no
// object, ZAV_ERR_INVALID_HEADER when no "<html" precedes it.
ZAVerror SplitPrologue(const uint8_t* envelope, uint32_t length, std::string* text);

// Rebuilds the template from the envelope (prologue, head, body up to the header input, the
// text between the inputs and the tail) and stores it in the header: ZAV_OK,
// ZAV_WARN_CONTENT_NOT_FOUND when the envelope stops behind the content input (the template then
// ends in kSyntheticTemplateEnd), ZAV_WARN_TEMPLATE_UNAVAILABLE when storing fails, or a failure
// (ZAV_ERR_TEMPLATE_INVALID when a part is missing).
ZAVerror RebuildTemplate(ZAVDocumentHeaderImpl* header, const uint8_t* envelope, uint32_t length);

}  // namespace envelope

}  // namespace varnorv
