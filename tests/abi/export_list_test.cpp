// The dynamic symbol table of the product is its ABI: exactly the names below, nothing leaked
// from inside (no standard-library instantiation, no internal class) and nothing missing.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// Sorted byte-wise, one symbol a line. Plain functions carry their C names; each interface class
// (and the host's cache-provider interface) exports its constructors, destructors, assignment,
// out-of-line operations, vtable, typeinfo and typeinfo name.
const char* const kExpectedExports[] = {
    "CleanupZAVLib",
    "InitZAVLib",
    "VerifySHA256Sum",
    "ZAVAuthorizeEditAccess",
    "ZAVCheckPermissions",
    "ZAVCheckUserPermissions",
    "ZAVCloneHeader",
    "ZAVCloudRestAPIStatus",
    "ZAVConvertV1HeaderToV2Header",
    "ZAVCreateAuthenticationInfoPtr",
    "ZAVCreateServerInfoPtr",
    "ZAVCreateServerInfoPtrWithVersion",
    "ZAVCreateServerInfoPtrWithVersionEx",
    "ZAVDecryptBuffer",
    "ZAVDecryptFile",
    "ZAVEncryptBuffer",
    "ZAVEncryptBufferFirst",
    "ZAVEncryptBufferNext",
    "ZAVEncryptFile",
    "ZAVGenerateHeader",
    "ZAVGenerateHeaderWithOwner",
    "ZAVGenerateHeaderWithUUID",
    "ZAVGenerateHeaderWithUUIDAndOwner",
    "ZAVGetAuthenticationInfo",
    "ZAVGetClientVersion",
    "ZAVGetCurrentAuthenticationInfo",
    "ZAVGetDecryptBufferSize",
    "ZAVGetDefaultServerInfo",
    "ZAVGetEncryptBufferSize",
    "ZAVGetFileInfo",
    "ZAVGetFileInfoFromBuffer",
    "ZAVGetHtmlTemplateVersionAndUsage",
    "ZAVGetSDKBuildNumber",
    "ZAVGetServerInfo",
    "ZAVGetServerInfoWithVersion",
    "ZAVGetServerInfoWithVersionEx",
    "ZAVGetVersionString",
    "ZAVGlobalCleanup",
    "ZAVIsVersionSupported",
    "ZAVPrintRecordBuffer",
    "ZAVRefreshAuthenticationInfo",
    "ZAVRegisterAndEditAccess",
    "ZAVRegisterDocument",
    "ZAVSetDebugLevel",
    "ZAVSetProxySettings",
    "ZAVTestAuthenticationInfo",
    "ZAVUnlockDocument",
    // The one plain function with C++ linkage.
    "_Z22ZAVGetEditAccessParamsP21ZAVAuthenticationInfoPPK17ZAVDocumentHeaderi"
    "R20_ZAVEditAccessParams",
    "_ZN13ZAVServerInfoC1ERKS_",
    "_ZN13ZAVServerInfoC1Ev",
    "_ZN13ZAVServerInfoC2ERKS_",
    "_ZN13ZAVServerInfoC2Ev",
    "_ZN13ZAVServerInfoD0Ev",
    "_ZN13ZAVServerInfoD1Ev",
    "_ZN13ZAVServerInfoD2Ev",
    "_ZN13ZAVServerInfoaSERKS_",
    "_ZN16ZAVCacheProvider9Reserved2Ev",
    "_ZN16ZAVCacheProvider9Reserved4Ev",
    "_ZN16ZAVCacheProvider9Reserved6Ev",
    "_ZN16ZAVCacheProviderC1ERKS_",
    "_ZN16ZAVCacheProviderC1Ev",
    "_ZN16ZAVCacheProviderC2ERKS_",
    "_ZN16ZAVCacheProviderC2Ev",
    "_ZN16ZAVCacheProviderD0Ev",
    "_ZN16ZAVCacheProviderD1Ev",
    "_ZN16ZAVCacheProviderD2Ev",
    "_ZN16ZAVCacheProvideraSERKS_",
    "_ZN16ZAVClientDetailsC1ERKS_",
    "_ZN16ZAVClientDetailsC1Ev",
    "_ZN16ZAVClientDetailsC2ERKS_",
    "_ZN16ZAVClientDetailsC2Ev",
    "_ZN16ZAVClientDetailsD0Ev",
    "_ZN16ZAVClientDetailsD1Ev",
    "_ZN16ZAVClientDetailsD2Ev",
    "_ZN16ZAVClientDetailsaSERKS_",
    "_ZN17ZAVDocumentHeaderC1ERKS_",
    "_ZN17ZAVDocumentHeaderC1Ev",
    "_ZN17ZAVDocumentHeaderC2ERKS_",
    "_ZN17ZAVDocumentHeaderC2Ev",
    "_ZN17ZAVDocumentHeaderD0Ev",
    "_ZN17ZAVDocumentHeaderD1Ev",
    "_ZN17ZAVDocumentHeaderD2Ev",
    "_ZN17ZAVDocumentHeaderaSERKS_",
    "_ZN21ZAVAuthenticationInfoC1ERKS_",
    "_ZN21ZAVAuthenticationInfoC1Ev",
    "_ZN21ZAVAuthenticationInfoC2ERKS_",
    "_ZN21ZAVAuthenticationInfoC2Ev",
    "_ZN21ZAVAuthenticationInfoD0Ev",
    "_ZN21ZAVAuthenticationInfoD1Ev",
    "_ZN21ZAVAuthenticationInfoD2Ev",
    "_ZN21ZAVAuthenticationInfoaSERKS_",
    "_ZNK21ZAVAuthenticationInfo9GetUserIDEv",
    "_ZTI13ZAVServerInfo",
    "_ZTI16ZAVCacheProvider",
    "_ZTI16ZAVClientDetails",
    "_ZTI17ZAVDocumentHeader",
    "_ZTI21ZAVAuthenticationInfo",
    "_ZTS13ZAVServerInfo",
    "_ZTS16ZAVCacheProvider",
    "_ZTS16ZAVClientDetails",
    "_ZTS17ZAVDocumentHeader",
    "_ZTS21ZAVAuthenticationInfo",
    "_ZTV13ZAVServerInfo",
    "_ZTV16ZAVCacheProvider",
    "_ZTV16ZAVClientDetails",
    "_ZTV17ZAVDocumentHeader",
    "_ZTV21ZAVAuthenticationInfo",
};

// Defined dynamic symbols of the library, as nm lists them (the name is the last column).
std::vector<std::string> DynamicSymbols(std::string* error) {
    const std::string command = std::string("nm -D --defined-only '") + VARNORV_LIB_PATH + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *error = "cannot run: " + command;
        return {};
    }
    std::vector<std::string> names;
    char line[4096];
    while (fgets(line, sizeof(line), pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        const size_t space = text.find_last_of(' ');
        if (!text.empty()) {
            names.push_back(space == std::string::npos ? text : text.substr(space + 1));
        }
    }
    const int status = pclose(pipe);
    if (status != 0) {
        *error = "failed (" + std::to_string(status) + "): " + command;
    }
    return names;
}

std::string Join(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += "  " + name + "\n";
    }
    return text;
}

TEST(ExportList, ExpectedTableIsSortedAndUnique) {
    const size_t count = sizeof(kExpectedExports) / sizeof(kExpectedExports[0]);
    for (size_t i = 1; i < count; ++i) {
        EXPECT_LT(strcmp(kExpectedExports[i - 1], kExpectedExports[i]), 0)
            << kExpectedExports[i] << " is out of order or repeated";
    }
}

TEST(ExportList, LibraryExportsExactlyTheExpectedSymbols) {
    std::string error;
    const std::vector<std::string> listed = DynamicSymbols(&error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_FALSE(listed.empty()) << "no dynamic symbols in " << VARNORV_LIB_PATH;

    const std::set<std::string> actual(listed.begin(), listed.end());
    const std::set<std::string> expected(std::begin(kExpectedExports), std::end(kExpectedExports));
    std::vector<std::string> leaked;
    std::vector<std::string> missing;
    std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                        std::back_inserter(leaked));
    std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                        std::back_inserter(missing));
    EXPECT_TRUE(leaked.empty()) << "exported but not expected:\n" << Join(leaked);
    EXPECT_TRUE(missing.empty()) << "expected but not exported:\n" << Join(missing);
}

}  // namespace
