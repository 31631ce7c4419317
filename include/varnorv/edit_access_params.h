// _ZAVEditAccessParams: the edit-access request that the library prepares and the host sends to
// the tenant's authentication service (ZAVGetEditAccessParams, varnorv/varnorv.h).
//
// Contract: the structure belongs to the host, which creates it, hands it in by reference and
// destroys it. After a successful call it holds:
//   url     "https://" + the first document's authentication address +
//           "/auth/user/editDocumentAccess"
//   body    { "documentUUIDs": [ "<uuid>", "<uuid>" ] }, the documents' 36-character UUID
//           texts in array order, each in double quotes
//   params  "authToken", "customerId", "domainId" (in the map's byte order), each pointing to a
//           NUL-terminated copy that the library made with new[]
// Ownership of the params texts: after a successful call the host frees each of the three texts
// with delete[] when it is done with them (wiping "authToken" first is advised: it is the
// user's access token). A later call with the same structure removes the entries without
// freeing their texts, so the host frees them before it reuses the structure. After a failed
// call the library has freed every text it made; the members are then either untouched (the
// argument, missing-field and version refusals) or empty. No lock: one structure serves one call
// at a time.
#pragma once

#include <map>
#include <string>

struct _ZAVEditAccessParams {
    std::string url;
    std::string body;
    std::map<std::string, char*> params;
};

typedef _ZAVEditAccessParams ZAVEditAccessParams;
