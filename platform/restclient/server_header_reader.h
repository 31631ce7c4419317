// Reading side of the server header XML that unlock and register requests carry, Base64-encoded,
// in serverHeaderText. Two forms exist:
//
//   version 1:  <wztdoc><serverHeader> version ("1.0"), customerId, domainId, documentUuid, name,
//               creationTime, encryptionTime, keyId, FEKAlgorithm, eFEK </serverHeader>
//               <HMAC>signature</HMAC></wztdoc>
//               eFEK is the wrapped key's Base64, optionally followed by ";" and the tag's Base64.
//   version 2:  <record formatVersion="02.00..."><signature>...</signature><signedData>
//               blob, customerId, documentUuid, domainId, fekAlgorithm, name, tenantKeyId, ...
//               </signedData>...</record>
//
// The text is parsed without network access, without loading external entities or DTDs, and a
// document with a document type declaration is refused. Thread-safe.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace varnorv::rest {

struct ServerHeader {
    uint32_t version = 0;
    std::string customerId;
    std::string domainId;
    std::string documentUuid;
    std::string documentName;
    std::string keyId;
    std::string fekAlgorithm;
    // Base64 of the document key wrapped with the tenant's public key.
    std::string wrappedKey;
};

// false for a text that is not Base64, not well-formed XML, or lacks a field the service needs
// (ids, document UUID, name, key id, key algorithm, wrapped key, signature).
bool ReadServerHeader(const char* base64Text, size_t length, ServerHeader* header);

}  // namespace varnorv::rest
