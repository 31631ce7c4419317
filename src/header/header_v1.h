// ZAVDocumentHeaderImpl: the version-1 document header, and the base of the version-2 header.
//
// Contract: a header describes one protected document (UUID, name, times, the tenant as an
// embedded server info, the document key in plain and wrapped form, permissions, signature,
// records XML, template and recovery data). Only the library creates headers; the host frees
// them with Release. Operations that both versions share call the header's other operations
// through the vtable, so the version-2 overrides take effect inside them; the interface
// operations that the version-2 class keeps unchanged are final here. The construction's outcome
// is the status (GetStatus); the creating function decides whether to hand the object out.
// Key material (the FEK area, the eFEK, every temporary copy of a key) is wiped before its memory
// is released. No lock: one header serves one operation at a time.
//
// State (fields in this order, after the vtable pointer):
//   containerHeader     ContainerHeader: version, layout, nonce, id hash, XML length and CRC
//   uuid                document UUID (Windows byte order)
//   serverInfo          the tenant, copied at generation or filled by a records reader
//   keyBlock            KeyBlock: size 72, permissions, expiry, key time, FEK
//   name                document name
//   creationTime        creation time given at generation
//   encryptionTime      time of generation
//   fekAlgorithm        wrapping algorithm of the FEK
//   signature           Base64 MAC, 44 or 64 characters, empty until computed
//   tag, tagBase64      the tag (at most 512 characters) and its Base64 text; empty for none
//   blob                the records' blob value (eFEK, and ";" with tagBase64 on version 1)
//   encryptedFek        eFEK text with its NUL, or empty
//   htmlTemplate        the header's own template with its NUL, or empty; its size() is the
//                       template buffer's size
//   recordsXml          the serialised records XML with its NUL, or empty; its size() is the
//                       records buffer's size (text length + 1 or more)
//   recordsDoc          the records document last built or parsed
//   recoveryData        recovery data, or empty; recoverySize counts its bytes (a version-2
//                       copy of the records XML keeps a NUL behind recoverySize bytes)
//   registrationText1..5, registrationList
//                       texts only passed on to the registration request
//   versionText         "01.01" (version 1)
//   status              outcome of construction or parse
//   signatureMemo       the last signature check's outcome and its inputs (signature_memo.h)
#pragma once

#include <libxml/tree.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/server_info.h"
#include "frame/xml_util.h"
#include "header/container_header.h"
#include "header/document_key.h"
#include "header/signature_memo.h"
#include "varnorv/interfaces.h"
#include "varnorv/os.h"
#include "varnorv/restclient_blocks.h"
#include "varnorv/secret.h"
#include "varnorv/zav_error.h"

namespace varnorv {

// The longest server header text that a key-service request can carry: its Base64 text, without
// line breaks, and a NUL must fit the request's field.
constexpr size_t kMaxServerHeaderLength = (size_t{VARNORV_REQUEST_SERVER_HEADER_SIZE} - 1) / 4 * 3;
static_assert(kMaxServerHeaderLength == 3069, "4,092 Base64 characters and a NUL fit 4,096");

// Version text of a version-1 header.
constexpr char kVersionTextV1[] = "01.01";

class ZAVDocumentHeaderImpl;
struct V1HeaderTexts;

// Reads a version-1 header area; a free function of the header subsystem.
ZAVDocumentHeaderImpl* ParseV1Header(const uint8_t* buffer, uint32_t length, ZAVerror* status);

// The decimal text that version-1 texts (records, server header, signature input) write for a
// time: its low 32 bits read as a signed number.
std::string FormatV1Time(int64_t time);

class ZAVDocumentHeaderImpl : protected ZAVDocumentHeader {
  public:
    // Nothing loaded: status -30011.
    ZAVDocumentHeaderImpl();
    // Generates a version-1 header for server (see InitV1Header).
    ZAVDocumentHeaderImpl(ZAVServerInfo* server, const char* name, int64_t creationTime,
                          const char* uuidText);
    ~ZAVDocumentHeaderImpl() override;

    ZAVDocumentHeaderImpl(const ZAVDocumentHeaderImpl&) = delete;
    ZAVDocumentHeaderImpl& operator=(const ZAVDocumentHeaderImpl&) = delete;

    // The interface face of this object, for handing it to the host or to other subsystems.
    ZAVDocumentHeader* AsInterface() noexcept { return this; }
    // Every ZAVDocumentHeader is one of the library's own headers.
    static ZAVDocumentHeaderImpl* FromInterface(ZAVDocumentHeader* header) noexcept {
        return static_cast<ZAVDocumentHeaderImpl*>(header);
    }

    // Back to the default state; wipes the key material on the way.
    void Reset();

    // ZAVDocumentHeader, in table order.
    bool IsValid() override;
    ZAVerror GetStatus() final;
    bool HasFEK() final;
    bool CanDecrypt(ZAVerror* err) final;
    bool CanEncrypt(ZAVerror* err) final;
    ZAVServerInfo* GetServerInfo() final;
    uint32_t GetVersion() final;
    const uint8_t* GetUUID() final;
    const char* GetName() final;
    bool HasPermission1() final;
    bool HasPermission3() final;
    bool HasPermission2Or4() final;
    bool HasPermission2And5() final;
    bool IsKeyCacheValid() final;
    int64_t GetExpiryTime() final;
    int64_t GetCreationTime() final;
    int64_t GetEncryptionTime() final;
    const uint8_t* GetFEK() final;
    uint32_t GetFEKLength() final;
    const char* GetFEKAlgorithm() final;
    const char* GetEncryptedFEK() final;
    ZAVerror UnwrapFEK(const char* privateKeyBase64) final;
    ZAVerror SetFEK(const uint8_t* fek, int32_t length, uint64_t keyTime) final;
    uint64_t GetNonce() final;
    uint32_t GetContentOffset() override;
    uint32_t GetTemplateOffset() override;
    const char* GetHtmlTemplate() final;
    bool SetHtmlTemplate(const char* html) override;
    uint32_t GetIdHash(uint8_t* buffer, uint32_t* length) final;
    uint32_t GetRecordsXml(char* buffer, uint32_t bufferLength, ZAVerror* err) final;
    ZAVerror WriteDocumentHead(uint8_t* buffer, uint32_t* length) override;
    uint32_t GetMaxHeaderSize() final;
    ZAVerror WriteBody(uint8_t* buffer, uint32_t* length) override;
    uint32_t GetBodyLength() override;
    ZAVerror PrintServerHeader(char* buffer, uint32_t* length) override;
    uint32_t GetServerHeaderSize() final;
    ZAVerror ExportKeyBlock(uint8_t* buffer, uint32_t* length) final;
    ZAVerror ImportKeyBlock(const uint8_t* buffer, uint32_t length) final;
    uint64_t GetKeyTime() final;
    void Release() final;
    void SetPermissions(uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4, uint8_t p5, uint8_t p6,
                        int64_t expiry) final;
    const char* GetTag() final;
    ZAVerror SetTag(const char* tag) final;
    ZAVerror SetRegistrationText1(const char* text) final;
    const char* GetRegistrationText1() final;
    ZAVerror SetRegistrationText2(const char* text) final;
    const char* GetRegistrationText2() final;
    ZAVerror SetRegistrationText3(const char* text) final;
    const char* GetRegistrationText3() final;
    ZAVerror SetRegistrationText4(const char* text) final;
    const char* GetRegistrationText4() final;
    ZAVerror SetRegistrationText5(const char* text) final;
    const char* GetRegistrationText5() final;
    void SetRegistrationList(const char* const* items, uint32_t count) final;
    const char* GetRegistrationListItem(uint32_t index) final;
    uint32_t GetRegistrationListCount() final;
    const char* GetVersionString() final;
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

    // The implementations' own operations, after the interface's.
    // A new records document of this header's version; *out is written only on success.
    virtual ZAVerror BuildRecordsDocument(xmlDoc** out);
    // blob from the eFEK (and, on version 1, the tag's Base64).
    virtual void BuildBlob();
    // Recovery data for the current container header and records XML.
    virtual ZAVerror BuildRecoveryData();
    // The Base64 MAC of the signed fields, of kind 2 (HMAC-SHA-256) or 3 (HMAC-SHA-384); *out
    // is replaced only on success.
    virtual ZAVerror ComputeSignature(std::string* out, int32_t kind);

    // Builds, dumps and stores the records XML (length and CRC into the container header), then
    // lays the header out again. A failure leaves the header without records XML.
    ZAVerror SerializeRecords();
    // Forgets the records XML and document, as a failed serialisation does.
    void DropRecords() noexcept;
    // The same as SerializeRecords, except that a failure leaves the records as they were; -30010
    // when the server header of the new records would not fit a key-service request.
    ZAVerror RebuildRecords();
    // -30010 when the server header of the header's current records does not fit a key-service
    // request, 0 when it does, or why it cannot be measured.
    ZAVerror CheckServerHeaderSize();
    // The length of the server header text that records (null: none built) give, as
    // PrintServerHeader writes it.
    virtual ZAVerror MeasureServerHeader(xmlDoc* records, size_t* length);
    // Copies text (null: none) into the header's own template buffer; false when out of memory,
    // the old template then stays.
    bool AssignHtmlTemplate(const char* text);
    // Fills the layout fields of the container header and rebuilds the recovery data; -10005
    // when no recovery data could be built.
    ZAVerror UpdateLayout();
    // Fills the header from a parsed version-1 records document, which stays the caller's.
    ZAVerror ParseRecords(xmlDoc* document);

    // Document key.
    // A new FEK and nonce, and the algorithm text.
    ZAVerror GenerateFEK();
    // A new eFEK (and blob) from the FEK and a Base64 RSA public key.
    ZAVerror WrapFEK(const char* publicKey);
    // Installs length key bytes (1 to 32) into the wiped FEK area.
    ZAVerror CopyFEK(const uint8_t* fek, int32_t length);
    // Wipes and drops the eFEK and empties blob.
    void ClearEncryptedFEK();
    // Takes eFEK and tag out of a records blob value ("eFEK" or "eFEK;Base64(tag)").
    ZAVerror ParseBlob(const char* blobText);
    // Checks the stored signature with the installed key: 0, -30109 on mismatch, -30151 without
    // key, -30011 without signature.
    ZAVerror VerifySignature();
    // VerifySignature's check for a signature of kind, without the memo.
    ZAVerror CheckSignatureOfKind(int32_t kind);
    // The public inputs of the signature check as one text for the memo; false when they cannot
    // be formed (the check then runs every time).
    bool SignatureCheckInputs(std::string* inputs);
    // Forgets the key and its permissions: flags, expiry, FEK length and FEK area zeroed; the
    // size field and the key time stay.
    void ClearDocumentKey();

    // Generation body of the version-1 generate constructor; its outcome is the status.
    void InitV1Header(ZAVServerInfo* server, const char* name, const char* uuidText);

    // The document UUID as its 36-character lower-case text; empty when it cannot be formed.
    std::string UuidText() const;

    // Fields that the container readers and writers handle directly.
    const char* RecordsXmlText() const noexcept {
        return recordsXml.empty() ? nullptr : recordsXml.chars();
    }
    uint32_t RecordsXmlSize() const noexcept { return static_cast<uint32_t>(recordsXml.size()); }
    // Takes over a buffer holding the records XML text and a NUL.
    void ReplaceRecordsXml(SecretBytes text) noexcept { recordsXml = std::move(text); }
    const uint8_t* RecoveryData() const noexcept {
        return recoveryData.empty() ? nullptr : recoveryData.data();
    }
    uint32_t RecoverySize() const noexcept { return recoverySize; }
    // Takes over size bytes of recovery data (the buffer may be larger).
    void ReplaceRecoveryData(SecretBytes data, uint32_t size) noexcept {
        recoveryData = std::move(data);
        recoverySize = recoveryData.empty() ? 0 : size;
    }
    void SetStatus(ZAVerror value) noexcept { status = value; }
    uint32_t XmlCrc() const noexcept { return containerHeader.xmlCrc; }
    void SetXmlCrc(uint32_t crc) noexcept { containerHeader.xmlCrc = crc; }
    void SetIdHash(const uint8_t* hash) noexcept;

  protected:
    // The common computation behind every ComputeSignature: HMAC of kind over input, keyed with
    // the header's FEK, as Base64 into *out (replaced only on success).
    ZAVerror SignText(const std::string& input, int32_t kind, std::string* out);
    // The version-1 server header of the current fields, dumped.
    ZAVerror DumpServerHeaderV1(XmlTextPtr* text, size_t* length);
    // -30010 when the server header that records give is longer than a request carries.
    ZAVerror CheckServerHeaderFits(xmlDoc* records);
    // The text that a version-1 signature covers; false when the UUID text cannot be formed.
    bool SignatureInputV1(std::string* input);
    // The values of the version-1 records and server header; the texts point into the header
    // and into uuidText (records_v1.h).
    void CollectV1Texts(const std::string& uuidText, V1HeaderTexts* texts);
    // A context made from the header's key: FEK, its length, the nonce and the algorithm text.
    FekContextPtr OpenKeyContext();
    // Sets or clears one registration text within its limit.
    static ZAVerror SetLimitedText(std::string* field, const char* text, size_t limit);
    // First steps of every generation: name, a copy of server, container header and key block
    // zeroed (key block size 72), tag, signature, blob and registration attributes emptied, then
    // version, fixed tag and the server's id hash in the container header, the tenant's template,
    // the UUID (AssignUuid) and no eFEK. False when the template cannot be taken over.
    bool StartGeneration(ZAVServerInfo* server, const char* nameText, const char* uuidText,
                         uint32_t version);
    // The UUID that uuidText names; a new one when there is no text or it is not a UUID.
    void AssignUuid(const char* uuidText);

    ContainerHeader containerHeader;
    UUID uuid;
    ZAVServerInfoImpl serverInfo;
    KeyBlock keyBlock;
    std::string name;
    int64_t creationTime;
    int64_t encryptionTime;
    std::string fekAlgorithm;
    std::string signature;
    std::string tag;
    std::string tagBase64;
    std::string blob;
    SecretBytes encryptedFek;
    SecretBytes htmlTemplate;
    SecretBytes recordsXml;
    XmlDocPtr recordsDoc;
    SecretBytes recoveryData;
    uint32_t recoverySize;
    std::string registrationText2;
    std::string registrationText1;
    std::string registrationText4;
    std::string registrationText5;
    std::string registrationText3;
    std::vector<std::string> registrationList;
    std::string versionText;
    ZAVerror status;
    SignatureMemo signatureMemo;

  private:
    friend ZAVDocumentHeaderImpl* ParseV1Header(const uint8_t* buffer, uint32_t length,
                                                ZAVerror* status);

    // The empty state shared by the constructors and Reset (key block size 72, status -30011).
    void ClearFields();
    // Empties the five registration texts and the list.
    void ClearRegistrationAttributes();
    // Whether the layout fields describe exactly the body that the header's parts make.
    bool LayoutMatchesBody();
    // Lays the header out again when they do not; false when even then they do not.
    bool FitLayoutToBody();
};

}  // namespace varnorv
