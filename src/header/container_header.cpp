// The layout rule of the version-1 header area and its two writers.
#include "header/container_header.h"

#include <string.h>

#include "frame/result.h"
#include "header/header_v1.h"
#include "varnorv/crypt.h"

namespace varnorv {

namespace {

// The template text that the body carries: the header's own, else the tenant's, else none.
const char* BodyTemplate(const SecretBytes& own, ZAVServerInfo& server, size_t* length) {
    if (!own.empty()) {
        *length = strnlen(own.chars(), own.size());
        return own.chars();
    }
    const char* tenant = server.GetHtmlTemplate();
    *length = tenant == nullptr ? 0 : strlen(tenant);
    return tenant;
}

// Whether a body of these parts fills the layout fields exactly: the XML and its closing bytes end
// before the template, the template text fits its field, and the body ends right behind the
// recovery block.
bool LayoutHoldsParts(const ContainerHeader& header, size_t templateTextLength,
                      uint64_t blockSize) {
    const uint64_t xmlEnd = uint64_t{kContainerHeaderSize} + header.xmlLength + kXmlClosingSize;
    if (header.templateOffset < xmlEnd ||
        header.templateLength < static_cast<uint64_t>(templateTextLength) + 1) {
        return false;
    }
    return uint64_t{header.templateOffset} + header.templateLength + blockSize -
               kContainerHeaderSize ==
           header.bodyLength;
}

}  // namespace

ZAVerror ZAVDocumentHeaderImpl::UpdateLayout() {
    containerHeader.magic1 = kContainerMagic1;
    containerHeader.magic2 = kContainerMagic2;
    const uint64_t templateOffset = TemplateOffsetFor(containerHeader.xmlLength);
    containerHeader.templateOffset = SaturateToField(templateOffset);
    size_t templateTextLength = 0;
    BodyTemplate(htmlTemplate, serverInfo, &templateTextLength);
    const uint64_t templateLength = static_cast<uint64_t>(templateTextLength) + 1;
    containerHeader.templateLength = SaturateToField(templateLength);
    containerHeader.contentOffset = kHeaderAreaSize;
    const uint64_t bodyWithoutBlock = templateOffset + templateLength - kContainerHeaderSize;
    containerHeader.bodyLength = SaturateToField(bodyWithoutBlock);
    containerHeader.bodyCrc = 0;

    const ZAVerror built = BuildRecoveryData();
    // The body holds whatever block the header keeps: a new one, or the old one when there was
    // nothing to protect yet; WriteBody writes exactly that.
    const uint64_t blockSize = recoveryData.empty() ? 0 : recoverySize;
    containerHeader.bodyLength = SaturateToField(bodyWithoutBlock + blockSize);
    return Failed(built) ? ZAV_WARN_NO_RECOVERY_BLOCK : built;
}

bool ZAVDocumentHeaderImpl::LayoutMatchesBody() {
    size_t templateTextLength = 0;
    BodyTemplate(htmlTemplate, serverInfo, &templateTextLength);
    const uint64_t blockSize = recoveryData.empty() ? 0 : recoverySize;
    return LayoutHoldsParts(containerHeader, templateTextLength, blockSize);
}

bool ZAVDocumentHeaderImpl::FitLayoutToBody() {
    if (LayoutMatchesBody()) {
        return true;
    }
    // A parsed header keeps the layout of its file, which its parts can outgrow: a recovery block
    // built after parsing, a block dropped since, a template longer than its field. Laid out
    // again, the body written is the one its container header describes.
    UpdateLayout();
    return LayoutMatchesBody();
}

ZAVerror ZAVDocumentHeaderImpl::WriteBody(uint8_t* buffer, uint32_t* length) {
    if (!IsValid()) {
        return ZAV_ERR_NOT_READY;
    }
    if (length == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    // Parts that cannot be laid out within 32 bits, or records and recovery buffers shorter than
    // the lengths they claim, would be written past what they hold.
    const uint64_t xmlLength = containerHeader.xmlLength;
    if (!FitLayoutToBody() || recordsXml.size() <= xmlLength ||
        (!recoveryData.empty() && recoverySize > recoveryData.size())) {
        return ZAV_ERR_NOT_READY;
    }
    if (buffer == nullptr || *length < containerHeader.bodyLength) {
        *length = containerHeader.bodyLength;
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    const uint64_t templateOffset = containerHeader.templateOffset;
    const uint64_t templateLength = containerHeader.templateLength;
    size_t templateTextLength = 0;
    const char* templateText = BodyTemplate(htmlTemplate, serverInfo, &templateTextLength);
    const uint64_t blockSize = recoveryData.empty() ? 0 : recoverySize;

    memset(buffer, 0, *length);
    memcpy(buffer, recordsXml.data(), xmlLength);
    memcpy(buffer + xmlLength, kXmlClosing, kXmlClosingSize);
    uint8_t* templateArea = buffer + (templateOffset - kContainerHeaderSize);
    if (templateText != nullptr) {
        memcpy(templateArea, templateText, templateTextLength);
    }
    uint8_t* blockArea = templateArea + templateLength;
    if (blockSize != 0) {
        memcpy(blockArea, recoveryData.data(), blockSize);
    }
    *length =
        static_cast<uint32_t>(templateOffset + templateLength + blockSize - kContainerHeaderSize);
    containerHeader.bodyCrc = CalculateCRC(0, buffer, *length);
    return ZAV_OK;
}

ZAVerror ZAVDocumentHeaderImpl::WriteDocumentHead(uint8_t* buffer, uint32_t* length) {
    if (!IsValid()) {
        return ZAV_ERR_NOT_READY;
    }
    if (length == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    // The size asked for must be the one WriteBody writes.
    if (!FitLayoutToBody()) {
        return ZAV_ERR_NOT_READY;
    }
    const uint64_t needed = static_cast<uint64_t>(GetBodyLength()) + kContainerHeaderSize;
    if (buffer == nullptr || *length < needed) {
        *length = SaturateToField(needed);
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    uint32_t bodyLength = *length - kContainerHeaderSize;
    const ZAVerror result = WriteBody(buffer + kContainerHeaderSize, &bodyLength);
    if (Failed(result)) {
        return result;
    }
    memcpy(buffer, &containerHeader, kContainerHeaderSize);
    *length = bodyLength + kContainerHeaderSize;
    return result;
}

}  // namespace varnorv
