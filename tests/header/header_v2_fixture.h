// Shared pieces of the version-2 header tests: a header whose protected fields the tests reach,
// a generated header of the version-2 tenant, a header whose every signed value is fixed (so that
// its records text is known byte for byte), and an independent HMAC of a signature input.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>
#include <string>

#include "frame/server_info.h"
#include "header/header_v2.h"
#include "support/tenant_fixture.h"
#include "support/text_edit.h"

using namespace varnorv;

namespace v2 {

class TestHeaderV2 : public ZAVDocumentHeaderV2Impl {
  public:
    using ZAVDocumentHeaderV2Impl::blob;
    using ZAVDocumentHeaderV2Impl::containerHeader;
    using ZAVDocumentHeaderV2Impl::contentOffset;
    using ZAVDocumentHeaderV2Impl::creationTime;
    using ZAVDocumentHeaderV2Impl::encryptedFek;
    using ZAVDocumentHeaderV2Impl::encryptionChannel;
    using ZAVDocumentHeaderV2Impl::encryptionTime;
    using ZAVDocumentHeaderV2Impl::fekAlgorithm;
    using ZAVDocumentHeaderV2Impl::fileEncodingAlgorithm;
    using ZAVDocumentHeaderV2Impl::fileEncryptionAlgorithm;
    using ZAVDocumentHeaderV2Impl::fileIntegrityAlgorithm;
    using ZAVDocumentHeaderV2Impl::headerIntegrityAlgorithm;
    using ZAVDocumentHeaderV2Impl::htmlTemplate;
    using ZAVDocumentHeaderV2Impl::keyBlock;
    using ZAVDocumentHeaderV2Impl::name;
    using ZAVDocumentHeaderV2Impl::ownerId;
    using ZAVDocumentHeaderV2Impl::recordsDoc;
    using ZAVDocumentHeaderV2Impl::recordsXml;
    using ZAVDocumentHeaderV2Impl::recoveryData;
    using ZAVDocumentHeaderV2Impl::recoverySize;
    using ZAVDocumentHeaderV2Impl::serverInfo;
    using ZAVDocumentHeaderV2Impl::signature;
    using ZAVDocumentHeaderV2Impl::signedCustomData;
    using ZAVDocumentHeaderV2Impl::status;
    using ZAVDocumentHeaderV2Impl::tag;
    using ZAVDocumentHeaderV2Impl::unsignedCustomData;
    using ZAVDocumentHeaderV2Impl::uuid;
    using ZAVDocumentHeaderV2Impl::versionText;
    using ZAVDocumentHeaderV2Impl::ZAVDocumentHeaderV2Impl;

    std::string RecordsText() const {
        return recordsXml.empty() ? std::string() : std::string(recordsXml.chars());
    }
    std::string Fek() const {
        return std::string(reinterpret_cast<const char*>(keyBlock.fek), keyBlock.fekLength);
    }
};

constexpr char kUuidText[] = "00112233-4455-6677-8899-aabbccddeeff";
constexpr char kFixedEfek[] = "RUZFSw==";
constexpr int64_t kFixedCreationTime = 5000000000;  // beyond 32 bits on purpose
constexpr int64_t kFixedEncryptionTime = 1700000123;
constexpr uint64_t kFixedNonce = 0x0123456789ABCDEFULL;

inline void InitTenantV2(ZAVServerInfoImpl* server) { tenant::InitTenant(server, 2); }

// A version-2 header generated for the tenant.
inline std::unique_ptr<TestHeaderV2> Generate(const char* name = "report.docx",
                                              int64_t creationTime = 1600000000,
                                              const char* uuidText = nullptr) {
    ZAVServerInfoImpl server;
    InitTenantV2(&server);
    return std::unique_ptr<TestHeaderV2>(new TestHeaderV2(&server, name, creationTime, uuidText));
}

// A fresh header that reads records text as the envelope reader hands it over.
inline std::unique_ptr<TestHeaderV2> ReadBack(const std::string& text, ZAVerror* result) {
    std::unique_ptr<TestHeaderV2> header(new TestHeaderV2());
    varnorv::SecretBytes buffer;
    buffer.AssignText(text.data(), text.size());
    header->ReplaceRecordsXml(std::move(buffer));
    *result = header->ParseRecords();
    return header;
}

// Installs the fixed key, nonce and eFEK and serialises the records again.
inline void MakeFixed(TestHeaderV2* header) {
    header->encryptionTime = kFixedEncryptionTime;
    header->creationTime = kFixedCreationTime;
    for (uint8_t i = 0; i < 32; ++i) {
        header->keyBlock.fek[i] = i;
    }
    header->keyBlock.fekLength = 32;
    header->containerHeader.nonce = kFixedNonce;
    header->encryptedFek.AssignText(kFixedEfek, sizeof(kFixedEfek) - 1);
    header->blob = kFixedEfek;
    header->signature.clear();
    ASSERT_EQ(header->SerializeRecords(), ZAV_OK);
}

// A generated header whose signed values are all fixed except the tenant's key id.
inline std::unique_ptr<TestHeaderV2> Fixed() {
    std::unique_ptr<TestHeaderV2> header = Generate("report.docx", 1, kUuidText);
    MakeFixed(header.get());
    return header;
}

// The signed part of Fixed() in canonical order, the optional texts placed where they sort.
inline std::string FixedSignedPart(const std::string& keyId, const std::string& ict = "",
                                   const std::string& owner = "", const std::string& channel = "") {
    auto optional = [](const char* element, const std::string& text) {
        return text.empty() ? std::string()
                            : "<" + std::string(element) + ">" + text + "</" + element + ">";
    };
    return std::string("<blob>RUZFSw==</blob>") + "<creationTime>5000000000</creationTime>" +
           "<customerId>customer-7</customerId>" +
           "<documentUuid>00112233-4455-6677-8899-aabbccddeeff</documentUuid>" +
           "<domainId>domain-7</domainId>" + optional("encryptionChannel", channel) +
           "<encryptionTime>1700000123</encryptionTime>" +
           "<fekAlgorithm>RSA/ECB/OAEPWithSHA1AndMGF1Padding</fekAlgorithm>" +
           "<fileEncodingAlgorithm>UTF-8/Base64</fileEncodingAlgorithm>" +
           "<fileEncryptionAlgorithm>AES256/CBC/512</fileEncryptionAlgorithm>" +
           "<fileIntegrityAlgorithm>SHA384</fileIntegrityAlgorithm>" +
           "<formatVersion>02.00.00</formatVersion>" +
           "<headerIntegrityAlgorithm>SHA384</headerIntegrityAlgorithm>" + optional("ict", ict) +
           "<name>report.docx</name>" + "<nonce>0123456789ABCDEF</nonce>" +
           "<orvUrl>auth.example.com</orvUrl>" + optional("ownerId", owner) + "<tenantKeyId>" +
           keyId + "</tenantKeyId>";
}

// Base64 of HMAC-SHA-384 over input, keyed with the FEK bytes, computed with OpenSSL directly.
inline std::string ExpectedSignature(const std::string& fek, const std::string& input) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    HMAC(EVP_sha384(), fek.data(), static_cast<int>(fek.size()),
         reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &macLength);
    return tenant::Base64Text(mac, static_cast<int>(macLength));
}

using varnorv_test::Replaced;

}  // namespace v2
