#include "container/recognition.h"

#include <libxml/xmlstring.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>

#include <algorithm>
#include <memory>
#include <new>

#include "container/envelope_reader.h"
#include "frame/result.h"
#include "header/container_header.h"
#include "header/header_v2.h"
#include "header/parser_v1.h"
#include "varnorv/varnorv.h"

namespace varnorv {

namespace {

uint32_t ReadWord(const uint8_t* data) {
    uint32_t word;
    memcpy(&word, data, sizeof(word));
    return word;
}

ZAVDocumentHeader* ParseEnvelopeHeader(const uint8_t* buffer, uint32_t length, ZAVerror* status) {
    ZAVDocumentHeaderV2Impl* parsed = ParseEnvelope(buffer, length, status);
    return parsed != nullptr ? parsed->AsInterface() : nullptr;
}

using ReadBuffer = std::unique_ptr<uint8_t[]>;

// How many bytes of a version-1 file are read for its header: the container header and the
// body it announces, which the file must hold. Falls back to the shorter reads only when the
// buffer for the whole body cannot be had; *buffer receives one byte more for a NUL.
ZAVerror AllocateV1Read(const ContainerHeader& head, uint64_t fileSize, bool withTemplate,
                        ReadBuffer* buffer, uint32_t* readLength) {
    const uint64_t whole = uint64_t{kContainerHeaderSize} + head.bodyLength;
    if (whole > fileSize || whole >= UINT32_MAX) {
        return ZAV_ERR_FILE_READ;
    }
    buffer->reset(new (std::nothrow) uint8_t[whole + 1]);
    if (*buffer) {
        *readLength = static_cast<uint32_t>(whole);
        return ZAV_OK;
    }
    const uint64_t shorter = withTemplate ? uint64_t{head.templateOffset} + head.templateLength
                                          : uint64_t{head.xmlLength} + kContainerHeaderSize + 1;
    if (shorter >= UINT32_MAX) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    buffer->reset(new (std::nothrow) uint8_t[shorter + 1]);
    if (!*buffer) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    *readLength = static_cast<uint32_t>(shorter);
    return ZAV_OK;
}

ZAVerror ReadV1Header(FILE* file, const uint8_t* first, uint64_t fileSize, bool withTemplate,
                      ZAVDocumentHeader** out) {
    ContainerHeader head;
    memcpy(&head, first, sizeof(head));
    ReadBuffer buffer;
    uint32_t readLength = 0;
    const ZAVerror allocated = AllocateV1Read(head, fileSize, withTemplate, &buffer, &readLength);
    if (Failed(allocated)) {
        return allocated;
    }
    if (fseeko(file, 0, SEEK_SET) != 0) {
        return ZAV_ERR_FILE_READ;
    }
    if (fread(buffer.get(), 1, readLength, file) != readLength) {
        return ZAV_ERR_FILE_READ;
    }
    buffer[readLength] = 0;
    return ZAVGetFileInfoFromBuffer(buffer.get(), readLength, out);
}

ZAVerror ReadEnvelopeHeader(FILE* file, ZAVDocumentHeader** out) {
    if (fseeko(file, 0, SEEK_SET) != 0) {
        return ZAV_ERR_FILE_READ;
    }
    ReadBuffer buffer(new (std::nothrow) uint8_t[kEnvelopeReadSize]);
    if (!buffer) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    memset(buffer.get(), 0, kEnvelopeReadSize);
    const size_t got = fread(buffer.get(), 1, kEnvelopeReadSize, file);
    if (got == 0) {
        return ZAV_ERR_FILE_READ;
    }
    return ZAVGetFileInfoFromBuffer(buffer.get(), static_cast<uint32_t>(got), out);
}

}  // namespace

bool HasV1Magic(const uint8_t* data, uint32_t length) {
    return data != nullptr && length >= 2 * sizeof(uint32_t) &&
           IsContainerMagic(ReadWord(data), ReadWord(data + sizeof(uint32_t)));
}

bool IsEnvelope(const uint8_t* data, uint32_t length) {
    if (data == nullptr || length < kEnvelopeMarkerLength) {
        return false;
    }
    const uint32_t window = std::min(length, kMarkerWindow);
    const xmlChar* marker = reinterpret_cast<const xmlChar*>(kEnvelopeMarker);
    for (uint32_t offset = 0; offset + kEnvelopeMarkerLength <= window; ++offset) {
        // Stops at a NUL in the data, which therefore never matches.
        if (xmlStrncasecmp(reinterpret_cast<const xmlChar*>(data + offset), marker,
                           kEnvelopeMarkerLength) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace varnorv

using namespace varnorv;

VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVGetFileInfoFromBuffer(const uint8_t* buffer,
                                                               uint32_t length,
                                                               ZAVDocumentHeader** out) {
    if (buffer == nullptr || out == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (length < kContainerHeaderSize) {
        return ZAV_ERR_NOT_PROTECTED;
    }
    ZAVerror status = ZAV_OK;
    ZAVDocumentHeader* header = nullptr;
    if (HasV1Magic(buffer, length)) {
        ZAVDocumentHeaderImpl* parsed = ParseV1Header(buffer, length, &status);
        header = parsed != nullptr ? parsed->AsInterface() : nullptr;
    } else if (!IsEnvelope(buffer, length)) {
        return ZAV_ERR_NOT_PROTECTED;
    } else {
        status = ZAV_ERR_BUFFER_TOO_SMALL;
        header = ParseEnvelopeHeader(buffer, length, &status);
    }
    if (header != nullptr && Failed(status)) {
        header->Release();
        header = nullptr;
    }
    if (header != nullptr && !header->IsValid()) {
        header->Release();
        header = nullptr;
        status = ZAV_ERR_INVALID_DATA;
    }
    *out = header;
    return status;
}

VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVGetFileInfo(FILE* file, ZAVDocumentHeader** out,
                                                     bool withTemplate) {
    if (file == nullptr || out == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (fseeko(file, 0, SEEK_END) != 0) {
        return ZAV_ERR_FILE_READ;
    }
    const off_t size = ftello(file);
    if (size < static_cast<off_t>(kContainerHeaderSize)) {
        return ZAV_ERR_NOT_PROTECTED;
    }
    if (fseeko(file, 0, SEEK_SET) != 0) {
        return ZAV_ERR_FILE_READ;
    }
    uint8_t first[kRecognitionReadSize] = {};
    const size_t got = fread(first, 1, sizeof(first), file);
    if (got < kContainerHeaderSize) {
        return ZAV_ERR_FILE_READ;
    }
    if (HasV1Magic(first, static_cast<uint32_t>(got))) {
        return ReadV1Header(file, first, static_cast<uint64_t>(size), withTemplate, out);
    }
    if (!IsEnvelope(first, static_cast<uint32_t>(got))) {
        return ZAV_ERR_NOT_PROTECTED;
    }
    return ReadEnvelopeHeader(file, out);
}

VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVPrintRecordBuffer(uint8_t* buffer, uint32_t* length,
                                                           ZAVDocumentHeader* header) {
    if (buffer == nullptr || length == nullptr || header == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    return header->WriteDocumentHead(buffer, length);
}
