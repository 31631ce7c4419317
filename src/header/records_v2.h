// RecordsXmlV2: the one XML document that carries a version-2 header inside its envelope (no
// namespaces; every value is an element's text):
//   records
//     record  formatVersion="02.00.00"
//       signature      the header signature over the canonical signed part
//       signedData     customerId, domainId, orvUrl, documentUuid, name, creationTime,
//                      encryptionTime, tenantKeyId, fekAlgorithm, blob, nonce,
//                      fileEncryptionAlgorithm, fileEncodingAlgorithm, fileIntegrityAlgorithm,
//                      headerIntegrityAlgorithm, formatVersion (all required);
//                      ict, ownerId, encryptionChannel (only when set);
//                      customData (only with signed custom data)
//       unsignedData   customData (only with unsigned custom data)
//   customData holds one element per entry: named after the entry, its text the value.
// Times are the full 64-bit value in decimal, the nonce 16 upper-case hexadecimal digits.
//
// Canonical form: the document as kSortingStylesheet leaves it, every element's attributes and
// children ordered by name (byte order, equal names in document order), dumped as UTF-8 without
// indentation: the declaration, a line feed, the document element, a line feed. The records are
// stored and signed in this form, so writer and reader produce the same text.
#pragma once

#include <libxml/tree.h>
#include <stddef.h>

#include "frame/xml_util.h"
#include "header/header_v1.h"
#include "varnorv/zav_error.h"

namespace varnorv {

// The sorting stylesheet, compiled from this text once per process.
constexpr char kSortingStylesheet[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "  <xsl:template match=\"node()|@*\">"
    "    <xsl:copy>"
    "      <xsl:apply-templates select=\"node()|@*\">"
    "        <xsl:sort select=\"name()\"/>"
    "      </xsl:apply-templates>"
    "    </xsl:copy>"
    "  </xsl:template>"
    "</xsl:stylesheet>";
static_assert(sizeof(kSortingStylesheet) - 1 == 323, "the stylesheet is 323 bytes");

// Format versions the reader accepts, compared with the first kFormatVersionPrefixLength
// characters of the record's formatVersion attribute.
constexpr const char* kSupportedFormatVersions[] = {"02.00"};
constexpr size_t kFormatVersionPrefixLength = 5;

// Element names that the signature input also needs.
constexpr char kRecordsV2Element[] = "records";
constexpr char kRecordV2Element[] = "record";
constexpr char kSignedDataElement[] = "signedData";

// A new document: source brought into canonical form; source stays the caller's. -30013 when
// the stylesheet does not parse or compile or the transformation yields nothing; the
// transformation's own messages are dropped, the code is the answer.
ZAVerror CanonicalizeDocument(xmlDoc* source, XmlDocPtr* out);

// The canonical dump of a document whose root is a copy of node: -30023 when the copy cannot be
// made, -30013 when the stylesheet fails, -30012 for an empty dump.
ZAVerror CanonicalText(const xmlNode* node, XmlTextPtr* text, size_t* length);

// The record element of a RecordsXmlV2 document in *record: -30022 when the document has no root
// element, -30107 when the root is not records or holds no record.
ZAVerror FindRecordV2(xmlDoc* records, xmlNode** record);

// The canonical dump of the record of a RecordsXmlV2 document, the text behind the version-2
// server header: FindRecordV2's and CanonicalText's results.
ZAVerror DumpServerHeaderV2(xmlDoc* records, XmlTextPtr* text, size_t* length);

}  // namespace varnorv
