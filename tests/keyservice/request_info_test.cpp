#include "keyservice/request_info.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frame/server_info.h"
#include "header/header_v1.h"
#include "support/tenant_fixture.h"
#include "varnorv/os.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

namespace {

constexpr uint8_t kWorkstation = 1;
constexpr uint8_t kDomainController = 2;
constexpr uint8_t kServer = 3;

struct VersionCase {
    uint32_t major;
    uint32_t minor;
    uint8_t productType;
    bool serverR2;
    const char* name;
};

TEST(OsVersionName, KernelVersionTableNamesWorkstationAndServerEditions) {
    const VersionCase cases[] = {
        {10, 0, kWorkstation, false, "10"},
        {10, 0, kServer, false, "2016"},
        {10, 7, kDomainController, false, "2016"},
        {6, 3, kWorkstation, false, "8.1"},
        {6, 3, kServer, false, "2012 R2"},
        {6, 2, kWorkstation, false, "8"},
        {6, 2, kServer, false, "2012"},
        {6, 1, kWorkstation, false, "7"},
        {6, 1, kServer, false, "2008 R2"},
        {6, 1, 0, false, "2008 R2"},
        {6, 0, kWorkstation, false, "Vista"},
        {6, 0, kServer, false, "2008"},
        {5, 2, kWorkstation, false, "2003"},
        {5, 2, kServer, false, "2003"},
        {5, 2, kWorkstation, true, "2003 R2"},
        {5, 2, kServer, true, "2003 R2"},
        {5, 1, kWorkstation, true, "XP"},
        {5, 1, kServer, false, "XP"},
        {5, 0, kWorkstation, false, "2000"},
        {5, 0, kServer, true, "2000"},
        {6, 4, kWorkstation, false, "Unknown"},
        {6, 4, kServer, false, "Unknown"},
        {5, 3, kWorkstation, false, "Unknown"},
        {11, 0, kWorkstation, false, "Unknown"},
        {4, 0, kServer, false, "Unknown"},
        {0, 0, 0, false, "Unknown"},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + " type " +
                     std::to_string(c.productType) + (c.serverR2 ? " R2" : ""));
        EXPECT_STREQ(OsVersionNameForKernel(c.major, c.minor, c.productType, c.serverR2), c.name);
    }
}

TEST(OsVersionName, OnlyAWorkstationIsCalledWindows) {
    EXPECT_STREQ(DescribeOs(kWorkstation, "7").family, "Windows");
    EXPECT_STREQ(DescribeOs(kWorkstation, "7").versionName, "7");
    for (uint8_t type : {uint8_t{0}, kDomainController, kServer, uint8_t{255}}) {
        EXPECT_STREQ(DescribeOs(type, "2016").family, "Windows Server");
    }
}

// Linux has no kernel32.dll version resource and no Windows product record.
TEST(OsVersionName, RunningSystemWithoutWindowsFactsIsUnknownWindows) {
    uint32_t major = 77;
    uint32_t minor = 77;
    EXPECT_FALSE(GetKernelVersion(&major, &minor));
    EXPECT_STREQ(GetOsVersionName(kWorkstation), "Unknown");
    EXPECT_STREQ(GetOsVersionName(kServer), "Unknown");
    const OsDescription running = DescribeRunningOs();
    EXPECT_STREQ(running.family, "Windows");
    EXPECT_STREQ(running.versionName, "Unknown");
}

// Offsets of the service client's request record, written out here so that the test checks
// them independently of the structure's declaration.
constexpr size_t kRequestSize = 23016;
constexpr size_t kServerHeaderAt = 0;
constexpr size_t kDocumentNameAt = 4096;
constexpr size_t kFixedText1At = 4352;
constexpr size_t kDeviceUuidAt = 4480;
constexpr size_t kComputerNameAt = 4608;
constexpr size_t kClientFlagAt = 4864;
constexpr size_t kClientVersionAt = 4865;
constexpr size_t kOsFamilyAt = 4993;
constexpr size_t kOsVersionAt = 5121;
constexpr size_t kFixedText2At = 5249;
constexpr size_t kFixedText3At = 5377;
constexpr size_t kPublicKeyAt = 5505;
constexpr size_t kShortFieldSize = 128;

constexpr char kNilUuid[] = "00000000-0000-0000-0000-000000000000";
constexpr uint8_t kClientFlag = 0xA5;

using Bytes = std::vector<uint8_t>;

struct HeaderDeleter {
    void operator()(ZAVDocumentHeader* header) const { header->Release(); }
};
using HeaderPtr = std::unique_ptr<ZAVDocumentHeader, HeaderDeleter>;

std::string ComputerName() {
    char name[256] = {};
    uint32_t size = sizeof(name);
    GetComputerNameExA(ComputerNameDnsFullyQualified, name, &size);
    return name;
}

std::string PrintedServerHeader(ZAVDocumentHeader* header) {
    std::string text(4096, '\0');
    uint32_t length = static_cast<uint32_t>(text.size());
    EXPECT_EQ(header->PrintServerHeader(&text[0], &length), ZAV_OK);
    text.resize(length);
    return text;
}

// The first differing offset, so that a failure names the field.
::testing::AssertionResult SameBytes(const Bytes& expected, const uint8_t* actual) {
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i]) {
            return ::testing::AssertionFailure()
                   << "byte " << i << " is " << int(actual[i]) << ", expected " << int(expected[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

class RequestClientInfo : public ::testing::Test {
  protected:
    void SetUp() override {
        tenant::InitTenant(&server_);
        unsetenv("VARNORV_REGISTRY_FILE");
        request_.reset(new DocumentRequest);
        memset(request_.get(), 0xAA, sizeof(DocumentRequest));
    }
    void TearDown() override {
        unsetenv("VARNORV_REGISTRY_FILE");
        if (!storePath_.empty()) {
            remove(storePath_.c_str());
        }
    }

    HeaderPtr Generate(const std::string& name, uint32_t version = 1) {
        server_.version = version;
        ZAVDocumentHeader* header = nullptr;
        EXPECT_EQ(ZAVGenerateHeader(&server_, name.c_str(), 1600000000, &header), ZAV_OK);
        return HeaderPtr(header);
    }

    // A version-1 header whose printed server header is exactly length bytes long: the name is
    // the only part of it whose length the test controls.
    HeaderPtr GenerateWithServerHeaderLength(size_t length) {
        HeaderPtr header = Generate(NameForServerHeaderLength(length));
        EXPECT_EQ(header->GetServerHeaderSize(), length);
        return header;
    }
    std::string NameForServerHeaderLength(size_t length) {
        const std::string probeName(100, 'n');
        HeaderPtr probe = Generate(probeName);
        const size_t fixedPart = probe->GetServerHeaderSize() - probeName.size();
        return std::string(length - fixedPart, 'n');
    }

    void UseStore(const std::string& content) {
        storePath_ =
            v1_formats::TestDirectory() + "/request-registry-" + std::to_string(getpid()) + ".txt";
        std::ofstream(storePath_, std::ios::binary | std::ios::trunc) << content;
        setenv("VARNORV_REGISTRY_FILE", storePath_.c_str(), 1);
    }

    const uint8_t* RequestBytes() const { return reinterpret_cast<const uint8_t*>(request_.get()); }
    std::string FieldText(size_t offset, size_t width) const {
        const char* field = reinterpret_cast<const char*>(RequestBytes() + offset);
        return std::string(field, strnlen(field, width));
    }
    bool AllZero() const {
        for (size_t i = 0; i < sizeof(DocumentRequest); ++i) {
            if (RequestBytes()[i] != 0) {
                return false;
            }
        }
        return true;
    }

    ZAVServerInfoImpl server_;
    std::unique_ptr<DocumentRequest> request_;
    std::string storePath_;
};

// What a request must hold, byte for byte: every field at its offset, zero everywhere else.
Bytes ExpectedRequest(const std::string& serverHeader, const std::string& name,
                      const std::string& deviceUuid, uint8_t clientFlag, const char* osFamily,
                      const char* osVersion, const std::string& publicKey) {
    Bytes bytes(kRequestSize, 0);
    auto put = [&bytes](size_t offset, const std::string& text) {
        memcpy(&bytes[offset], text.data(), text.size());
    };
    put(kServerHeaderAt,
        tenant::Base64Text(reinterpret_cast<const unsigned char*>(serverHeader.data()),
                           static_cast<int>(serverHeader.size())));
    put(kDocumentNameAt, name);
    put(kFixedText1At, "N/A");
    put(kDeviceUuidAt, deviceUuid);
    put(kComputerNameAt, ComputerName());
    bytes[kClientFlagAt] = clientFlag;
    put(kClientVersionAt, "2.0.0.1130");
    put(kOsFamilyAt, osFamily);
    put(kOsVersionAt, osVersion);
    put(kFixedText2At, "Unknown");
    put(kFixedText3At, "Unknown");
    put(kPublicKeyAt, publicKey);
    return bytes;
}

TEST_F(RequestClientInfo, ArgumentFaultsWriteNothing) {
    EXPECT_EQ(FillRequestClientInfo(nullptr, nullptr, nullptr), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(FillRequestClientInfo(nullptr, request_.get(), nullptr), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(RequestBytes()[0], 0xAA);
    EXPECT_EQ(RequestBytes()[kRequestSize - 1], 0xAA);
}

TEST_F(RequestClientInfo, UnlockRequestLayoutByteForByte) {
    ASSERT_EQ(InitZAVLib(nullptr, kClientFlag, 0, nullptr, nullptr), ZAV_OK);
    HeaderPtr header = Generate("quarterly report.docx");
    ASSERT_NE(header, nullptr);
    const std::string publicKey =
        "MIICIjANBgkqhkiG9w0BAQEFAAOCAg8AMIICCgKCAgEA" + std::string(600, 'k');
    const OsDescription server2016 = DescribeOs(3, OsVersionNameForKernel(10, 0, 3, false));
    const ZAVerror result =
        FillRequestClientInfo(header.get(), request_.get(), publicKey.c_str(), server2016);
    CleanupZAVLib();
    ASSERT_EQ(result, ZAV_OK);
    EXPECT_TRUE(
        SameBytes(ExpectedRequest(PrintedServerHeader(header.get()), "quarterly report.docx",
                                  kNilUuid, kClientFlag, "Windows Server", "2016", publicKey),
                  RequestBytes()));
}

// Registration passes no key; the running system has no Windows product record.
TEST_F(RequestClientInfo, RegistrationRequestCarriesNoPublicKey) {
    HeaderPtr header = Generate("plan.xlsx");
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(FillRequestClientInfo(header.get(), request_.get(), nullptr), ZAV_OK);
    EXPECT_TRUE(SameBytes(ExpectedRequest(PrintedServerHeader(header.get()), "plan.xlsx", kNilUuid,
                                          0, "Windows", "Unknown", ""),
                          RequestBytes()));
}

TEST_F(RequestClientInfo, DocumentNameIsCutOneByteShortOfItsField) {
    const struct {
        size_t length;
        size_t sent;
    } cases[] = {{254, 254}, {255, 255}, {256, 255}, {300, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::string name;
        for (size_t i = 0; i < c.length; ++i) {
            name += static_cast<char>('a' + i % 26);
        }
        HeaderPtr header = Generate(name);
        ASSERT_NE(header, nullptr);
        ASSERT_EQ(FillRequestClientInfo(header.get(), request_.get(), nullptr), ZAV_OK);
        EXPECT_EQ(FieldText(kDocumentNameAt, 256), name.substr(0, c.sent));
        EXPECT_EQ(RequestBytes()[kDocumentNameAt + 255], 0);
    }
}

TEST_F(RequestClientInfo, DeviceUuidComesFromTheRegistryStoreOrIsNil) {
    const std::string line = "Software\\Varnholt\\Orvessa\\deviceUUID=";
    const std::string longest(127, 'd');
    const struct {
        const char* label;
        std::string store;
        std::string expected;
    } cases[] = {
        {"text", line + "REG_SZ:1b4e28ba-2fa1-11d2-883f-0016d3cca427\n",
         "1b4e28ba-2fa1-11d2-883f-0016d3cca427"},
        {"127 characters fit with the NUL", line + "REG_SZ:" + longest, longest},
        {"128 characters do not", line + "REG_SZ:" + longest + "d", kNilUuid},
        {"not a text", line + "REG_DWORD:5\n", kNilUuid},
        {"other key", "Software\\Varnholt\\deviceUUID=REG_SZ:x\n", kNilUuid},
        {"malformed store", line + "REG_SZ:x\r\n", kNilUuid},
    };
    HeaderPtr header = Generate("a.txt");
    ASSERT_NE(header, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        UseStore(c.store);
        ASSERT_EQ(FillRequestClientInfo(header.get(), request_.get(), nullptr), ZAV_OK);
        Bytes field(kShortFieldSize, 0);
        memcpy(field.data(), c.expected.data(), c.expected.size());
        EXPECT_TRUE(SameBytes(field, RequestBytes() + kDeviceUuidAt));
    }
}

// The Base64 text of n bytes needs 4 * ceil(n / 3) characters and its NUL within 4096.
TEST_F(RequestClientInfo, ServerHeaderFitsUpTo3069Bytes) {
    HeaderPtr fits = GenerateWithServerHeaderLength(3069);
    ASSERT_EQ(FillRequestClientInfo(fits.get(), request_.get(), nullptr), ZAV_OK);
    EXPECT_EQ(FieldText(kServerHeaderAt, 4096).size(), 4092u);

    // Generation refuses a longer one; a header built past that refusal still meets the
    // request's own check.
    tenant::TestHeader tooLong(&server_, NameForServerHeaderLength(3070).c_str(), 1600000000,
                               nullptr);
    ASSERT_EQ(tooLong.GetServerHeaderSize(), 3070u);
    memset(request_.get(), 0xAA, sizeof(DocumentRequest));
    EXPECT_EQ(FillRequestClientInfo(tooLong.AsInterface(), request_.get(), nullptr),
              ZAV_ERR_BASE64_ENCODE);
    EXPECT_TRUE(AllZero());
}

TEST_F(RequestClientInfo, HeaderThatCannotPrintLeavesTheRequestZero) {
    HeaderPtr keyless((new ZAVDocumentHeaderImpl())->AsInterface());
    EXPECT_EQ(FillRequestClientInfo(keyless.get(), request_.get(), "key"), ZAV_ERR_NO_FEK);
    EXPECT_TRUE(AllZero());
}

}  // namespace
