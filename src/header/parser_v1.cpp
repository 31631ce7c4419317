/*
 * Walks a container from front to back: fixed header, records XML, template, body, recovery block,
 * each with its bounds checked before its bytes are read. Until the records are parsed, a fault
 * ends in Refuse and a null result; after that a header is returned whatever else fails. Two
 * outcomes travel apart: the caller's status, and the header's own status, where a later step can
 * overwrite what an earlier one set.
 */
#include "header/parser_v1.h"

#include <libxml/parser.h>
#include <limits.h>
#include <string.h>

#include <memory>
#include <utility>

#include "frame/result.h"
#include "header/recovery_block.h"
#include "varnorv/crypt.h"

namespace varnorv {

namespace {

// Lets the early returns in ParseV1Header drop a half-filled header through Release instead of
// delete.
struct HeaderRelease {
    void operator()(ZAVDocumentHeaderImpl* header) const noexcept { header->Release(); }
};
using HeaderPtr = std::unique_ptr<ZAVDocumentHeaderImpl, HeaderRelease>;

// The records come from a file: no network, no external entities or DTDs, and no messages on
// the host's standard error.
constexpr int kRecordsParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

ZAVDocumentHeaderImpl* Refuse(ZAVerror* status, ZAVerror code) {
    *status = code;
    return nullptr;
}

xmlDoc* ParseRecordsText(const uint8_t* text, uint32_t length) {
    return xml::ReadOutsideXml(reinterpret_cast<const char*>(text), length, kRecordsParseOptions)
        .release();
}

}  // namespace

ZAVDocumentHeaderImpl* ParseV1Header(const uint8_t* buffer, uint32_t length, ZAVerror* status) {
    ZAVerror ignored = ZAV_OK;
    if (status == nullptr) {
        status = &ignored;
    }
    if (buffer == nullptr || length <= kContainerHeaderSize) {
        return Refuse(status, ZAV_ERR_NOT_PROTECTED);
    }
    ContainerHeader head;
    memcpy(&head, buffer, sizeof(head));
    if (!IsContainerMagic(head.magic1, head.magic2)) {
        return Refuse(status, ZAV_ERR_NOT_PROTECTED);
    }
    if (MajorVersion(head.version) > 2) {
        return Refuse(status, ZAV_ERR_UNSUPPORTED_VERSION);
    }
    const uint8_t* xmlText = buffer + kContainerHeaderSize;
    // Summed in 64 bits because xmlLength comes from the input: in 32 bits, 72 + 0xFFFFFFFF would
    // wrap to 71 and pass. With length 1000, an xmlLength of 928 just fits and 929 is refused.
    if (uint64_t{kContainerHeaderSize} + head.xmlLength > length) {
        return Refuse(status, ZAV_ERR_BUFFER_TOO_SMALL);
    }
    HeaderPtr header(new (std::nothrow) ZAVDocumentHeaderImpl());
    if (!header) {
        return Refuse(status, ZAV_ERR_OUT_OF_MEMORY);
    }
    // Checked before parsing, so damaged records are reported as an invalid header and not as an
    // XML error.
    if (CalculateCRC(0, xmlText, head.xmlLength) != head.xmlCrc) {
        return Refuse(status, ZAV_ERR_INVALID_HEADER);
    }
    XmlDocPtr document(ParseRecordsText(xmlText, head.xmlLength));
    if (!document) {
        return Refuse(status, ZAV_ERR_XML_PARSE);
    }
    ZAVerror result = header->ParseRecords(document.get());
    if (Failed(result)) {
        return Refuse(status, result);
    }
    *status = result;
    SecretBytes text;
    if (!text.AssignText(reinterpret_cast<const char*>(xmlText), head.xmlLength)) {
        // Without its records text the header keeps the status of an empty one and is not
        // valid; the caller discards it.
        return header.release();
    }
    header->containerHeader = head;
    header->ReplaceRecordsXml(std::move(text));
    header->recordsDoc = std::move(document);
    header->SetStatus(ZAV_OK);

    const uint64_t templateEnd = uint64_t{head.templateOffset} + head.templateLength;
    if (templateEnd > length) {
        header->SetStatus(ZAV_WARN_TEMPLATE_UNAVAILABLE);
        return header.release();
    }
    const uint8_t* templateText = buffer + head.templateOffset;
    // AssignHtmlTemplate is given no length, so a NUL must be found first; it may lie behind
    // templateEnd, up to the end of the buffer. The subtraction cannot wrap, since templateEnd <=
    // length implies templateOffset <= length.
    if (memchr(templateText, 0, length - head.templateOffset) == nullptr ||
        !header->AssignHtmlTemplate(reinterpret_cast<const char*>(templateText))) {
        header->SetStatus(ZAV_WARN_TEMPLATE_UNAVAILABLE);
        result = ZAV_WARN_TEMPLATE_UNAVAILABLE;
    }

    if (uint64_t{kContainerHeaderSize} + head.bodyLength > length) {
        header->SetStatus(ZAV_WARN_NO_RECOVERY_BLOCK);
        *status = result;
        return header.release();
    }
    // The body starts at the same byte as the records XML. A mismatch replaces an earlier template
    // warning in the caller's result but leaves the header's status alone, and parsing goes on.
    if (CalculateCRC(0, xmlText, head.bodyLength) != head.bodyCrc) {
        result = ZAV_WARN_BODY_CRC_MISMATCH;
    }

    bool taken = false;
    uint32_t blockSize = 0;
    if (IsUsableRecoveryBlock(buffer + templateEnd, length - templateEnd, &blockSize)) {
        SecretBytes block;
        if (block.Allocate(blockSize)) {
            memcpy(block.data(), buffer + templateEnd, blockSize);
            header->ReplaceRecoveryData(std::move(block), blockSize);
            taken = true;
        }
    }
    if (!taken) {
        // Without recovery settings the rebuild answers the warning -10005, and the header
        // stays usable; any other failure makes it invalid.
        header->SetStatus(header->BuildRecoveryData());
    }
    *status = result;
    return header.release();
}

}  // namespace varnorv
