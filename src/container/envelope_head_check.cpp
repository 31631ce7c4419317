#include "container/envelope_head_check.h"

#include <string.h>

#include <memory>
#include <new>

#include "container/envelope_reader.h"
#include "container/envelope_writer.h"
#include "frame/result.h"
#include "header/envelope_format.h"
#include "header/envelope_head.h"
#include "header/header_v2.h"

namespace varnorv {

namespace {

// The records text of a header, or an empty view.
std::string_view RecordsOf(const ZAVDocumentHeaderImpl* header) {
    const char* records = header->RecordsXmlText();
    return records != nullptr
               ? std::string_view(records, strnlen(records, header->RecordsXmlSize()))
               : std::string_view();
}

bool CarriesMarker(const char* text) {
    if (text == nullptr) {
        return false;
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    return envelope::FindNoCase(bytes, bytes + strlen(text), envelope::kUnbounded,
                                kEnvelopeMarker) != nullptr;
}

}  // namespace

ZAVerror CheckEnvelopeHead(ZAVDocumentHeader* header, const std::string& head,
                           std::string_view tail, int resaves) {
    std::string envelope;
    try {
        envelope.reserve(head.size() + envelope::kContentInputOpeningLength +
                         sizeof(kContentStandIn) + sizeof(envelope::kInputEnd) + tail.size());
        envelope.append(head)
            .append(envelope::kContentInputOpening)
            .append(kContentStandIn)
            .append(envelope::kInputEnd)
            .append(tail);
    } catch (const std::bad_alloc&) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    if (envelope.size() > UINT32_MAX) {
        return ZAV_ERR_TEMPLATE_INVALID;
    }
    ZAVerror status = ZAV_OK;
    std::unique_ptr<ZAVDocumentHeaderV2Impl> read(
        ExtractEnvelope(reinterpret_cast<const uint8_t*>(envelope.data()),
                        static_cast<uint32_t>(envelope.size()), &status));
    if (status == ZAV_ERR_OUT_OF_MEMORY) {
        return status;
    }
    if (!read || Failed(status)) {
        return ZAV_ERR_TEMPLATE_INVALID;
    }
    // The reader must find this header's records, the content right behind the head, and a
    // template that carries the envelope's prologue (its marker) to save the opened document with.
    const uint64_t contentOffset = head.size() + envelope::kContentInputOpeningLength;
    if (RecordsOf(read.get()) != RecordsOf(ZAVDocumentHeaderImpl::FromInterface(header)) ||
        read->ContentOffset() != contentOffset || !CarriesMarker(read->GetHtmlTemplate())) {
        return ZAV_ERR_TEMPLATE_INVALID;
    }
    if (resaves == 0) {
        return ZAV_OK;
    }
    // A host that opens the document saves it with the template rebuilt from it: a head of that
    // template that failed here would leave a document that opens but cannot be saved again.
    // The opened header carries these same records, so this header composes that head.
    std::string again;
    const char* againTail = nullptr;
    const ZAVerror composed =
        envelope::ComposeHead(header, &again, &againTail, read->GetHtmlTemplate());
    if (composed == ZAV_ERR_OUT_OF_MEMORY) {
        return composed;
    }
    if (Failed(composed)) {
        return ZAV_ERR_TEMPLATE_INVALID;
    }
    return CheckEnvelopeHead(header, again, envelope::EnvelopeTailFor(againTail), resaves - 1);
}

}  // namespace varnorv
