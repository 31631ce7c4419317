#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "varnorv/os.h"

namespace {

constexpr char kKey[] = "Software\\Varnholt\\Orvessa";
constexpr char kUuidLine[] =
    "Software\\Varnholt\\Orvessa\\deviceUUID=REG_SZ:1b4e28ba-2fa1-11d2-883f-0016d3cca427\n";
constexpr char kUuid[] = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";

// Points VARNORV_REGISTRY_FILE at a store file of the test's own for the test's duration.
class RegistryStore : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tmp = getenv("VARNORV_TEST_TMP");
        std::string dir = tmp != nullptr ? tmp : "/tmp";
        mkdir(dir.c_str(), 0700);
        path_ = dir + "/registry-" + std::to_string(getpid()) + ".txt";
        setenv("VARNORV_REGISTRY_FILE", path_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VARNORV_REGISTRY_FILE");
        remove(path_.c_str());
    }

    void Store(const std::string& text) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::string StoredText() {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Reads value name of kKey into a 128-byte buffer; returns the status of the first failing
    // call, and the text in *text on success.
    LSTATUS Read(const char* name, std::string* text) {
        HKEY key = nullptr;
        LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        char buffer[128] = {};
        uint32_t size = sizeof(buffer);
        status = RegGetValueA(key, nullptr, name, RRF_RT_REG_SZ, nullptr, buffer, &size);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        if (status == ERROR_SUCCESS) {
            EXPECT_EQ(size, strlen(buffer) + 1);
            *text = buffer;
        }
        return status;
    }

    std::string path_;
};

TEST_F(RegistryStore, TextValueIsReadWithItsNulAndTheStoreStaysUnchanged) {
    const std::string text = std::string("Other\\Key\\v=REG_DWORD:7\n") + kUuidLine +
                             "Software\\Varnholt\\Orvessa\\extra=REG_SZ:a=b:c";
    Store(text);
    std::string value;
    ASSERT_EQ(Read("deviceUUID", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, kUuid);
    ASSERT_EQ(Read("extra", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, "a=b:c");
    EXPECT_EQ(StoredText(), text);
}

TEST_F(RegistryStore, SizeProtocolFollowsTheSystemCall) {
    Store(kUuidLine);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    const uint32_t needed = sizeof(kUuid);

    uint32_t size = 0;
    uint32_t type = 0;
    EXPECT_EQ(RegGetValueA(key, nullptr, "deviceUUID", RRF_RT_REG_SZ, &type, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(type, REG_SZ);

    char small[sizeof(kUuid)];
    memset(small, 'x', sizeof(small));
    size = needed - 1;
    EXPECT_EQ(RegGetValueA(key, nullptr, "deviceUUID", RRF_RT_REG_SZ, nullptr, small, &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(std::string(small, sizeof(small)), std::string(sizeof(small), 'x'));

    size = needed;
    EXPECT_EQ(RegGetValueA(key, nullptr, "deviceUUID", RRF_RT_REG_SZ, nullptr, small, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(small, kUuid);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // The root with a subkey path reads the same value in one call.
    char buffer[64] = {};
    size = sizeof(buffer);
    EXPECT_EQ(
        RegGetValueA(HKEY_LOCAL_MACHINE, kKey, "deviceUUID", RRF_RT_REG_SZ, nullptr, buffer, &size),
        ERROR_SUCCESS);
    EXPECT_STREQ(buffer, kUuid);
}

TEST_F(RegistryStore, MissingAndMistypedValuesAreReported) {
    Store(std::string(kUuidLine) + "Software\\Varnholt\\Orvessa\\count=REG_DWORD:4294967295\n");
    std::string value;
    EXPECT_EQ(Read("count", &value), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(Read("deviceuuid", &value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Read("missing", &value), ERROR_FILE_NOT_FOUND);

    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Varnholt", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\varnholt\\orvessa", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Varn", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryStore, OnlyReadingIsGranted) {
    Store(kUuidLine);
    HKEY key = nullptr;
    const uint32_t kKeySetValue = 0x0002;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ | kKeySetValue, &key),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(key, nullptr);
}

TEST_F(RegistryStore, NoStoreMeansNoKey) {
    std::string value;
    EXPECT_EQ(Read("deviceUUID", &value), ERROR_FILE_NOT_FOUND);  // file not written
    unsetenv("VARNORV_REGISTRY_FILE");
    EXPECT_EQ(Read("deviceUUID", &value), ERROR_FILE_NOT_FOUND);
}

// Each store holds the valid line and one fault; any fault empties the whole store.
TEST_F(RegistryStore, MalformedStoreCountsAsEmpty) {
    static const char kNulLine[] = "Software\\Varnholt\\Orvessa\\other=REG_SZ:a\0b\n";
    const std::string faults[] = {
        "Software\\Varnholt\\Orvessa\\other=REG_SZ:x\r\n",
        "\n",
        "Software\\Varnholt\\Orvessa\\other\n",
        "Software\\Varnholt\\Orvessa\\other=x\n",
        "Software\\Varnholt\\Orvessa\\other=REG_BINARY:00\n",
        "Software\\Varnholt\\Orvessa\\other=REG_DWORD:07\n",
        "Software\\Varnholt\\Orvessa\\other=REG_DWORD:4294967296\n",
        "Software\\Varnholt\\Orvessa\\other=REG_DWORD:-1\n",
        "Software\\Varnholt\\Orvessa\\other=REG_DWORD:\n",
        "Software\\Varnholt\\Orvessa\\=REG_SZ:x\n",
        "Software\\\\Orvessa\\other=REG_SZ:x\n",
        "\\Software\\other=REG_SZ:x\n",
        "other=REG_SZ:x\n",
        std::string(kNulLine, sizeof(kNulLine) - 1),
        kUuidLine,
    };
    for (const std::string& fault : faults) {
        SCOPED_TRACE(fault);
        Store(std::string(kUuidLine) + fault);
        std::string value;
        EXPECT_EQ(Read("deviceUUID", &value), ERROR_FILE_NOT_FOUND);
    }
}

TEST_F(RegistryStore, StoreLargerThanItsLimitCountsAsEmpty) {
    const std::string line = "Software\\Varnholt\\Orvessa\\pad=REG_SZ:";
    std::string text = kUuidLine + line;
    text += std::string(REGISTRY_STORE_MAX_BYTES - text.size(), 'p');
    Store(text);
    std::string value;
    EXPECT_EQ(Read("deviceUUID", &value), ERROR_SUCCESS);
    Store(text + "p");
    EXPECT_EQ(Read("deviceUUID", &value), ERROR_FILE_NOT_FOUND);
}

}  // namespace
