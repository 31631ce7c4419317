#include "header/envelope_head.h"

#include <string.h>

#include <initializer_list>
#include <memory>
#include <new>

#include "frame/result.h"
#include "frame/text_util.h"
#include "header/header_v1.h"
#include "varnorv/crypt.h"

namespace varnorv {

namespace envelope {
namespace {

// A SHA-1 digest as the crypto library fills it: the area and the digest's length.
struct DigestRecord {
    uint8_t digest[128];
    uint32_t length;
};

// Base64 text length of length bytes; 0 when the crypto library cannot say.
uint64_t EncodedLength(uint64_t length) {
    if (length > UINT32_MAX) {
        return 0;
    }
    const int32_t encoded = Base64GetEncodeLength(static_cast<uint32_t>(length));
    return encoded > 0 ? static_cast<uint64_t>(encoded) : 0;
}

// SHA-1 of data into record; ZAV_ERR_DIGEST unless a 20-byte digest came out.
ZAVerror DigestInto(const uint8_t* data, uint32_t length, DigestRecord* record) {
    record->length = kSha1Length;
    if (CalculateSHAsum(VARNORV_SHA1, data, length, record->digest, &record->length) !=
            static_cast<int32_t>(kSha1Length) ||
        record->length != kSha1Length) {
        return ZAV_ERR_DIGEST;
    }
    return ZAV_OK;
}

// Composes the head into a text, part by part; each step appends one part.
class HeadComposer {
  public:
    HeadComposer(ZAVDocumentHeader* header, const char* templateText, std::string* out)
        : header_(header),
          template_(templateText != nullptr ? templateText : header->GetHtmlTemplate()),
          out_(out) {}

    ZAVerror Compose() {
        ResultSink sink;
        sink.Then([&] { return WritePrologue(); })
            .Then([&] { return WriteIdObject(); })
            .Then([&] { return WriteRecoveryObject(); })
            .Then([&] { return WriteTemplateHead(); })
            .Then([&] { return WriteHeaderInput(); });
        return sink.result();
    }

    const char* TemplateTail() const { return templateTail_; }

  private:
    ZAVerror Append(const char* data, size_t length) {
        try {
            out_->append(data, length);
        } catch (const std::bad_alloc&) {
            return ZAV_ERR_OUT_OF_MEMORY;
        }
        return ZAV_OK;
    }

    // The texts one after the other.
    ZAVerror AppendTexts(std::initializer_list<const char*> texts) {
        ResultSink sink;
        for (const char* text : texts) {
            sink.Then([&] { return Append(text, strlen(text)); });
        }
        return sink.result();
    }

    ZAVerror WritePrologue() {
        std::string prologue;
        ResultSink sink;
        sink.Then([&] { return BuildPrologue(template_, &prologue); }).Then([&] {
            return Append(prologue.data(), prologue.size());
        });
        return sink.result();
    }

    ZAVerror WriteObjectStart(const char* kind) {
        return AppendTexts({kObjectStart, kind, kObjectKindEnd});
    }

    ZAVerror WriteAttribute(const char* name, const char* value) {
        std::string escaped;
        try {
            escaped = EscapeAttributeValue(value);
        } catch (const std::bad_alloc&) {
            return ZAV_ERR_OUT_OF_MEMORY;
        }
        return AppendTexts(
            {kAttributeSeparator, name, kAttributeValueStart, escaped.c_str(), kAttributeValueEnd});
    }

    // Base64 text of length bytes of data, encoded at once.
    ZAVerror WriteBase64(const uint8_t* data, uint32_t length) {
        if (data == nullptr || length == 0) {
            return ZAV_ERR_INVALID_ARGUMENT;
        }
        const uint64_t textLength = EncodedLength(length);
        if (textLength == 0) {
            return ZAV_ERR_BASE64_ENCODE;
        }
        std::unique_ptr<char[]> text(new (std::nothrow) char[textLength + 1]);
        if (!text) {
            return ZAV_ERR_OUT_OF_MEMORY;
        }
        if (Base64Encode(data, length, text.get()) != 0) {
            return ZAV_ERR_BASE64_ENCODE;
        }
        return Append(text.get(), textLength);
    }

    ZAVerror WriteBase64Attribute(const char* name, const uint8_t* data, uint32_t length) {
        ResultSink sink;
        sink.Then([&] {
                return AppendTexts({kAttributeSeparator, name, kAttributeValueStart});
            })
            .Then([&] { return WriteBase64(data, length); })
            .Then([&] { return AppendTexts({kAttributeValueEnd}); });
        return sink.result();
    }

    ZAVerror WriteIdObject() {
        ZAVServerInfo* server = header_->GetServerInfo();
        if (server == nullptr || server->GetCustomerId() == nullptr ||
            server->GetDomainId() == nullptr) {
            return ZAV_ERR_NOT_READY;
        }
        const char* tag = header_->GetTag();
        ResultSink sink;
        sink.Then([&] { return WriteObjectStart(kIdObjectKind); })
            .Then([&] { return WriteAttribute(kCustomerIdAttribute, server->GetCustomerId()); })
            .Then([&] { return WriteAttribute(kDomainIdAttribute, server->GetDomainId()); })
            .Then([&] {
                return tag != nullptr && tag[0] != '\0' ? WriteAttribute(kTagAttribute, tag)
                                                        : ZAV_OK;
            })
            .Then([&] { return AppendTexts({kObjectEnd}); });
        return sink.result();
    }

    ZAVerror WriteRecoveryObject() {
        const ZAVDocumentHeaderImpl* impl = ZAVDocumentHeaderImpl::FromInterface(header_);
        if (impl->RecoveryData() == nullptr) {
            return ZAV_ERR_NOT_READY;
        }
        DigestRecord record = {};
        ResultSink sink;
        sink.Then([&] { return WriteObjectStart(kRecoveryObjectKind); })
            .Then([&] { return DigestInto(impl->RecoveryData(), impl->RecoverySize(), &record); })
            .Then([&] {
                return WriteBase64Attribute(kRecoveryContentAttribute, impl->RecoveryData(),
                                            impl->RecoverySize());
            })
            .Then([&] {
                return WriteBase64Attribute(kRecoveryCheckAttribute, record.digest, record.length);
            })
            .Then([&] { return AppendTexts({kObjectEnd}); });
        return sink.result();
    }

    ZAVerror WriteTemplateHead() {
        templateTail_ = nullptr;
        const char* text = template_;
        TemplateLayout layout;
        const ZAVerror laidOut = LayOutTemplate(text, &layout);
        if (Failed(laidOut)) {
            return laidOut;
        }
        ResultSink sink;
        sink.Then(
                [&] { return Append(text + layout.headBegin, layout.headEnd - layout.headBegin); })
            .Then([&] { return Append(text + layout.bodyBegin, layout.cut - layout.bodyBegin); });
        if (sink.ok() && layout.hasTailPoint) {
            templateTail_ = text + layout.cut;
        }
        return sink.result();
    }

    // The records text, serialised first when the header has none.
    const char* RecordsText(size_t* length) {
        ZAVDocumentHeaderImpl* impl = ZAVDocumentHeaderImpl::FromInterface(header_);
        if (impl->RecordsXmlText() == nullptr && Failed(impl->SerializeRecords())) {
            return nullptr;
        }
        const char* records = impl->RecordsXmlText();
        if (records != nullptr) {
            *length = strnlen(records, impl->RecordsXmlSize());
        }
        return records;
    }

    ZAVerror WriteHeaderInput() {
        size_t recordsLength = 0;
        const char* records = RecordsText(&recordsLength);
        if (records == nullptr) {
            return ZAV_ERR_NOT_READY;
        }
        if (recordsLength >= UINT32_MAX) {
            return ZAV_ERR_BASE64_ENCODE;
        }
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(records);
        const uint32_t length = static_cast<uint32_t>(recordsLength);
        if (EncodedLength(length) == 0) {
            return ZAV_ERR_BASE64_ENCODE;
        }
        DigestRecord record = {};
        const char separator[] = {kDigestSeparator, '\0'};
        ResultSink sink;
        sink.Then([&] {
                return AppendTexts({templateTail_ != nullptr ? kInputIndent : kFormStart,
                                    kInputStart, kHeaderInputName, kValueStart});
            })
            .Then([&] { return DigestInto(bytes, length, &record); })
            .Then([&] { return WriteBase64(record.digest, kSha1Length); })
            .Then([&] { return AppendTexts({separator}); })
            .Then([&] { return WriteBase64(bytes, length); })
            .Then([&] { return AppendTexts({kInputEnd}); });
        return sink.result();
    }

    ZAVDocumentHeader* header_;
    const char* template_;
    std::string* out_;
    const char* templateTail_ = nullptr;
};

}  // namespace

uint64_t EstimateHead(const char* tag, uint32_t recoverySize, size_t templateSize,
                      size_t recordsSize) {
    // The tag goes out as an escaped attribute value; counting it as written keeps the head
    // within its estimate.
    return EscapedAttributeLength(tag) + kHeadTextAllowance + EncodedLength(recoverySize) +
           templateSize + kContentInputOpeningLength + EncodedLength(recordsSize) + kHeadMargin;
}

ZAVerror ComposeHead(ZAVDocumentHeader* header, std::string* head, const char** templateTail,
                     const char* templateText) {
    head->clear();
    *templateTail = nullptr;
    HeadComposer composer(header, templateText, head);
    const ZAVerror result = composer.Compose();
    if (Succeeded(result)) {
        *templateTail = composer.TemplateTail();
    }
    return result;
}

}  // namespace envelope

ZAVerror PrintEnvelopeHead(ZAVDocumentHeader* header, uint8_t* buf, uint32_t* len) {
    if (header == nullptr || buf == nullptr || len == nullptr || *len == 0) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    std::string head;
    const char* templateTail = nullptr;
    const ZAVerror composed = envelope::ComposeHead(header, &head, &templateTail);
    if (Failed(composed)) {
        return composed;
    }
    constexpr size_t kOpening = envelope::kContentInputOpeningLength;
    if (head.size() > *len || kOpening > *len - head.size()) {
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    // The head is bytes of a file, counted in *len; no NUL belongs after it.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    memcpy(buf, head.data(), head.size());
    memcpy(buf + head.size(), envelope::kContentInputOpening, kOpening);
    *len = static_cast<uint32_t>(head.size() + kOpening);
    return ZAV_OK;
}

}  // namespace varnorv
