#include "support/layouts.h"

#include <string.h>

#include <algorithm>
#include <string>

#include "header/container_header.h"
#include "header/envelope_format.h"
#include "varnorv/crypt.h"

namespace varnorv_fuzz {
using namespace varnorv;

namespace {

constexpr size_t kRecoveryLengthSize = 2;

const uint8_t* FindByte(const uint8_t* begin, const uint8_t* end, uint8_t byte) {
    return std::find(begin, end, byte);
}

std::string Base64Of(const uint8_t* data, size_t length) {
    const int32_t textLength = Base64GetEncodeLength(static_cast<uint32_t>(length));
    if (textLength < 0) {
        return std::string();
    }
    std::string text(static_cast<size_t>(textLength) + 1, '\0');
    if (Base64Encode(data, static_cast<uint32_t>(length), &text[0]) != 0) {
        return std::string();
    }
    text.resize(static_cast<size_t>(textLength));
    return text;
}

// The header input's opening: the value starts right behind it.
std::string HeaderValueOpening() {
    return std::string(envelope::kInputStart) + envelope::kHeaderInputName + envelope::kValueStart;
}

}  // namespace

bool LayOutV1(const uint8_t* data, size_t size, std::vector<uint8_t>* container) {
    if (size < kContainerHeaderSize + kRecoveryLengthSize) {
        return false;
    }
    ContainerHeader head;
    memcpy(&head, data, sizeof(head));
    uint16_t recoveryLength = 0;
    memcpy(&recoveryLength, data + kContainerHeaderSize, sizeof(recoveryLength));
    const uint8_t* end = data + size;
    const uint8_t* xml = data + kContainerHeaderSize + kRecoveryLengthSize;
    const uint8_t* xmlEnd = FindByte(xml, end, 0);
    const uint8_t* templateText = xmlEnd == end ? end : xmlEnd + 1;
    const uint8_t* templateEnd = FindByte(templateText, end, 0);
    const uint8_t* recovery = templateEnd == end ? end : templateEnd + 1;
    const size_t recoverySize =
        std::min<size_t>(recoveryLength, static_cast<size_t>(end - recovery));
    const uint8_t* content = recovery + recoverySize;

    const uint32_t xmlLength = static_cast<uint32_t>(xmlEnd - xml);
    const uint32_t templateLength = static_cast<uint32_t>(templateEnd - templateText) + 1;
    const uint64_t templateOffset = TemplateOffsetFor(xmlLength);
    const uint64_t bodyEnd = templateOffset + templateLength + recoverySize;
    if (bodyEnd > kHeaderAreaSize) {
        return false;
    }
    container->assign(kHeaderAreaSize, 0);
    uint8_t* area = container->data();
    memcpy(area + kContainerHeaderSize, xml, xmlLength);
    memcpy(area + kContainerHeaderSize + xmlLength, kXmlClosing, kXmlClosingSize);
    memcpy(area + templateOffset, templateText, templateLength - 1);
    memcpy(area + templateOffset + templateLength, recovery, recoverySize);
    head.xmlLength = xmlLength;
    head.xmlCrc = CalculateCRC(0, xml, xmlLength);
    head.templateOffset = static_cast<uint32_t>(templateOffset);
    head.templateLength = templateLength;
    head.bodyLength = static_cast<uint32_t>(bodyEnd - kContainerHeaderSize);
    head.bodyCrc = CalculateCRC(0, area + kContainerHeaderSize, head.bodyLength);
    memcpy(area, &head, sizeof(head));
    container->insert(container->end(), content, end);
    return true;
}

bool SplitV1(const std::vector<uint8_t>& container, std::vector<uint8_t>* input) {
    if (container.size() < kHeaderAreaSize) {
        return false;
    }
    ContainerHeader head;
    memcpy(&head, container.data(), sizeof(head));
    const uint64_t templateEnd = uint64_t{head.templateOffset} + head.templateLength;
    const uint64_t bodyEnd = uint64_t{kContainerHeaderSize} + head.bodyLength;
    if (head.templateLength == 0 || templateEnd > bodyEnd || bodyEnd > kHeaderAreaSize ||
        kContainerHeaderSize + uint64_t{head.xmlLength} > head.templateOffset) {
        return false;
    }
    const uint8_t* area = container.data();
    const uint16_t recoveryLength = static_cast<uint16_t>(bodyEnd - templateEnd);
    input->assign(area, area + kContainerHeaderSize);
    input->push_back(static_cast<uint8_t>(recoveryLength & 0xff));
    input->push_back(static_cast<uint8_t>(recoveryLength >> 8));
    input->insert(input->end(), area + kContainerHeaderSize,
                  area + kContainerHeaderSize + head.xmlLength);
    input->push_back(0);
    input->insert(input->end(), area + head.templateOffset,
                  area + head.templateOffset + head.templateLength - 1);
    input->push_back(0);
    input->insert(input->end(), area + templateEnd, area + bodyEnd);
    input->insert(input->end(), container.begin() + kHeaderAreaSize, container.end());
    return true;
}

bool LayOutV2(const uint8_t* data, size_t size, std::vector<uint8_t>* envelope) {
    const uint8_t* end = data + size;
    const uint8_t* xml = FindByte(data, end, 0);
    if (xml == end) {
        return false;
    }
    const uint8_t* xmlEnd = FindByte(xml + 1, end, 0);
    if (xmlEnd == end) {
        return false;
    }
    ++xml;
    uint8_t digest[20];
    uint32_t digestLength = sizeof(digest);
    if (CalculateSHAsum(VARNORV_SHA1, xml, static_cast<uint32_t>(xmlEnd - xml), digest,
                        &digestLength) < 0) {
        return false;
    }
    const std::string value = Base64Of(digest, digestLength) + envelope::kDigestSeparator +
                              Base64Of(xml, static_cast<size_t>(xmlEnd - xml));
    envelope->assign(data, xml - 1);
    envelope->insert(envelope->end(), value.begin(), value.end());
    envelope->insert(envelope->end(), xmlEnd + 1, end);
    return true;
}

bool SplitV2(const std::vector<uint8_t>& envelope, std::vector<uint8_t>* input) {
    const std::string text(envelope.begin(), envelope.end());
    const std::string opening = HeaderValueOpening();
    const size_t start = text.find(opening);
    if (start == std::string::npos) {
        return false;
    }
    const size_t value = start + opening.size();
    const size_t separator = text.find(envelope::kDigestSeparator, value);
    const size_t valueEnd = text.find('"', value);
    if (separator == std::string::npos || valueEnd == std::string::npos || separator > valueEnd) {
        return false;
    }
    const std::string records = text.substr(separator + 1, valueEnd - separator - 1);
    std::vector<uint8_t> xml(records.size());
    uint32_t xmlLength = static_cast<uint32_t>(xml.size());
    if (Base64Decode(records.data(), static_cast<uint32_t>(records.size()), xml.data(),
                     &xmlLength) != 0) {
        return false;
    }
    input->assign(envelope.begin(), envelope.begin() + static_cast<long>(value));
    input->push_back(0);
    input->insert(input->end(), xml.begin(), xml.begin() + xmlLength);
    input->push_back(0);
    input->insert(input->end(), envelope.begin() + static_cast<long>(valueEnd), envelope.end());
    return true;
}

}  // namespace varnorv_fuzz
