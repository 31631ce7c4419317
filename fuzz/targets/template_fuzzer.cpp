// The tenant's template: the marker check with each choice of out-pointers, then a tenant with
// that template (both versions) whose header protects a small document, which must read back;
// the template read back is the one written (version 1) or one rebuilt with the envelope marker
// whose re-save reads back (version 2).
#include <string.h>

#include <string>

#include "container/recognition.h"
#include "support/fuzz_support.h"
#include "support/test_tenant_key.h"

using namespace varnorv_fuzz;

namespace {

constexpr uint8_t kPlain[] = "a protected line\n";

void CheckMarker(const char* text) {
    uint32_t version = 7;
    uint32_t usage = 7;
    const ZAVerror both = ZAVGetHtmlTemplateVersionAndUsage(text, &version, &usage);
    FUZZ_CHECK(both == ZAV_OK || both == ZAV_ERR_NO_TEMPLATE || both == ZAV_ERR_MISSING_FIELD ||
                   both == ZAV_ERR_TEMPLATE_INVALID,
               "the marker check answers an undocumented code", both);
    FUZZ_CHECK(both != ZAV_OK || version <= 2, "the marker check answers another version", version);
    uint32_t onlyVersion = 7;
    uint32_t onlyUsage = 7;
    ZAVGetHtmlTemplateVersionAndUsage(text, &onlyVersion, nullptr);
    ZAVGetHtmlTemplateVersionAndUsage(text, nullptr, &onlyUsage);
}

// The template the reader rebuilds from a protected document (null when none opens).
HeaderPtr OpenFile(const std::vector<uint8_t>& bytes) {
    FILE* file = FileWith(bytes.data(), bytes.size());
    if (file == nullptr) {
        return nullptr;
    }
    ZAVDocumentHeader* opened = nullptr;
    const ZAVerror recognised = ZAVGetFileInfo(file, &opened, true);
    fclose(file);
    FUZZ_CHECK(opened != nullptr && Succeeded(recognised), "a protected file is not recognised",
               recognised);
    return HeaderPtr(opened);
}

std::string TemplateOf(ZAVDocumentHeader* header) {
    const char* text = header->GetHtmlTemplate();
    return text != nullptr ? text : std::string();
}

void ProtectWith(const char* text, uint32_t version) {
    ZAVServerInfo* made = nullptr;
    if (ZAVCreateServerInfoPtrWithVersionEx(&made, 1700000000, kCustomerId, kDomainId, kServiceUrl,
                                            text, kTenantPublicKey, nullptr, version, nullptr,
                                            nullptr, nullptr) != ZAV_OK) {
        return;
    }
    ServerInfoPtr server(made);
    ZAVDocumentHeader* out = nullptr;
    const ZAVerror generated = ZAVGenerateHeader(made, "template.txt", 1600000000, &out);
    HeaderPtr header(out);
    FUZZ_CHECK(out == nullptr || Succeeded(generated), "generation delivered with a failure",
               generated);
    if (out == nullptr || !out->IsValid()) {
        return;
    }
    std::vector<uint8_t> bytes;
    if (!Succeeded(ProtectBuffer(out, kPlain, sizeof(kPlain) - 1, &bytes))) {
        return;
    }
    HeaderPtr opened = OpenFile(bytes);
    if (version == 1) {
        // The container carries the template text itself.
        const std::string written = TemplateOf(out).empty() ? text : TemplateOf(out);
        FUZZ_CHECK(TemplateOf(opened.get()) == written, "the template read is not the one written",
                   version);
        return;
    }
    // The envelope's template is rebuilt from the envelope, with the envelope's own prologue
    // (its ID comment carries the marker); a re-save with the opened header reads back.
    FUZZ_CHECK(TemplateOf(opened.get()).find(kEnvelopeMarker) != std::string::npos,
               "the rebuilt template lacks the envelope marker", version);
    const ZAVerror unwrapped = opened->UnwrapFEK(kTenantPrivateKey);
    FUZZ_CHECK(unwrapped == ZAV_OK, "a protected document does not unlock", unwrapped);
    const ZAVerror result = ProtectBuffer(opened.get(), kPlain, sizeof(kPlain) - 1);
    FUZZ_CHECK(Succeeded(result), "a document that opened cannot be saved again", result);
}

}  // namespace

// The library starts before the first input, so that making its key pair counts against no input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Start();
    const std::string text(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));
    QuietStderr quiet;
    CheckMarker(text.c_str());
    ProtectWith(text.c_str(), 2);
    ProtectWith(text.c_str(), 1);
    return 0;
}
