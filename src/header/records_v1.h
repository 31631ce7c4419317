// The two XML documents of a version-1 header.
//
// RecordsXmlV1, stored in the header area of every version-1 container (text content only, no
// attributes, in this order):
//   records
//     alt         the notice shown by an HTML reader (kRecordsNotice)
//     ver         "2.0"
//     record
//       type        "server"
//       provider    "ZAV"
//       identifier  "ZAVv1"
//       customerID, domainID, authURL, kmsURL, documentUUID, name, creationTime,
//       encryptionTime, tenantKeyID, FEKAlgorithm, blob, data
//       ict         the plain tag, only when there is one
//
// ServerHeaderXml, the form in which the key service receives a version-1 header:
//   wztdoc
//     serverHeader
//       version ("1.0"), customerId, domainId, documentUuid, name, creationTime,
//       encryptionTime, keyId, FEKAlgorithm, eFEK
//     HMAC        the signature
//
// Both are dumped as UTF-8 with an XML declaration and no indentation. Times are written as their
// low 32 bits in signed decimal (FormatV1Time) and read back the same way (ParseV1Time).
//
// The builders take plain texts and check that every required value is present; they share no
// state and are safe from any thread.
#pragma once

#include <libxml/tree.h>
#include <stdint.h>

#include "varnorv/zav_error.h"

namespace varnorv {

// The values of both documents. Every text is required and must not be empty, except tag (no
// ict element when null or empty); the server header does not carry authUrl, kmsUrl and tag.
struct V1HeaderTexts {
    const char* customerId;
    const char* domainId;
    const char* authUrl;
    const char* kmsUrl;
    const char* documentUuid;
    const char* name;
    int64_t creationTime;
    int64_t encryptionTime;
    const char* keyId;
    const char* fekAlgorithm;
    const char* blob;
    const char* signature;
    const char* tag;
};

// A new RecordsXmlV1 document in *out (the caller frees it). -30023 when libxml2 cannot create
// the document, -30107 when a required value is missing or empty; *out is written only on success.
ZAVerror BuildRecordsXmlV1(const V1HeaderTexts& values, xmlDoc** out);
// A new ServerHeaderXml document in *out, with the same results.
ZAVerror BuildServerHeaderXml(const V1HeaderTexts& values, xmlDoc** out);

// Reads a version-1 time text: a signed decimal number (after optional blanks) of at most 32 bits
// whose bit pattern, zero-extended, is the time. False, *time untouched, for any other text.
bool ParseV1Time(const char* text, int64_t* time);

// Longest tenantKeyID that a record may carry.
constexpr size_t kRecordsMaxKeyIdLength = 256;

}  // namespace varnorv
