// The envelope reader: turns an HtmlEnvelope held in memory into a version-2 header. It takes the
// records XML out of the header input and the recovery data out of the recovery object, each
// checked against the SHA-1 digest beside it, lets the version-2 records reader fill the header,
// finds where the content value begins and rebuilds the tenant's template from the envelope.
//
// The header input and the recovery object are read with libxml2's HTML parser (NONET, no error
// output), so that whatever markup the template brings is tolerated, but the parser never sees
// the raw envelope: it gets a copy of at most kEnvelopeWorkSize bytes with the content input's
// value cut out, so the encrypted content is never parsed. When no such copy can be made (a
// cut-short or very large envelope) a byte-level fallback reads the header input alone.
//
// Contract: a failed parse releases the header it was building and answers null; nothing partial
// reaches the caller. Warnings of the envelope itself (content not found or cut short, template
// unavailable) land in the header's status, not in the call's. All work state lives in the call;
// the bytes are the caller's and are never read past the length given.
#pragma once

#include <libxml/tree.h>
#include <stdint.h>

#include "varnorv/secret.h"
#include "varnorv/zav_error.h"

namespace varnorv {

class ZAVDocumentHeaderV2Impl;

// The most of an envelope that the HTML parser is given: the copy without the content value and
// its NUL must fit.
constexpr uint32_t kEnvelopeWorkSize = 0x80000;

// A new header read from the envelope, or null. *status receives ZAV_ERR_NOT_PROTECTED without
// the marker, ZAV_ERR_OUT_OF_MEMORY, ZAV_ERR_BUFFER_TOO_SMALL when the header input or another
// part is missing or unclosed, ZAV_ERR_XML_PARSE when the HTML parser gives no document,
// ZAV_ERR_INVALID_HEADER for a malformed or mismatching header input or recovery object, a
// failure of the records reader, or else the records reader's result. The caller releases the
// header.
ZAVDocumentHeaderV2Impl* ParseEnvelope(const uint8_t* envelope, uint32_t length, ZAVerror* status);

// What ParseEnvelope finds of an envelope without reading its records: the records text, the
// content offset, the template and the recovery data (the header's status says which were
// found). For the writer's check of its own head, whose records it knows; the header gives no
// record field. *status as for ParseEnvelope, without the records reader's results.
ZAVDocumentHeaderV2Impl* ExtractEnvelope(const uint8_t* envelope, uint32_t length,
                                         ZAVerror* status);

// Finds, checks and stores the header's records XML (and the recovery data when the parser can
// reach it): ZAV_OK, or the failure.
ZAVerror ExtractHeader(ZAVDocumentHeaderV2Impl* header, const uint8_t* envelope, uint32_t length);

// Copies the envelope without the content input's value (from the end of its name value to the
// tag's ">") into work; *capacity is the work buffer's size on entry and the copy's length on
// success, a NUL follows the copy. ZAV_OK; the warnings ZAV_WARN_TEMPLATE_UNAVAILABLE (the part
// before the cut does not fit) and ZAV_WARN_CONTENT_NOT_FOUND (no content input, or the whole
// copy does not fit), with no copy made; or a failure. *headerValueStart and *headerValueLength
// (as FindInput reports them) are set whenever the header input was found.
ZAVerror CopyWithoutContent(const uint8_t* envelope, uint32_t length, uint8_t* work,
                            uint32_t* capacity, const uint8_t** headerValueStart,
                            uint64_t* headerValueLength);

// The found-flags of an extraction.
struct EnvelopeFindings {
    bool bodySeen = false;
    bool idObject = false;
    bool recoveryObject = false;
    bool headerInput = false;
    bool contentInput = false;

    bool All() const {
        return bodySeen && idObject && recoveryObject && headerInput && contentInput;
    }
};

// Looks for the objects and inputs at any depth under first and its following siblings; a
// malformed part ends the sibling list it stands in, and nothing is stored for it.
void ScanEnvelopeTree(ZAVDocumentHeaderV2Impl* header, xmlNode* first, EnvelopeFindings* found);

// Decodes length characters of Base64 data and checks them against the Base64 SHA-1 digest
// text: ZAV_OK with the bytes (and a NUL behind them) in *decoded and their count in
// *decodedLength; ZAV_ERR_INVALID_ARGUMENT, ZAV_ERR_BASE64_DECODE, ZAV_ERR_OUT_OF_MEMORY,
// ZAV_ERR_DIGEST or ZAV_ERR_CHECK_MISMATCH otherwise.
ZAVerror DecodeChecked(const char* data, uint32_t length, const char* digestText,
                       int32_t digestTextLength, SecretBytes* decoded, uint32_t* decodedLength);

// ZAV_OK when the Base64 digest text decodes to exactly the digest's bytes.
ZAVerror CompareDigest(const uint8_t* digest, uint32_t digestLength, const char* digestText,
                       int32_t digestTextLength);

}  // namespace varnorv
