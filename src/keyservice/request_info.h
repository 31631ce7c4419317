// The client-information part of the key-service requests: which document is meant and from
// where it is asked.
//
// Contract: FillRequestClientInfo zeroes the whole DocumentRequest and fills its first part; the
// registration part stays zero for the register call to fill. The request carries no secret: the
// server header holds only the wrapped key, and the public key is public. No lock is taken; the
// functions read the library's client flag and ask the operating system (registry store,
// computer name, version facts) afresh on every call.
//
// Client information, at the offsets of DocumentRequest (varnorv/restclient_blocks.h):
//   serverHeaderText  Base64 (no line breaks) of the header's server header, with its NUL
//   documentName      the header's name, at most kDocumentNameMaxLength characters
//   fixedText1        "N/A"
//   deviceUuid        registry value deviceUUID of kDeviceKeyPath (local machine), else the nil
//                     UUID text
//   computerName      the computer's fully qualified DNS name (empty when it does not fit)
//   clientFlag        the clientFlag given to InitZAVLib
//   clientVersion     "2.0.0.1130"
//   osFamily          "Windows", or "Windows Server" for any product type but a workstation
//   osVersion         GetOsVersionName, or "Unknown" when the system has no product record
//   fixedText2/3      "Unknown"
//   unlockPublicKey   the library's public-key text in unlock requests; zero otherwise
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "varnorv/interfaces.h"
#include "varnorv/restclient.h"
#include "varnorv/zav_error.h"

namespace varnorv {

// The document name is cut one byte short of its field, so that it always ends in a NUL.
constexpr size_t kDocumentNameMaxLength = VARNORV_REQUEST_DOCUMENT_NAME_SIZE - 1;

// What the request says of the operating system.
struct OsDescription {
    const char* family;
    const char* versionName;
};

// Zeroes all of *request and fills its client information. publicKeyText: the unlock passes the
// library's public-key text (empty when it has no key pair), registration null. Returns 0,
// ZAV_ERR_INVALID_ARGUMENT for a null request or header (nothing written), the header's
// PrintServerHeader failure (the request then all zero), or ZAV_ERR_BASE64_ENCODE when the
// Base64 server header does not fit its field with its NUL.
ZAVerror FillRequestClientInfo(ZAVDocumentHeader* header, DocumentRequest* request,
                               const char* publicKeyText);
// The same with a given description of the operating system in place of the running one's.
ZAVerror FillRequestClientInfo(ZAVDocumentHeader* header, DocumentRequest* request,
                               const char* publicKeyText, const OsDescription& os);

// The running system as the request describes it: from its product type, or "Windows" and
// "Unknown" when the system has no product record.
OsDescription DescribeRunningOs();
// The description for a product type and version name.
OsDescription DescribeOs(uint8_t productType, const char* versionName);

// The product version (major, minor) of the system's kernel32.dll version resource; false when
// the system has none (always so on Linux).
bool GetKernelVersion(uint32_t* major, uint32_t* minor);
// The Windows version's name for the running kernel32.dll and productType; "Unknown" when the
// kernel version cannot be read or is not one the table names.
const char* GetOsVersionName(uint8_t productType);
// The table behind GetOsVersionName: workstation names for VER_NT_WORKSTATION, server names for
// any other product type; on 5.2 only serverR2 (GetSystemMetrics SM_SERVERR2) decides.
const char* OsVersionNameForKernel(uint32_t major, uint32_t minor, uint8_t productType,
                                   bool serverR2);

}  // namespace varnorv
