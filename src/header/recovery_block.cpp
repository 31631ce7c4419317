// Recovery settings and the version-1 recovery block.
#include "header/recovery_block.h"

#include <openssl/crypto.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>

#include "header/header_v1.h"
#include "varnorv/secret.h"

namespace varnorv {

namespace {

// The settings file holds two short lines; anything longer is not a settings file.
constexpr size_t kSettingsFileMaxBytes = 128;
constexpr size_t kKeyDigits = size_t{2} * kRecoveryKeyLength;
constexpr size_t kNonceDigits = 16;

// The process's recovery settings; the key is wiped when the process ends or a test resets it.
struct RecoverySettings {
    std::mutex lock;
    bool loaded = false;
    bool present = false;
    uint8_t key[kRecoveryKeyLength] = {};
    uint64_t nonce = 0;

    ~RecoverySettings() { Forget(); }

    void Forget() {
        OPENSSL_cleanse(key, sizeof(key));
        nonce = 0;
        present = false;
        loaded = false;
    }
};

RecoverySettings& Settings() {
    static RecoverySettings settings;
    return settings;
}

// One line of exactly digits hexadecimal digits starting at *pos, ended by "\n", "\r\n" or, for
// the last line, the end of the text; *pos moves behind its line end.
bool ReadHexLine(const char* text, size_t length, size_t* pos, size_t digits, uint8_t* out) {
    if (length - *pos < digits) {
        return false;
    }
    for (size_t i = 0; i < digits; i += 2) {
        const int high = OPENSSL_hexchar2int(static_cast<unsigned char>(text[*pos + i]));
        const int low = OPENSSL_hexchar2int(static_cast<unsigned char>(text[*pos + i + 1]));
        if (high < 0 || low < 0) {
            return false;
        }
        out[i / 2] = static_cast<uint8_t>(high << 4 | low);
    }
    *pos += digits;
    if (*pos < length && text[*pos] == '\r') {
        ++*pos;
        if (*pos == length || text[*pos] != '\n') {
            return false;
        }
    }
    if (*pos < length) {
        if (text[*pos] != '\n') {
            return false;
        }
        ++*pos;
    }
    return true;
}

// Reads the settings file into settings; false for a missing, unreadable or malformed file.
bool LoadSettingsFile(RecoverySettings& settings) {
    const char* path = getenv(kRecoveryFileVariable);
    if (path == nullptr || path[0] == '\0') {
        return false;
    }
    FILE* file = fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    Secret<char[kSettingsFileMaxBytes + 1]> wipedText;
    auto& text = wipedText.value();
    const size_t length = fread(text, 1, sizeof(text), file);
    const bool readFailed = ferror(file) != 0;
    fclose(file);
    if (readFailed || length > kSettingsFileMaxBytes) {
        return false;
    }
    SecretArray<kRecoveryKeyLength> wipedKey;
    auto& key = wipedKey.value();
    uint8_t nonceBytes[kNonceDigits / 2];
    size_t pos = 0;
    if (!ReadHexLine(text, length, &pos, kKeyDigits, key) ||
        !ReadHexLine(text, length, &pos, kNonceDigits, nonceBytes) || pos != length) {
        return false;
    }
    uint64_t nonce = 0;
    for (uint8_t byte : nonceBytes) {
        nonce = nonce << 8 | byte;
    }
    if (nonce == 0) {
        return false;
    }
    memcpy(settings.key, key, sizeof(key));
    settings.nonce = nonce;
    return true;
}

}  // namespace

ZAVerror OpenRecoveryCipher(const char* algorithm, FEKContext** out) {
    RecoverySettings& settings = Settings();
    std::lock_guard<std::mutex> guard(settings.lock);
    if (!settings.loaded) {
        settings.present = LoadSettingsFile(settings);
        settings.loaded = true;
    }
    if (!settings.present) {
        return ZAV_WARN_NO_RECOVERY_BLOCK;
    }
    FEKContext* context = nullptr;
    if (InitFEKContext(&context, settings.key, kRecoveryKeyLength, settings.nonce, algorithm,
                       VARNORV_CRYPT_MODE_STREAM) != 0 ||
        context == nullptr) {
        CleanupFEKContext(context);
        return ZAV_ERR_UNEXPECTED;
    }
    *out = context;
    return ZAV_OK;
}

void ResetRecoverySettingsForTesting() {
    RecoverySettings& settings = Settings();
    std::lock_guard<std::mutex> guard(settings.lock);
    settings.Forget();
}

bool IsUsableRecoveryBlock(const uint8_t* data, uint64_t available, uint32_t* blockSize) {
    if (data == nullptr || available < kRecoveryHeadSize) {
        return false;
    }
    RecoveryBlockHead head;
    memcpy(&head, data, sizeof(head));
    if (head.magic != kRecoveryMagic || head.dataLength == 0 ||
        head.dataLength > available - kRecoveryHeadSize) {
        return false;
    }
    if (CalculateCRC(0, data + kRecoveryHeadSize, head.dataLength) != head.dataCrc) {
        return false;
    }
    if (blockSize != nullptr) {
        *blockSize = head.dataLength + kRecoveryHeadSize;
    }
    return true;
}

ZAVerror ZAVDocumentHeaderImpl::BuildRecoveryData() {
    if (recordsXml.empty() || containerHeader.xmlLength == 0 || containerHeader.nonce == 0) {
        return ZAV_ERR_NOT_READY;
    }
    recoveryData.Reset();
    recoverySize = 0;

    const size_t xmlLength = strnlen(recordsXml.chars(), recordsXml.size());
    const uint64_t blockSize = RecoveryBlockSizeFor(SaturateToField(xmlLength));
    if (xmlLength > UINT32_MAX || blockSize > UINT32_MAX) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    SecretBytes block;
    if (!block.Allocate(static_cast<size_t>(blockSize))) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    RecoveryBlockHead head{};
    head.magic = kRecoveryMagic;
    head.version = containerHeader.version;
    head.dataLength = static_cast<uint32_t>(blockSize) - kRecoveryHeadSize;
    uint8_t* data = block.data() + kRecoveryHeadSize;
    ContainerHeader copy = containerHeader;
    copy.bodyCrc = 0;
    memcpy(data, &copy, sizeof(copy));
    memcpy(data + kContainerHeaderSize, recordsXml.data(), xmlLength);

    FEKContext* cipher = nullptr;
    const ZAVerror opened = OpenRecoveryCipher(fekAlgorithm.c_str(), &cipher);
    if (opened != ZAV_OK) {
        // Without settings the header simply carries no block; that is a warning, not a fault,
        // so that documents still open and generate. The unencrypted block is wiped on the way
        // out.
        return opened;
    }
    const int32_t encrypted = Encrypt(cipher, data, head.dataLength, data, 0);
    CleanupFEKContext(cipher);
    if (encrypted != 0) {
        return ZAV_ERR_ENCRYPT;
    }
    head.dataCrc = CalculateCRC(0, data, head.dataLength);
    memcpy(block.data(), &head, sizeof(head));
    recoveryData = std::move(block);
    recoverySize = static_cast<uint32_t>(blockSize);
    return ZAV_OK;
}

}  // namespace varnorv
