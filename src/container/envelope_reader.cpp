/*
 * Reads an envelope, an HTML document with its header and content in form inputs, back into a
 * document header object that the caller owns. Once the bytes are recognized, a copy with the long
 * content value cut out goes through the HTML parser, and the header input's value is stored only
 * after its digest matches. If no such copy can be made, the header value is read straight from
 * the bytes. The records are then parsed on request, and last the original bytes are searched for
 * the content offset and the template. Failures up to the records yield no header, while content
 * or template trouble is kept as the returned header's status.
 */
#include "container/envelope_reader.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xmlstring.h>
#include <openssl/crypto.h>
#include <string.h>

#include <memory>
#include <new>

#include "container/envelope_scanners.h"
#include "container/recognition.h"
#include "frame/result.h"
#include "header/header_v2.h"
#include "header/records_v2.h"
#include "varnorv/crypt.h"

namespace varnorv {

namespace {

// HTML parser options: no blank nodes, no network access, no warnings or errors printed.
constexpr int kHtmlParseOptions =
    HTML_PARSE_NOBLANKS | HTML_PARSE_NONET | HTML_PARSE_NOWARNING | HTML_PARSE_NOERROR;
// The sum is 256 + 2048 + 64 + 32 = 2400. A change in these flags changes which tree the walks
// below get to see, so it has to be made here as well, on purpose.
static_assert(kHtmlParseOptions == 2400, "the envelope parse options");

// Capacity given to the crypto library for a SHA-1 digest.
constexpr uint32_t kDigestCapacity = 128;
// Serves both as the length given to the hash call and as the result expected back from it.
constexpr uint32_t kSha1Length = 20;
constexpr uint32_t kIdHashCapacity = 20;

// The names and values from here to kContentInputName are compared with case ignored, so an
// element OBJECT or a type "Recovery" matches too.
constexpr char kHtmlElement[] = "html";
constexpr char kBodyElement[] = "body";
constexpr char kObjectElement[] = "object";
constexpr char kFormElement[] = "form";
constexpr char kInputElement[] = "input";
constexpr char kObjectTypeAttribute[] = "data-varn-type";
constexpr char kIdType[] = "id";
constexpr char kRecoveryType[] = "recovery";
constexpr char kRecoveryContentAttribute[] = "data-content";
constexpr char kRecoveryCheckAttribute[] = "data-check";
constexpr char kNameAttribute[] = "name";
constexpr char kValueAttribute[] = "value";
constexpr char kHeaderInputName[] = "varn-header";
constexpr char kContentInputName[] = "varn-content";

const xmlChar* Xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// The type test matters because libxml2 names its text nodes "text" and its comments "comment";
// only real elements may match by name.
bool IsElement(const xmlNode* node, const char* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->name != nullptr &&
           xmlStrcasecmp(node->name, Xml(name)) == 0;
}

// The decoded text of the attribute named name (any case), or null.
XmlTextPtr Attribute(xmlNode* node, const char* name) {
    // The node must be an element, as the callers make sure with IsElement. With a repeated
    // attribute the first one in the list wins.
    for (xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
        if (attribute->name != nullptr && xmlStrcasecmp(attribute->name, Xml(name)) == 0) {
            xmlChar* value = xmlNodeListGetString(node->doc, attribute->children, 1);
            // An attribute without a value is an empty one.
            return XmlTextPtr(value != nullptr ? value : xmlStrdup(Xml("")));
        }
    }
    return XmlTextPtr();
}

// A missing attribute arrives as null and equals nothing, so callers need no null test of their
// own before asking.
bool ValueIs(const XmlTextPtr& value, const char* expected) {
    return value && xmlStrcasecmp(value.get(), Xml(expected)) == 0;
}

int32_t TextLength(const xmlChar* text) { return xmlStrlen(text); }

// What a part of the envelope gave: not this part, found and stored, or found but malformed.
enum class PartOutcome { kOther, kTaken, kMalformed };

// A recovery object: its data checked against its digest, then stored.
PartOutcome TakeRecoveryObject(ZAVDocumentHeaderV2Impl* header, xmlNode* object) {
    const XmlTextPtr content = Attribute(object, kRecoveryContentAttribute);
    const XmlTextPtr check = Attribute(object, kRecoveryCheckAttribute);
    // A recovery object without both attributes is malformed rather than ignored. An empty
    // data-content ends the same way, since DecodeChecked refuses a length below 1.
    if (!content || !check) {
        return PartOutcome::kMalformed;
    }
    SecretBytes decoded;
    uint32_t decodedLength = 0;
    const int32_t contentLength = TextLength(content.get());
    if (contentLength < 0 ||
        Failed(DecodeChecked(reinterpret_cast<const char*>(content.get()),
                             static_cast<uint32_t>(contentLength),
                             reinterpret_cast<const char*>(check.get()), TextLength(check.get()),
                             &decoded, &decodedLength))) {
        return PartOutcome::kMalformed;
    }
    // Reached only after the digest matched, so a malformed object leaves the header's recovery
    // data as it was.
    header->ReplaceRecoveryData(std::move(decoded), decodedLength);
    return PartOutcome::kTaken;
}

// An object element: the id object or the recovery object, whichever is still missing.
PartOutcome TakeObject(ZAVDocumentHeaderV2Impl* header, xmlNode* object, EnvelopeFindings* found) {
    const XmlTextPtr type = Attribute(object, kObjectTypeAttribute);
    // The id object is only noted as present; nothing is read from it here. Testing the flag first
    // makes a second id object count as kOther.
    if (!found->idObject && ValueIs(type, kIdType)) {
        found->idObject = true;
        return PartOutcome::kTaken;
    }
    if (!found->recoveryObject && ValueIs(type, kRecoveryType)) {
        const PartOutcome outcome = TakeRecoveryObject(header, object);
        // The flag follows the outcome, so it is set only when the data was really stored.
        found->recoveryObject = outcome == PartOutcome::kTaken;
        return outcome;
    }
    return PartOutcome::kOther;
}

// The header input's value: the digest text, ";", the records text.
PartOutcome TakeHeaderValue(ZAVDocumentHeaderV2Impl* header, const xmlChar* value) {
    const char* text = reinterpret_cast<const char*>(value);
    // Base64 has no ";", so the first one ends the digest text. In "abcd;efgh" the separator is at
    // 4: the digest text is the 4 characters before it and the records text is "efgh". With
    // nothing on either side, DecodeChecked gets a length of 0 and the value is malformed.
    const char* separator = strchr(text, ';');
    if (separator == nullptr) {
        return PartOutcome::kMalformed;
    }
    const char* records = separator + 1;
    SecretBytes decoded;
    uint32_t decodedLength = 0;
    if (Failed(DecodeChecked(records, static_cast<uint32_t>(strlen(records)), text,
                             static_cast<int32_t>(separator - text), &decoded, &decodedLength))) {
        return PartOutcome::kMalformed;
    }
    header->ReplaceRecordsXml(std::move(decoded));
    return PartOutcome::kTaken;
}

// An input element: the header input or the content input, whichever is still missing.
PartOutcome TakeInput(ZAVDocumentHeaderV2Impl* header, xmlNode* input, EnvelopeFindings* found) {
    const XmlTextPtr name = Attribute(input, kNameAttribute);
    if (!name) {
        return PartOutcome::kOther;
    }
    // The first header input wins: once the flag is set, a later input of the same name falls
    // through to kOther and cannot replace the records.
    if (!found->headerInput && ValueIs(name, kHeaderInputName)) {
        const XmlTextPtr value = Attribute(input, kValueAttribute);
        if (!value) {
            return PartOutcome::kMalformed;
        }
        const PartOutcome outcome = TakeHeaderValue(header, value.get());
        found->headerInput = outcome == PartOutcome::kTaken;
        return outcome;
    }
    // Only the presence counts. The value was cut from the parsed copy, and the content's position
    // comes later from the original bytes through LocateContent.
    if (!found->contentInput && ValueIs(name, kContentInputName)) {
        found->contentInput = true;
        return PartOutcome::kTaken;
    }
    return PartOutcome::kOther;
}

// The walk for the envelope as the writer lays it out: html, then the body's direct children,
// with the inputs as direct children of a form. ZAV_ERR_INVALID_HEADER for a malformed part.
ZAVerror WalkEnvelope(ZAVDocumentHeaderV2Impl* header, xmlNode* root, EnvelopeFindings* found) {
    // Starts at the root and goes on through its siblings, as html need not be the first node; an
    // html element without children has nothing to offer.
    for (xmlNode* top = root; top != nullptr; top = top->next) {
        if (!IsElement(top, kHtmlElement) || top->children == nullptr) {
            continue;
        }
        for (xmlNode* node = top->children; node != nullptr; node = node->next) {
            if (node->type != XML_ELEMENT_NODE) {
                continue;
            }
            if (IsElement(node, kBodyElement)) {
                // What follows the body inside html is not visited.
                found->bodySeen = true;
                // Moves the loop itself down into the body, so that its step to node->next now
                // goes through the body's children. With head, then body holding a text, an object
                // and a form, the nodes visited are head (skipped, no body yet), body, text
                // (skipped), object, form.
                node = node->children;
                if (node == nullptr) {
                    break;
                }
                if (node->type != XML_ELEMENT_NODE) {
                    continue;
                }
            }
            if (!found->bodySeen) {
                continue;
            }
            if (IsElement(node, kObjectElement)) {
                if (TakeObject(header, node, found) == PartOutcome::kMalformed) {
                    return ZAV_ERR_INVALID_HEADER;
                }
            } else if (IsElement(node, kFormElement)) {
                for (xmlNode* child = node->children; child != nullptr; child = child->next) {
                    if (IsElement(child, kInputElement) &&
                        TakeInput(header, child, found) == PartOutcome::kMalformed) {
                        return ZAV_ERR_INVALID_HEADER;
                    }
                }
            }
            if (found->All()) {
                return ZAV_OK;
            }
        }
    }
    // Missing parts are no failure here; the caller reads from the flags what is still to be
    // found.
    return ZAV_OK;
}

// Reads the header input straight from the envelope bytes, for when no parser copy can be made.
ZAVerror ReadHeaderValue(ZAVDocumentHeaderV2Impl* header, const uint8_t* envelope, uint32_t length,
                         const uint8_t* valueStart, uint64_t valueLength) {
    // Without a header value the answer is the same code that ExtractHeader gives when the tree
    // holds no header input.
    if (valueStart == nullptr || valueLength == 0) {
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    const uint8_t* end = envelope + length;
    // The value length reaches up to the closing quote, which lies within the data.
    const uint64_t within = valueLength < static_cast<uint64_t>(end - valueStart)
                                ? valueLength
                                : static_cast<uint64_t>(end - valueStart);
    const uint8_t* separator =
        static_cast<const uint8_t*>(memchr(valueStart, ';', static_cast<size_t>(within)));
    if (separator == nullptr) {
        return ZAV_ERR_INVALID_HEADER;
    }
    // The counted length must include the closing quote, or the value is refused. For abcd;efgh"
    // with a length of 10, the separator is at 4, 6 bytes remain from there, the quote is at 9 and
    // the records text has 9 - 4 - 1 = 4 characters.
    const uint64_t fromSeparator = within - static_cast<uint64_t>(separator - valueStart);
    const uint8_t* quote =
        static_cast<const uint8_t*>(memchr(separator, '"', static_cast<size_t>(fromSeparator)));
    if (quote == nullptr) {
        return ZAV_ERR_INVALID_HEADER;
    }
    SecretBytes decoded;
    uint32_t decodedLength = 0;
    if (Failed(DecodeChecked(
            reinterpret_cast<const char*>(separator + 1),
            static_cast<uint32_t>(quote - separator - 1), reinterpret_cast<const char*>(valueStart),
            static_cast<int32_t>(separator - valueStart), &decoded, &decodedLength))) {
        return ZAV_ERR_INVALID_HEADER;
    }
    header->ReplaceRecordsXml(std::move(decoded));
    return ZAV_OK;
}

// Where the content value starts, and the template and recovery data that go with it; the
// outcome is the header's status.
ZAVerror LocateContentAndTemplate(ZAVDocumentHeaderV2Impl* header, const uint8_t* envelope,
                                  uint32_t length) {
    const uint8_t* valueStart = nullptr;
    const ZAVerror located = envelope::LocateContent(envelope, length, &valueStart);
    // Even a failed search becomes a warning: the records were already read, so the header is
    // still worth returning without its content offset.
    if (Failed(located) || valueStart == nullptr) {
        return ZAV_WARN_CONTENT_NOT_FOUND;
    }
    ZAVerror status = located;
    header->SetContentOffset(static_cast<uint64_t>(valueStart - envelope));
    // This needs ExtractHeader to have run before, since recovery data found in the envelope is
    // kept and only missing data is built, and only from a template that could be rebuilt.
    const ZAVerror rebuilt = envelope::RebuildTemplate(header, envelope, length);
    if (Failed(rebuilt)) {
        status = ZAV_WARN_TEMPLATE_UNAVAILABLE;
    } else if (header->RecoveryData() == nullptr) {
        status = header->BuildRecoveryData();
    }
    // The first thing to report wins: a result of the rebuild is passed on only when locating the
    // content and building the recovery data left nothing to report.
    if (status == ZAV_OK) {
        status = rebuilt;
    }
    return status;
}

}  // namespace

// Compares raw digest bytes, not texts. A 20-byte SHA-1 digest is 28 Base64 characters including
// one "=", which decode to 20 bytes; any other decoded size is a mismatch.
ZAVerror CompareDigest(const uint8_t* digest, uint32_t digestLength, const char* digestText,
                       int32_t digestTextLength) {
    if (digestText == nullptr || digestTextLength < 1) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const int32_t capacity = Base64GetDecodeLength(static_cast<uint32_t>(digestTextLength));
    if (capacity < 1) {
        return ZAV_ERR_BASE64_DECODE;
    }
    std::unique_ptr<uint8_t[]> decoded(new (std::nothrow) uint8_t[capacity]);
    uint32_t size = static_cast<uint32_t>(capacity);
    if (!decoded || Base64Decode(digestText, static_cast<uint32_t>(digestTextLength), decoded.get(),
                                 &size) != 0) {
        return ZAV_ERR_BASE64_DECODE;
    }
    // The size test has to come first: it keeps CRYPTO_memcmp, which reads digestLength bytes from
    // both sides, within the decoded bytes. That function takes the same time wherever the first
    // difference lies.
    if (digest == nullptr || size != digestLength ||
        CRYPTO_memcmp(decoded.get(), digest, digestLength) != 0) {
        return ZAV_ERR_CHECK_MISMATCH;
    }
    return ZAV_OK;
}

// Both outputs are written only on success, so after any failure the caller's buffer and length
// are unchanged. The length does not count the closing NUL.
ZAVerror DecodeChecked(const char* data, uint32_t length, const char* digestText,
                       int32_t digestTextLength, SecretBytes* decoded, uint32_t* decodedLength) {
    if (data == nullptr || digestText == nullptr || decoded == nullptr ||
        decodedLength == nullptr || length < 1 || digestTextLength < 1) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const int32_t capacity = Base64GetDecodeLength(length);
    if (capacity < 1) {
        return ZAV_ERR_BASE64_DECODE;
    }
    SecretBytes work;
    if (!work.Allocate(static_cast<size_t>(capacity) + 1)) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    uint32_t size = static_cast<uint32_t>(capacity);
    // size goes in as the room available and comes back as the bytes decoded. The second test
    // keeps the hash and the copy below from reading past what was allocated.
    if (Base64Decode(data, length, work.data(), &size) != 0 ||
        size > static_cast<uint32_t>(capacity)) {
        return ZAV_ERR_BASE64_DECODE;
    }
    uint8_t digest[kDigestCapacity] = {};
    uint32_t digestLength = kSha1Length;
    // The digest covers the decoded bytes, not their Base64 text, so it can only be checked after
    // decoding.
    if (CalculateSHAsum(VARNORV_SHA1, work.data(), size, digest, &digestLength) !=
        static_cast<int32_t>(kSha1Length)) {
        return ZAV_ERR_DIGEST;
    }
    const ZAVerror compared = CompareDigest(digest, kSha1Length, digestText, digestTextLength);
    if (Failed(compared)) {
        return compared;
    }
    // The exact bytes and a NUL: the records text's buffer is its length + 1.
    SecretBytes exact;
    if (!exact.AssignText(work.chars(), size)) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    *decoded = std::move(exact);
    *decodedLength = size;
    return ZAV_OK;
}

// Looks at every depth and, unlike WalkEnvelope, asks for neither a body before the parts nor a
// form around the inputs. It continues with the same flags, so parts already taken are not taken
// again.
void ScanEnvelopeTree(ZAVDocumentHeaderV2Impl* header, xmlNode* first, EnvelopeFindings* found) {
    for (xmlNode* node = first; node != nullptr; node = node->next) {
        if (IsElement(node, kBodyElement)) {
            found->bodySeen = true;
        } else if (IsElement(node, kObjectElement)) {
            if (TakeObject(header, node, found) == PartOutcome::kMalformed) {
                // A malformed part ends this list of siblings only and is not reported; the flags
                // alone tell the caller what was found.
                return;
            }
        } else if (IsElement(node, kInputElement)) {
            if (TakeInput(header, node, found) == PartOutcome::kMalformed) {
                return;
            }
        }
        if (found->All()) {
            return;
        }
        if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
            ScanEnvelopeTree(header, node->children, found);
        }
    }
}

// Joins what precedes the content value to what follows from the tag's ">", so that the parser
// need not take in the content. capacity is the size of work on entry and the copied length,
// without the NUL, on success; on any other result it is unchanged.
ZAVerror CopyWithoutContent(const uint8_t* envelope, uint32_t length, uint8_t* work,
                            uint32_t* capacity, const uint8_t** headerValueStart,
                            uint64_t* headerValueLength) {
    if (envelope == nullptr || work == nullptr || length == 0 || capacity == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const uint8_t* afterHeader = nullptr;
    const uint8_t* valueStart = nullptr;
    uint64_t valueLength = 0;
    const ZAVerror located =
        envelope::LocateHeader(envelope, length, &afterHeader, &valueStart, &valueLength);
    if (Failed(located)) {
        return located;
    }
    // Handed out before the checks that may end in a warning, because the caller needs the value's
    // place exactly when no copy could be made.
    if (headerValueStart != nullptr) {
        *headerValueStart = valueStart;
    }
    if (headerValueLength != nullptr) {
        *headerValueLength = valueLength;
    }
    if (valueStart == nullptr || valueLength == 0) {
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    if (afterHeader == nullptr) {
        return ZAV_WARN_CONTENT_NOT_FOUND;
    }
    const uint8_t* end = envelope + length;
    const uint8_t* cut = envelope::FindContentValue(afterHeader, end);
    if (cut == nullptr) {
        return ZAV_WARN_CONTENT_NOT_FOUND;
    }
    const uint64_t firstPiece = static_cast<uint64_t>(cut - envelope);
    // Tested before the search for ">", which would otherwise run through the whole content for a
    // copy that cannot fit anyway.
    if (firstPiece + 1 > *capacity) {
        return ZAV_WARN_TEMPLATE_UNAVAILABLE;
    }
    // Base64 text has no ">", so the first one after the cut closes the input tag.
    const uint8_t* tagClose = envelope::FindNoCase(cut, end, envelope::kUnbounded, ">");
    if (tagClose == nullptr) {
        return ZAV_WARN_CONTENT_NOT_FOUND;
    }
    const uint64_t secondPiece = static_cast<uint64_t>(end - tagClose);
    // With the cut at 5000, the ">" at 905000 and an envelope of 905100 bytes, the pieces are 5000
    // and 100 bytes, the NUL goes to index 5100, and 5101 bytes are needed.
    if (firstPiece + secondPiece + 1 > *capacity) {
        return ZAV_WARN_CONTENT_NOT_FOUND;
    }
    memcpy(work, envelope, static_cast<size_t>(firstPiece));
    memcpy(work + firstPiece, tagClose, static_cast<size_t>(secondPiece));
    work[firstPiece + secondPiece] = 0;
    *capacity = static_cast<uint32_t>(firstPiece + secondPiece);
    return ZAV_OK;
}

ZAVerror ExtractHeader(ZAVDocumentHeaderV2Impl* header, const uint8_t* envelope, uint32_t length) {
    if (envelope == nullptr || header == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[kEnvelopeWorkSize]);
    if (!work) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    uint32_t copyLength = kEnvelopeWorkSize;
    const uint8_t* valueStart = nullptr;
    uint64_t valueLength = 0;
    const ZAVerror copied =
        CopyWithoutContent(envelope, length, work.get(), &copyLength, &valueStart, &valueLength);
    if (Failed(copied)) {
        return copied;
    }
    // These warnings do not count as Failed, so they need a test of their own. On this path the
    // objects are not read, which leaves recovery data to be built later from the template.
    if (copied == ZAV_WARN_TEMPLATE_UNAVAILABLE || copied == ZAV_WARN_CONTENT_NOT_FOUND) {
        return ReadHeaderValue(header, envelope, length, valueStart, valueLength);
    }
    XmlDocPtr document = xml::ReadOutsideHtml(reinterpret_cast<const char*>(work.get()), copyLength,
                                              kHtmlParseOptions);
    xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
    if (root == nullptr) {
        return ZAV_ERR_XML_PARSE;
    }
    EnvelopeFindings found;
    const ZAVerror walked = WalkEnvelope(header, root, &found);
    if (Failed(walked)) {
        return walked;
    }
    if (!found.All()) {
        // A template may nest its form or the objects deeper than the writer puts them.
        ScanEnvelopeTree(header, root, &found);
    }
    // Only the header input is required. The id object, the recovery object or the content input
    // may be missing without failing the extraction.
    return found.headerInput ? ZAV_OK : ZAV_ERR_BUFFER_TOO_SMALL;
}

namespace {

// kRead parses the extracted records and sets the CRC and id hash; kSkip stops at the verified
// records text.
enum class RecordsStep { kRead, kSkip };

// Returns null exactly where a failure is put in status. Otherwise the caller owns the header and
// should also look at the header's own status, which tells about content and template.
ZAVDocumentHeaderV2Impl* ReadEnvelope(const uint8_t* envelope, uint32_t length, ZAVerror* status,
                                      RecordsStep step) {
    if (!IsEnvelope(envelope, length)) {
        *status = ZAV_ERR_NOT_PROTECTED;
        return nullptr;
    }
    std::unique_ptr<ZAVDocumentHeaderV2Impl> header(new (std::nothrow) ZAVDocumentHeaderV2Impl());
    if (!header) {
        *status = ZAV_ERR_OUT_OF_MEMORY;
        return nullptr;
    }
    ZAVerror result = ExtractHeader(header.get(), envelope, length);
    if (!Failed(result) && step == RecordsStep::kRead) {
        const char* records = header->RecordsXmlText();
        // The CRC covers the text up to its NUL, never beyond the buffer: a text of 300 bytes
        // gives a CRC over 300 even though its buffer is longer. Without a text the length is 0.
        const size_t recordsLength =
            records != nullptr ? strnlen(records, header->RecordsXmlSize()) : 0;
        header->SetXmlCrc(CalculateCRC(0, reinterpret_cast<const uint8_t*>(records),
                                       static_cast<uint32_t>(recordsLength)));
        result = header->ParseRecords();
    }
    // A part missing from the records is reported with the same code as a missing header input, so
    // callers see one answer for both.
    if (Failed(result)) {
        *status = result == ZAV_ERR_ENVELOPE_PART_MISSING ? ZAV_ERR_BUFFER_TOO_SMALL : result;
        return nullptr;
    }
    *status = result;
    header->SetStatus(LocateContentAndTemplate(header.get(), envelope, length));
    // The server info comes after this point because the records have not been parsed on this
    // path.
    if (step == RecordsStep::kSkip) {
        return header.release();
    }
    // Starts zeroed, so any byte that GetIdHash leaves unwritten is passed on as zero.
    uint8_t idHash[kIdHashCapacity] = {};
    uint32_t idHashLength = kIdHashCapacity;
    ZAVServerInfo* server = header->GetServerInfo();
    if (server != nullptr) {
        server->GetIdHash(idHash, &idHashLength);
        header->SetIdHash(idHash);
    }
    return header.release();
}

}  // namespace

ZAVDocumentHeaderV2Impl* ParseEnvelope(const uint8_t* envelope, uint32_t length, ZAVerror* status) {
    return ReadEnvelope(envelope, length, status, RecordsStep::kRead);
}

// Runs the same digest check and the same search for content and template as ParseEnvelope, so a
// header obtained here differs only in its unparsed records and the CRC and id hash not set from
// them.
ZAVDocumentHeaderV2Impl* ExtractEnvelope(const uint8_t* envelope, uint32_t length,
                                         ZAVerror* status) {
    return ReadEnvelope(envelope, length, status, RecordsStep::kSkip);
}

}  // namespace varnorv
