#include "keyservice/request_info.h"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <new>

#include "frame/library_state.h"
#include "frame/result.h"
#include "varnorv/os.h"

namespace varnorv {

namespace {

constexpr char kClientVersion[] = "2.0.0.1130";
constexpr char kNotApplicable[] = "N/A";
constexpr char kUnknown[] = "Unknown";
constexpr char kFamilyWorkstation[] = "Windows";
constexpr char kFamilyServer[] = "Windows Server";

constexpr char kDeviceKeyPath[] = "Software\\Varnholt\\Orvessa";
constexpr char kDeviceValueName[] = "deviceUUID";
constexpr char kNilDeviceUuid[] = "00000000-0000-0000-0000-000000000000";
static_assert(sizeof(kNilDeviceUuid) == 37, "nil UUID text is 36 characters and its NUL");

// Work buffer of the printed server header; its Base64 form must fit the same width.
constexpr uint32_t kServerHeaderBufferSize = VARNORV_REQUEST_SERVER_HEADER_SIZE;
constexpr uint32_t kBase64WithoutLineBreaks = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
static_assert(kBase64WithoutLineBreaks == 0x40000001u, "Base64 flags of the request");

// Windows path limit, and the longest system directory to which kKernelFile and the NUL fit.
constexpr uint32_t kMaxPath = 260;
constexpr char kKernelFile[] = "\\kernel32.dll";
constexpr uint32_t kMaxSystemDirectoryLength = kMaxPath - (sizeof(kKernelFile) - 1) - 1;
static_assert(kMaxSystemDirectoryLength == 246, "system directory bound");
constexpr char kRootBlock[] = "\\";

// Copies text into a zeroed field of width bytes: at most width bytes, so that a text as long as
// the field fills it without a NUL.
template <size_t Width>
void CopyField(char (&field)[Width], const char* text) {
    memcpy(field, text, strnlen(text, Width));
}

void FillDeviceUuid(char (&field)[VARNORV_REQUEST_SHORT_TEXT_SIZE]) {
    HKEY key = nullptr;
    bool found = false;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDeviceKeyPath, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        uint32_t size = sizeof(field);
        found = RegGetValueA(key, nullptr, kDeviceValueName, RRF_RT_REG_SZ, nullptr, field,
                             &size) == ERROR_SUCCESS;
        RegCloseKey(key);
    }
    if (!found) {
        memset(field, 0, sizeof(field));
        CopyField(field, kNilDeviceUuid);
    }
}

struct KernelVersionName {
    uint32_t major;
    uint32_t minor;
    const char* workstation;
    const char* server;
};

// Windows 10 and later keep major version 10 whatever the minor.
constexpr uint32_t kAnyMinor = UINT32_MAX;
constexpr uint32_t kServer2003Major = 5;
constexpr uint32_t kServer2003Minor = 2;

constexpr KernelVersionName kKernelVersionNames[] = {
    {10, kAnyMinor, "10", "2016"}, {6, 3, "8.1", "2012 R2"}, {6, 2, "8", "2012"},
    {6, 1, "7", "2008 R2"},        {6, 0, "Vista", "2008"},  {5, 1, "XP", "XP"},
    {5, 0, "2000", "2000"},
};

}  // namespace

ZAVerror FillRequestClientInfo(ZAVDocumentHeader* header, DocumentRequest* request,
                               const char* publicKeyText) {
    return FillRequestClientInfo(header, request, publicKeyText, DescribeRunningOs());
}

ZAVerror FillRequestClientInfo(ZAVDocumentHeader* header, DocumentRequest* request,
                               const char* publicKeyText, const OsDescription& os) {
    if (request == nullptr || header == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    memset(request, 0, sizeof(*request));

    char serverHeader[kServerHeaderBufferSize];
    uint32_t serverHeaderLength = sizeof(serverHeader);
    const ZAVerror printed = header->PrintServerHeader(serverHeader, &serverHeaderLength);
    if (Failed(printed)) {
        return printed;
    }
    // A text that fills the buffer has no NUL after it.
    const size_t textLength = strnlen(serverHeader, sizeof(serverHeader));
    uint32_t base64Capacity = sizeof(request->serverHeaderText);
    if (!CryptBinaryToStringA(reinterpret_cast<const uint8_t*>(serverHeader),
                              static_cast<uint32_t>(textLength), kBase64WithoutLineBreaks,
                              request->serverHeaderText, &base64Capacity)) {
        return ZAV_ERR_BASE64_ENCODE;
    }

    request->clientFlag = LibraryState::ClientFlag();
    CopyField(request->clientVersion, kClientVersion);

    const char* name = header->GetName();
    if (name != nullptr) {
        memcpy(request->documentName, name, strnlen(name, kDocumentNameMaxLength));
    }
    CopyField(request->fixedText1, kNotApplicable);
    FillDeviceUuid(request->deviceUuid);

    uint32_t computerNameSize = sizeof(request->computerName);
    // Without a name the service gets an empty one; the request is still worth sending.
    (void)GetComputerNameExA(ComputerNameDnsFullyQualified, request->computerName,
                             &computerNameSize);

    CopyField(request->osFamily, os.family);
    snprintf(request->osVersion, sizeof(request->osVersion), "%s", os.versionName);
    CopyField(request->fixedText2, kUnknown);
    CopyField(request->fixedText3, kUnknown);

    if (publicKeyText != nullptr) {
        CopyField(request->unlockPublicKey, publicKeyText);
    }
    return ZAV_OK;
}

OsDescription DescribeRunningOs() {
    OSVERSIONINFOEXA info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExA(&info)) {
        return OsDescription{kFamilyWorkstation, kUnknown};
    }
    return DescribeOs(info.wProductType, GetOsVersionName(info.wProductType));
}

OsDescription DescribeOs(uint8_t productType, const char* versionName) {
    return OsDescription{productType == VER_NT_WORKSTATION ? kFamilyWorkstation : kFamilyServer,
                         versionName};
}

bool GetKernelVersion(uint32_t* major, uint32_t* minor) {
    if (major == nullptr || minor == nullptr) {
        return false;
    }
    char path[kMaxPath] = {};
    const uint32_t directoryLength = GetSystemDirectoryA(path, kMaxPath);
    if (directoryLength == 0 || directoryLength > kMaxSystemDirectoryLength) {
        return false;
    }
    memcpy(path + directoryLength, kKernelFile, sizeof(kKernelFile));

    uint32_t handle = 0;
    const uint32_t size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) {
        return false;
    }
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size]);
    if (data == nullptr) {
        return false;
    }
    void* fixed = nullptr;
    uint32_t fixedLength = 0;
    if (!GetFileVersionInfoA(path, handle, size, data.get()) ||
        !VerQueryValueA(data.get(), kRootBlock, &fixed, &fixedLength) || fixed == nullptr ||
        fixedLength < sizeof(VS_FIXEDFILEINFO)) {
        return false;
    }
    VS_FIXEDFILEINFO info;
    memcpy(&info, fixed, sizeof(info));
    *major = info.dwProductVersionMS >> 16;
    *minor = info.dwProductVersionMS & 0xFFFFu;
    return true;
}

const char* GetOsVersionName(uint8_t productType) {
    uint32_t major = 0;
    uint32_t minor = 0;
    if (!GetKernelVersion(&major, &minor)) {
        return kUnknown;
    }
    return OsVersionNameForKernel(major, minor, productType, GetSystemMetrics(SM_SERVERR2) != 0);
}

const char* OsVersionNameForKernel(uint32_t major, uint32_t minor, uint8_t productType,
                                   bool serverR2) {
    if (major == kServer2003Major && minor == kServer2003Minor) {
        return serverR2 ? "2003 R2" : "2003";
    }
    for (const KernelVersionName& row : kKernelVersionNames) {
        if (row.major == major && (row.minor == kAnyMinor || row.minor == minor)) {
            return productType == VER_NT_WORKSTATION ? row.workstation : row.server;
        }
    }
    return kUnknown;
}

}  // namespace varnorv
