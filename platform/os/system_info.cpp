// Computer and system description. Linux answers what it knows the same way (the computer's DNS
// name); for the Windows-only facts (product record, system directory, version resources, system
// metrics) each call gives the answer of the failing Windows call, so that callers take the
// fallback they already have for it.
#include <limits.h>
#include <netdb.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <new>
#include <string>

#include "varnorv/os.h"

namespace varnorv::os {
namespace {

// The host name resolved to its canonical DNS name, else the plain host name; empty when the
// system has none.
std::string FullyQualifiedHostName() {
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof(host) - 1) != 0 || host[0] == '\0') {
        return std::string();
    }
    struct addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    struct addrinfo* found = nullptr;
    std::string name = host;
    if (getaddrinfo(host, nullptr, &hints, &found) == 0) {
        if (found != nullptr && found->ai_canonname != nullptr && found->ai_canonname[0] != '\0') {
            name = found->ai_canonname;
        }
        freeaddrinfo(found);
    }
    return name;
}

}  // namespace
}  // namespace varnorv::os

using namespace varnorv::os;

bool GetComputerNameExA(COMPUTER_NAME_FORMAT format, char* buffer, uint32_t* size) {
    if (format != ComputerNameDnsFullyQualified || size == nullptr) {
        return false;
    }
    std::string name;
    try {
        name = FullyQualifiedHostName();
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (name.empty()) {
        return false;
    }
    const uint32_t capacity = *size;
    if (buffer == nullptr || name.size() + 1 > capacity) {
        *size = static_cast<uint32_t>(name.size() + 1);
        return false;
    }
    memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<uint32_t>(name.size());
    return true;
}

bool GetVersionExA(OSVERSIONINFOEXA* /*info*/) { return false; }

uint32_t GetSystemDirectoryA(char* /*buffer*/, uint32_t /*size*/) { return 0; }

uint32_t GetFileVersionInfoSizeA(const char* /*path*/, uint32_t* handle) {
    if (handle != nullptr) {
        *handle = 0;
    }
    return 0;
}

bool GetFileVersionInfoA(const char* /*path*/, uint32_t /*handle*/, uint32_t /*length*/,
                         void* /*data*/) {
    return false;
}

bool VerQueryValueA(const void* /*block*/, const char* /*subBlock*/, void** /*buffer*/,
                    uint32_t* /*length*/) {
    return false;
}

int32_t GetSystemMetrics(int32_t /*index*/) { return 0; }
