// The texts a host passes in: the tenant's server-info texts, a sign-in text and its user name
// (as the owner), the document name, then a run of setters (tag, custom data, owner id, channel,
// registration texts and list, template, permissions, an imported key block); whatever header
// results protects a document that must read back to the same plaintext and fields. Key texts:
// a fuzzed tenant key must not give a header that protects what no key opens, and a fuzzed
// private key that unwraps must give the document's key.
#include <fuzzer/FuzzedDataProvider.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/fuzz_support.h"
#include "support/test_tenant_key.h"

using namespace varnorv_fuzz;

namespace {

constexpr size_t kMaxText = 1500;
constexpr uint8_t kPlain[] = "setters round trip\n";

std::string Text(FuzzedDataProvider& fuzz) { return fuzz.ConsumeRandomLengthString(kMaxText); }

// A fuzzed text, or null now and then.
const char* Maybe(FuzzedDataProvider& fuzz, std::string* keep) {
    if (fuzz.ConsumeIntegralInRange<int>(0, 7) == 0) {
        return nullptr;
    }
    *keep = Text(fuzz);
    return keep->c_str();
}

ServerInfoPtr MakeTenant(FuzzedDataProvider& fuzz, uint32_t version, bool fuzzKey) {
    std::string customer = kCustomerId;
    std::string domain = kDomainId;
    std::string url = kServiceUrl;
    std::string extra;
    std::string extra2;
    std::string list;
    std::string key = kTenantPublicKey;
    std::string keyId;
    const char* extraText = nullptr;
    const char* extraText2 = nullptr;
    const char* entryList = nullptr;
    const char* keyIdText = nullptr;
    if (fuzz.ConsumeBool()) {
        customer = Text(fuzz);
        domain = Text(fuzz);
        url = Text(fuzz);
        extraText = Maybe(fuzz, &extra);
        extraText2 = Maybe(fuzz, &extra2);
        entryList = Maybe(fuzz, &list);
    }
    if (fuzzKey) {
        key = Text(fuzz);
        keyIdText = Maybe(fuzz, &keyId);
    }
    ZAVServerInfo* made = nullptr;
    ZAVCreateServerInfoPtrWithVersionEx(&made, 1700000000, customer.c_str(), domain.c_str(),
                                        url.c_str(), version == 1 ? kTemplateV1 : kTemplateV2,
                                        key.c_str(), keyIdText, version, extraText, extraText2,
                                        entryList);
    return ServerInfoPtr(made);
}

void ApplySetter(FuzzedDataProvider& fuzz, ZAVDocumentHeader* header) {
    std::string a = Text(fuzz);
    switch (fuzz.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
            header->SetTag(a.c_str());
            break;
        case 1: {
            const std::string value = Text(fuzz);
            header->AddCustomData(a.c_str(), value.c_str(), fuzz.ConsumeBool());
            break;
        }
        case 2:
            header->SetOwnerId(a.c_str());
            break;
        case 3:
            header->SetEncryptionChannel(a.c_str());
            break;
        case 4:
            header->SetRegistrationText1(a.c_str());
            header->SetRegistrationText2(Text(fuzz).c_str());
            header->SetRegistrationText3(Text(fuzz).c_str());
            break;
        case 5:
            header->SetRegistrationText4(a.c_str());
            header->SetRegistrationText5(Text(fuzz).c_str());
            break;
        case 6: {
            std::vector<std::string> items;
            const size_t count = fuzz.ConsumeIntegralInRange<size_t>(0, 6);
            for (size_t i = 0; i < count; ++i) {
                items.push_back(Text(fuzz));
            }
            std::vector<const char*> pointers;
            for (const std::string& item : items) {
                pointers.push_back(item.c_str());
            }
            header->SetRegistrationList(pointers.data(), static_cast<uint32_t>(pointers.size()));
            break;
        }
        case 7:
            header->SetHtmlTemplate(a.c_str());
            break;
        case 8: {
            uint8_t p[6];
            for (uint8_t& value : p) {
                value = fuzz.ConsumeIntegral<uint8_t>();
            }
            header->SetPermissions(p[0], p[1], p[2], p[3], p[4], p[5],
                                   fuzz.ConsumeIntegral<int64_t>());
            break;
        }
        default:
            header->ImportKeyBlock(reinterpret_cast<const uint8_t*>(a.data()),
                                   static_cast<uint32_t>(a.size()));
            break;
    }
}

// A private key text that unwraps the document's key must give that key.
void UnwrapWith(const std::vector<uint8_t>& bytes, const std::string& keyText) {
    ZAVDocumentHeader* out = nullptr;
    const ZAVerror recognised =
        ZAVGetFileInfoFromBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), &out);
    HeaderPtr opened(out);
    if (out == nullptr || !Succeeded(recognised) || out->UnwrapFEK(keyText.c_str()) != ZAV_OK) {
        return;
    }
    std::vector<uint8_t> plain(bytes.size() + 1);
    uint32_t length = static_cast<uint32_t>(plain.size());
    const ZAVerror result = ZAVDecryptBuffer(out, bytes.data(), static_cast<uint32_t>(bytes.size()),
                                             plain.data(), &length);
    FUZZ_CHECK(result == ZAV_OK && SameBytes(plain.data(), length, kPlain, sizeof(kPlain) - 1),
               "a key text that unwrapped gave another key", result);
}

}  // namespace

// The library starts before the first input, so that making its key pair counts against no input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Start();
    FuzzedDataProvider fuzz(data, size);
    const uint32_t version = fuzz.ConsumeBool() ? 2 : 1;
    const bool fuzzKey = fuzz.ConsumeIntegralInRange<int>(0, 15) == 0;
    QuietStderr quiet;
    ServerInfoPtr server = MakeTenant(fuzz, version, fuzzKey);
    if (!server) {
        return 0;
    }
    SignInPtr owner;
    if (fuzz.ConsumeBool()) {
        const std::string user = Text(fuzz);
        const std::string signIn = Text(fuzz);
        ZAVAuthenticationInfo* made = nullptr;
        const ZAVerror result =
            ZAVCreateAuthenticationInfoPtr(server.get(), user.c_str(), signIn.c_str(), &made);
        FUZZ_CHECK(made == nullptr || Succeeded(result), "a sign-in delivered with a failure",
                   result);
        owner.reset(made);
    }
    const std::string name = fuzz.ConsumeBool() ? Text(fuzz) : std::string("document.txt");
    ZAVDocumentHeader* out = nullptr;
    const ZAVerror generated =
        ZAVGenerateHeaderWithOwner(server.get(), name.c_str(), 1600000000, owner.get(), &out);
    HeaderPtr header(out);
    FUZZ_CHECK(out == nullptr || Succeeded(generated), "generation delivered with a failure",
               generated);
    if (out == nullptr) {
        return 0;
    }
    const size_t setters = fuzz.ConsumeIntegralInRange<size_t>(0, 6);
    for (size_t i = 0; i < setters; ++i) {
        ApplySetter(fuzz, out);
    }
    if (fuzzKey) {
        // Another tenant key: the document opens with that tenant's key only, which is not ours.
        CheckDelivered(generated, out);
        return 0;
    }
    std::vector<uint8_t> bytes;
    if (Succeeded(ProtectBuffer(out, kPlain, sizeof(kPlain) - 1, &bytes)) && fuzz.ConsumeBool()) {
        UnwrapWith(bytes, fuzz.ConsumeRemainingBytesAsString());
    }
    return 0;
}
