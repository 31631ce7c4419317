// ZAVDocumentHeaderV2Impl: the document header of version-2 documents, the HTML envelopes.
//
// Contract: keeps every field and most operations of the version-1 class and adds what only the
// version-2 records XML carries: four algorithm names, the envelope position of the content, two
// custom-data lists, an owner id and an encryption channel. The records are stored in canonical
// form (records_v2.h) and signed over the canonical text of their signed part (signature_v2.h).
// It declares no virtual operation of its own; it replaces 23 of the version-1 class. The
// construction's outcome is the status. No lock: one header serves one operation at a time.
//
// State (after the fields of ZAVDocumentHeaderImpl, in this order):
//   fileEncryptionAlgorithm   content cipher name, "AES256/CBC/512" in every header made here
//   fileEncodingAlgorithm     "UTF-8/Base64"
//   fileIntegrityAlgorithm    "SHA384"
//   headerIntegrityAlgorithm  "SHA384"
//   contentOffset             envelope position of the content input's value; 0 until the
//                             content writer or the envelope reader sets it (in First/Next
//                             streaming the position within the current piece's output)
//   signedCustomData          custom data inside the signed part (custom_data.h)
//   unsignedCustomData        custom data outside it
//   ownerId                   owner id; empty for none
//   encryptionChannel         encryption channel; empty for none
// Inherited fields hold: containerHeader version 0x00020000, its fixed tag, id hash, nonce and
// the records' XML length and CRC; versionText "02.00.00" (or the record's formatVersion when
// read); blob the eFEK alone (the tag travels in the records' ict); recoveryData a copy of the
// records XML text with its NUL behind recoverySize bytes.
#pragma once

#include <libxml/tree.h>
#include <stdint.h>

#include <string>

#include "header/custom_data.h"
#include "header/header_v1.h"
#include "varnorv/interfaces.h"
#include "varnorv/zav_error.h"

namespace varnorv {

// Version text of a version-2 header.
constexpr char kVersionTextV2[] = "02.00.00";
// The algorithm names of every version-2 header this library creates.
constexpr char kFileEncryptionAlgorithm[] = "AES256/CBC/512";
constexpr char kFileEncodingAlgorithm[] = "UTF-8/Base64";
constexpr char kFileIntegrityAlgorithm[] = "SHA384";
constexpr char kHeaderIntegrityAlgorithm[] = "SHA384";

// What the records reader found in one record (records_v2.cpp).
struct RecordsV2Texts;

class ZAVDocumentHeaderV2Impl : public ZAVDocumentHeaderImpl {
  public:
    // Nothing loaded (status -30011), for the envelope reader, which fills the object through
    // ParseRecords and its own steps.
    ZAVDocumentHeaderV2Impl();
    // Generates a version-2 header for server: new FEK, no key time.
    ZAVDocumentHeaderV2Impl(ZAVServerInfo* server, const char* name, int64_t creationTime,
                            const char* uuidText);
    // Moves a document to version 2: the new header keeps the given 32-byte FEK and key time
    // (under a new nonce), and the encryption time unless it is 0.
    ZAVDocumentHeaderV2Impl(ZAVServerInfo* server, const char* name, int64_t creationTime,
                            const char* uuidText, const uint8_t* fek, int64_t encryptionTime,
                            uint64_t keyTime);
    ~ZAVDocumentHeaderV2Impl() override;

    // The version-2 header behind an interface pointer; null for a version-1 object.
    static ZAVDocumentHeaderV2Impl* FromInterface(ZAVDocumentHeader* header) noexcept;

    // ZAVDocumentHeader, the operations that version 2 replaces, in table order.
    bool IsValid() override;
    uint32_t GetContentOffset() override;
    uint32_t GetTemplateOffset() override;
    bool SetHtmlTemplate(const char* html) override;
    ZAVerror WriteDocumentHead(uint8_t* buffer, uint32_t* length) override;
    ZAVerror WriteBody(uint8_t* buffer, uint32_t* length) override;
    uint32_t GetBodyLength() override;
    ZAVerror PrintServerHeader(char* buffer, uint32_t* length) override;
    uint32_t GetPlainChunkSize() override;
    uint32_t GetDecryptedSize(uint32_t protectedLength) override;
    uint32_t GetEncryptedSize(uint32_t plainLength) override;
    ZAVerror GetCustomData(uint32_t index, char* name, uint32_t* nameLength, char* value,
                           uint32_t* valueLength, bool signedList) override;
    uint32_t GetCustomDataCount(bool signedList) override;
    ZAVerror AddCustomData(const char* name, const char* value, bool signedList) override;
    const char* GetOwnerId() override;
    ZAVerror SetOwnerId(const char* ownerId) override;
    const char* GetEncryptionChannel() override;
    ZAVerror SetEncryptionChannel(const char* channel) override;

    // The implementations' own operations.
    // The canonical RecordsXmlV2 document of this header, signed with kind 3.
    ZAVerror BuildRecordsDocument(xmlDoc** out) override;
    // blob = the eFEK text.
    void BuildBlob() override;
    // recoveryData = a copy of the records XML text and its NUL.
    ZAVerror BuildRecoveryData() override;
    // HMAC over the canonical text of the records' signed part.
    ZAVerror ComputeSignature(std::string* out, int32_t kind) override;
    // The text PrintServerHeader makes from records.
    ZAVerror MeasureServerHeader(xmlDoc* records, size_t* length) override;

    // Reads recordsXml (set by the envelope reader) into the header's fields and keeps the parsed
    // document; the signature is checked later, by VerifySignature.
    ZAVerror ParseRecords();
    // Buffer size that WriteDocumentHead needs: an upper estimate of the envelope head.
    uint32_t EstimateHeadSize();

    // Fields that the envelope reader and writer handle directly.
    uint64_t ContentOffset() const noexcept { return contentOffset; }
    void SetContentOffset(uint64_t offset) noexcept { contentOffset = offset; }

  protected:
    // Generation body of the generate and conversion constructors; its outcome is the status.
    void InitV2Header(ZAVServerInfo* server, const char* name, int64_t creationTime,
                      const char* uuidText, const uint8_t* fek, int64_t encryptionTime,
                      uint64_t keyTime);
    // The algorithm names of a new header.
    void SetDefaultAlgorithms();
    // The shared body of SetOwnerId and SetEncryptionChannel.
    ZAVerror SetSignedText(std::string* field, const char* text);
    // The steps of ParseRecords behind locating the record's parts and checking its format:
    // the unsigned custom data, the mandatory texts into the fields, whether the algorithms they
    // name are accepted, then the format version and the optional texts.
    void ReadUnsignedData(xmlDoc* document, const xmlNode* unsignedData);
    void ApplyMandatoryTexts(const RecordsV2Texts& texts);
    bool AlgorithmsAccepted() const;
    void ApplyOptionalTexts(const RecordsV2Texts& texts, const xmlChar* formatVersion);
    // The list that signedList chooses.
    CustomDataList& CustomDataOf(bool signedList) noexcept {
        return signedList ? signedCustomData : unsignedCustomData;
    }

    std::string fileEncryptionAlgorithm;
    std::string fileEncodingAlgorithm;
    std::string fileIntegrityAlgorithm;
    std::string headerIntegrityAlgorithm;
    uint64_t contentOffset;
    CustomDataList signedCustomData;
    CustomDataList unsignedCustomData;
    std::string ownerId;
    std::string encryptionChannel;
};

}  // namespace varnorv
