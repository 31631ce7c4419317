#include "container/envelope_head_check.h"

#include <string.h>

#include <memory>
#include <new>

#include "container/envelope_reader.h"
#include "frame/result.h"
#include "header/envelope_format.h"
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

}  // namespace

ZAVerror CheckEnvelopeHead(ZAVDocumentHeader* header, const std::string& head,
                           std::string_view tail) {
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
        ParseEnvelope(reinterpret_cast<const uint8_t*>(envelope.data()),
                      static_cast<uint32_t>(envelope.size()), &status));
    if (status == ZAV_ERR_OUT_OF_MEMORY) {
        return status;
    }
    if (!read || Failed(status)) {
        return ZAV_ERR_TEMPLATE_INVALID;
    }
    // The reader must find this header's records, the content right behind the head, and a
    // template to save the opened document with again.
    const uint64_t contentOffset = head.size() + envelope::kContentInputOpeningLength;
    if (RecordsOf(read.get()) != RecordsOf(ZAVDocumentHeaderImpl::FromInterface(header)) ||
        read->ContentOffset() != contentOffset || read->GetHtmlTemplate() == nullptr) {
        return ZAV_ERR_TEMPLATE_INVALID;
    }
    return ZAV_OK;
}

}  // namespace varnorv
