// The version-2 signature: the canonical signed part of the records as the MAC's input.
#include "header/signature_v2.h"

#include <string.h>

#include <new>

#include "frame/xml_util.h"
#include "header/header_v2.h"
#include "header/records_v2.h"
#include "header/signature.h"

namespace varnorv {

namespace {

constexpr char kSignedDataStartTag[] = "<signedData>";
constexpr size_t kSignedDataStartTagLength = sizeof(kSignedDataStartTag) - 1;
// What follows the input in the dump: "</signedData>" and the final line feed.
constexpr size_t kSignedDataTrailerLength = 14;
static_assert(kSignedDataStartTagLength == 12, "start tag is 12 characters");

}  // namespace

ZAVerror SignedDataInput(xmlDoc* records, std::string* input) {
    if (records == nullptr) {
        return ZAV_ERR_NOT_READY;
    }
    xmlNode* record = nullptr;
    ZAVerror result = FindRecordV2(records, &record);
    if (result != ZAV_OK) {
        return result;
    }
    xmlNode* signedData = xml::FirstChildNamed(record, kSignedDataElement);
    if (signedData == nullptr) {
        return ZAV_ERR_MISSING_FIELD;
    }
    XmlTextPtr text;
    size_t textLength = 0;
    result = CanonicalText(signedData, &text, &textLength);
    if (result != ZAV_OK) {
        return result;
    }
    // No plain start tag: the copy carries an attribute, or has no children and was written as
    // an empty-element tag.
    const char* dump = xml::Chars(text.get());
    const char* start = strstr(dump, kSignedDataStartTag);
    if (start == nullptr) {
        return ZAV_ERR_XML_BUILD;
    }
    const size_t fromTag = textLength - static_cast<size_t>(start - dump);
    if (fromTag < kSignedDataStartTagLength + kSignedDataTrailerLength) {
        return ZAV_ERR_XML_BUILD;
    }
    try {
        input->assign(start + kSignedDataStartTagLength,
                      fromTag - kSignedDataStartTagLength - kSignedDataTrailerLength);
    } catch (const std::bad_alloc&) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    return ZAV_OK;
}

ZAVerror ZAVDocumentHeaderV2Impl::ComputeSignature(std::string* out, int32_t kind) {
    // Without a key there is nothing to sign with; that answer and a wrong kind come before any
    // XML work.
    if (keyBlock.fekLength == 0) {
        return ZAV_ERR_NOT_READY;
    }
    if (kind != kSignatureKindSha256 && kind != kSignatureKindSha384) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    std::string input;
    const ZAVerror built = SignedDataInput(recordsDoc.get(), &input);
    if (built != ZAV_OK) {
        return built;
    }
    return SignText(input, kind, out);
}

}  // namespace varnorv
