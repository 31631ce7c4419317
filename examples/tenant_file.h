// The example host's tenant file: the tenant it provisions in the in-process key service (ids,
// address, version, template and private key, as KeyService::ExportTenant gives them) and the
// one user it signs in, so that a document protected by one run opens in a later one.
//
// The file holds a private key and a credential, so it is the owner's alone: it is created with
// mode 0600 and never over an existing file, and a file that others may read or write, that
// another user owns, or that is not a regular file is refused. Its text, one field a line:
//   varnorv-example-tenant 1
//   customerId=<text>      domainId=<text>      serviceUrl=<text>
//   version=<1 or 2>       template=<Base64 of the HTML template>
//   privateKey=<Base64 DER PKCS#8 or PKCS#1 RSA key>
//   userName=<text>        userId=<text>        credential=<text>
// Every field exactly once, in any order, none empty but the template; nothing else.
#pragma once

#include <string>

#include "varnorv/restclient_keyservice.h"

namespace example {

struct KeptTenant {
    KeptTenant() = default;
    KeptTenant(const KeptTenant&) = delete;
    KeptTenant& operator=(const KeptTenant&) = delete;
    // The private key and the credential are wiped.
    ~KeptTenant();

    varnorv::rest::TenantSpec tenant;
    std::string userName;
    std::string userId;
    std::string credential;
};

// Whether anything exists at path (a dangling link counts).
bool TenantFileExists(const std::string& path);
// Reads and checks the file; false with a message for the user in *error.
bool ReadTenantFile(const std::string& path, KeptTenant* kept, std::string* error);
// Creates the file, owner-only; false with a message in *error (nothing is left behind).
bool WriteTenantFile(const std::string& path, const KeptTenant& kept, std::string* error);

// Wipes a secret text in place and empties it.
void WipeText(std::string* text);

}  // namespace example
