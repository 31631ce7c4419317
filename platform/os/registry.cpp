// The read-only registry store: a text file of "key\name=type:data" lines (format in os.h).
//
// The parser is strict on purpose: a file that is not exactly in the format is treated as absent,
// so that a half-understood store never yields a value. Every open reads the file afresh and the
// handle keeps a copy of its key's values; the store itself is never written.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "varnorv/os.h"

namespace varnorv::os {
namespace {

// Name of the environment variable that names the store file.
constexpr char kStoreVariable[] = "VARNORV_REGISTRY_FILE";
constexpr char kTypeSz[] = "REG_SZ";
constexpr char kTypeDword[] = "REG_DWORD";
constexpr char kSeparator = '\\';
constexpr uint32_t kDwordMax = 4294967295u;

struct RegistryValue {
    std::string key;
    std::string name;
    uint32_t type;
    std::string data;
};

using RegistryValues = std::vector<RegistryValue>;

bool IsValidKeyPath(const std::string& key) {
    if (key.empty() || key.front() == kSeparator || key.back() == kSeparator) {
        return false;
    }
    return key.find("\\\\") == std::string::npos;
}

bool IsValidDword(const std::string& text) {
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) {
        return false;
    }
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value <= kDwordMax;
}

bool ParseLine(const std::string& line, RegistryValue* out) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
        return false;
    }
    const std::string path = line.substr(0, equals);
    const size_t last = path.rfind(kSeparator);
    if (last == std::string::npos) {
        return false;
    }
    out->key = path.substr(0, last);
    out->name = path.substr(last + 1);
    if (!IsValidKeyPath(out->key) || out->name.empty()) {
        return false;
    }
    const std::string typed = line.substr(equals + 1);
    const size_t colon = typed.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    const std::string type = typed.substr(0, colon);
    out->data = typed.substr(colon + 1);
    if (type == kTypeSz) {
        out->type = REG_SZ;
        return true;
    }
    if (type == kTypeDword) {
        out->type = REG_DWORD;
        return IsValidDword(out->data);
    }
    return false;
}

bool ParseStore(const std::string& text, RegistryValues* values) {
    if (text.find('\0') != std::string::npos || text.find('\r') != std::string::npos) {
        return false;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        RegistryValue value;
        if (!ParseLine(text.substr(start, end - start), &value)) {
            return false;
        }
        for (const RegistryValue& seen : *values) {
            if (seen.key == value.key && seen.name == value.name) {
                return false;
            }
        }
        values->push_back(std::move(value));
        start = end + 1;
    }
    return true;
}

// The whole store; empty when there is none or it is not well-formed.
RegistryValues ReadStore() {
    RegistryValues values;
    const char* path = secure_getenv(kStoreVariable);
    if (path == nullptr || *path == '\0') {
        return values;
    }
    FILE* file = fopen(path, "rb");
    if (file == nullptr) {
        return values;
    }
    std::string text(REGISTRY_STORE_MAX_BYTES + 1, '\0');
    const size_t read = fread(&text[0], 1, text.size(), file);
    const bool failed = ferror(file) != 0;
    fclose(file);
    if (failed || read > REGISTRY_STORE_MAX_BYTES) {
        return values;
    }
    text.resize(read);
    if (!ParseStore(text, &values)) {
        values.clear();
    }
    return values;
}

bool KeyExists(const RegistryValues& values, const std::string& key) {
    if (key.empty()) {
        return true;
    }
    const std::string prefix = key + kSeparator;
    for (const RegistryValue& value : values) {
        if (value.key == key || value.key.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

std::string JoinPath(const std::string& key, const char* subKey) {
    if (subKey == nullptr || *subKey == '\0') {
        return key;
    }
    if (key.empty()) {
        return subKey;
    }
    return key + kSeparator + subKey;
}

}  // namespace
}  // namespace varnorv::os

using namespace varnorv::os;

// An open key: its path below HKEY_LOCAL_MACHINE and the values the store held for it at opening.
struct RegistryKey {
    std::string path;
    RegistryValues values;
};

namespace varnorv::os {
namespace {

const std::string* KeyPathOf(HKEY key) {
    static const std::string root;
    return key == HKEY_LOCAL_MACHINE ? &root : &key->path;
}

}  // namespace
}  // namespace varnorv::os

LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, uint32_t options, uint32_t desired,
                      HKEY* result) {
    if (result == nullptr || options != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    if (key == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if ((desired & ~KEY_READ) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    std::string path;
    try {
        path = JoinPath(*KeyPathOf(key), subKey);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (path.empty()) {
        *result = HKEY_LOCAL_MACHINE;
        return ERROR_SUCCESS;
    }
    RegistryKey* opened = nullptr;
    try {
        RegistryValues values = ReadStore();
        if (!KeyExists(values, path)) {
            return ERROR_FILE_NOT_FOUND;
        }
        opened = new RegistryKey;
        opened->path = path;
        for (RegistryValue& value : values) {
            if (value.key == path) {
                opened->values.push_back(std::move(value));
            }
        }
    } catch (const std::bad_alloc&) {
        delete opened;
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    *result = opened;
    return ERROR_SUCCESS;
}

LSTATUS RegGetValueA(HKEY key, const char* subKey, const char* valueName, uint32_t flags,
                     uint32_t* type, void* data, uint32_t* dataSize) {
    if (key == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (flags != RRF_RT_REG_SZ || valueName == nullptr ||
        (data != nullptr && dataSize == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    // A subkey, or the root, needs its own open: the store is read at opening.
    if ((subKey != nullptr && *subKey != '\0') || key == HKEY_LOCAL_MACHINE) {
        HKEY opened = nullptr;
        const LSTATUS status = RegOpenKeyExA(key, subKey, 0, KEY_READ, &opened);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        if (opened == HKEY_LOCAL_MACHINE) {
            return ERROR_FILE_NOT_FOUND;  // the store holds no values at the root
        }
        const LSTATUS read = RegGetValueA(opened, nullptr, valueName, flags, type, data, dataSize);
        RegCloseKey(opened);
        return read;
    }
    for (const RegistryValue& value : key->values) {
        if (value.name != valueName) {
            continue;
        }
        if (value.type != REG_SZ) {
            return ERROR_UNSUPPORTED_TYPE;
        }
        if (type != nullptr) {
            *type = REG_SZ;
        }
        if (dataSize == nullptr) {
            return ERROR_SUCCESS;
        }
        const size_t needed = value.data.size() + 1;
        const uint32_t capacity = *dataSize;
        *dataSize = static_cast<uint32_t>(needed);
        if (data == nullptr) {
            return ERROR_SUCCESS;
        }
        if (needed > capacity) {
            return ERROR_MORE_DATA;
        }
        memcpy(data, value.data.c_str(), needed);
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

LSTATUS RegCloseKey(HKEY key) {
    if (key == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (key != HKEY_LOCAL_MACHINE) {
        delete key;
    }
    return ERROR_SUCCESS;
}
