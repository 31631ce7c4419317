// A small host of the library that takes one document along the whole version-1 road: it
// provisions a tenant and a user in the in-process key service, signs the user in, protects the
// document for the tenant, opens the protected file again (recognition, unlock, decryption) and
// checks that the result equals the input byte for byte.
//
//   example_host <document> [output directory]
//
// The protected and the decrypted file are written into the output directory (created when
// missing; a new directory under $TMPDIR or /tmp when none is given), never over the input. Each
// step is printed with its result code and its time in milliseconds; the exit status is 0 when
// every step succeeded, 1 when one failed and 2 for wrong arguments. Tokens, the credential and
// keys are never printed.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>

#include <array>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "varnorv/restclient.h"
#include "varnorv/restclient_keyservice.h"
#include "varnorv/varnorv.h"

namespace {

// The tenant as the host's administrator set it up with the key service.
constexpr char kCustomerId[] = "4f1c2b7e-0a35-4d9e-9c61-2d8f0e6a11b3";
constexpr char kDomainId[] = "contoso.example";
constexpr char kServiceUrl[] = "https://keys.contoso.example";
constexpr char kUserName[] = "robin@contoso.example";
constexpr uint32_t kVersion1 = 1;
constexpr char kTemplate[] =
    "<html><head><meta name=\"varnorv-template\" content=\"template-details\" "
    "data-varnorv-version=\"v1.1\" data-varnorv-usage=\"default\">"
    "<title>Protected document</title></head>"
    "<body><p>This document is protected. Open it with a VarnOrv host.</p>";

// The host's cache: it keeps the document keys the library offers, in memory only, as exported
// key blocks; sign-ins and server infos it does not keep. Key blocks are wiped when dropped.
class MemoryCache : public ZAVCacheProvider {
  public:
    MemoryCache() = default;
    MemoryCache(const MemoryCache&) = delete;
    MemoryCache& operator=(const MemoryCache&) = delete;
    ~MemoryCache() override {
        for (auto& entry : keys_) {
            Wipe(&entry.second);
        }
    }

    size_t KeyCount() const { return keys_.size(); }

    ZAVerror GetServerInfo(const char*, const char*, ZAVServerInfo**) override {
        return ZAV_ERR_NOT_AVAILABLE;
    }
    ZAVerror GetDefaultServerInfo(ZAVServerInfo**) override { return ZAV_ERR_NOT_AVAILABLE; }
    ZAVerror GetAuthenticationInfo(ZAVServerInfo*, const char*, ZAVAuthenticationInfo**) override {
        return ZAV_ERR_NOT_AVAILABLE;
    }
    // Only exactly 0 counts as saved, and this cache keeps no sign-ins.
    ZAVerror SaveAuthenticationInfo(ZAVAuthenticationInfo*) override {
        return ZAV_ERR_NOT_SUPPORTED;
    }
    ZAVerror RemoveAuthenticationInfo(ZAVAuthenticationInfo*) override { return ZAV_OK; }

    ZAVerror LoadDocumentKey(ZAVAuthenticationInfo*, ZAVDocumentHeader* header) override {
        const auto entry = keys_.find(DocumentOf(header));
        if (entry == keys_.end()) {
            return ZAV_ERR_NOT_AVAILABLE;
        }
        return header->ImportKeyBlock(entry->second.data(),
                                      static_cast<uint32_t>(entry->second.size()));
    }

    ZAVerror SaveDocumentKey(ZAVAuthenticationInfo*, ZAVDocumentHeader* header) override {
        uint32_t length = 0;
        if (header->ExportKeyBlock(nullptr, &length) != ZAV_ERR_BUFFER_TOO_SMALL) {
            return ZAV_ERR_NOT_READY;
        }
        std::vector<uint8_t> block(length);
        const ZAVerror exported = header->ExportKeyBlock(block.data(), &length);
        if (exported != ZAV_OK) {
            Wipe(&block);
            return exported;
        }
        block.resize(length);
        std::vector<uint8_t>& kept = keys_[DocumentOf(header)];
        Wipe(&kept);
        kept.swap(block);
        return ZAV_OK;
    }

    ZAVerror RemoveDocumentKey(ZAVAuthenticationInfo*, ZAVDocumentHeader* header) override {
        const auto entry = keys_.find(DocumentOf(header));
        if (entry != keys_.end()) {
            Wipe(&entry->second);
            keys_.erase(entry);
        }
        return ZAV_OK;
    }

  private:
    using DocumentId = std::array<uint8_t, 16>;

    static DocumentId DocumentOf(ZAVDocumentHeader* header) {
        DocumentId id = {};
        memcpy(id.data(), header->GetUUID(), id.size());
        return id;
    }

    static void Wipe(std::vector<uint8_t>* bytes) {
        if (!bytes->empty()) {
            explicit_bzero(bytes->data(), bytes->size());
        }
        bytes->clear();
    }

    std::map<DocumentId, std::vector<uint8_t>> keys_;
};

bool Succeeded(int32_t result) { return result > ZAV_ERR_SERVICE_CLIENT; }

// Prints one line per step: name, result code, milliseconds, and a note.
class StepLog {
  public:
    void Begin() { start_ = std::chrono::steady_clock::now(); }

    // Reports the step begun last; false when its result is a failure.
    bool End(const char* step, int32_t result, const std::string& note = std::string()) {
        const std::chrono::duration<double, std::milli> elapsed =
            std::chrono::steady_clock::now() - start_;
        const bool failed = !Succeeded(result);
        const char* verdict = failed ? "FAILED" : result != 0 ? "warning" : "ok";
        printf("%-38s %7d %9.1f  %s%s%s\n", step, result, elapsed.count(), verdict,
               note.empty() ? "" : ", ", note.c_str());
        fflush(stdout);
        return !failed;
    }

  private:
    std::chrono::steady_clock::time_point start_;
};

// A credential as a user would choose it: random, printed nowhere.
bool RandomCredential(std::string* credential) {
    uint8_t bytes[18];
    if (getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes))) {
        return false;
    }
    static const char kDigits[] = "0123456789abcdef";
    credential->clear();
    for (uint8_t byte : bytes) {
        credential->push_back(kDigits[byte >> 4]);
        credential->push_back(kDigits[byte & 0x0f]);
    }
    explicit_bzero(bytes, sizeof(bytes));
    return true;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The output directory: the given one (created when missing) or a new temporary one.
bool PrepareOutputDirectory(const char* given, std::string* directory) {
    if (given != nullptr) {
        *directory = given;
        return mkdir(given, 0700) == 0 || errno == EEXIST;
    }
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/varnorv-example-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) {
        return false;
    }
    *directory = pattern;
    return true;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    bytes->clear();
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) {
        bytes->insert(bytes->end(), buffer, buffer + got);
    }
    const bool ok = ferror(file) == 0;
    fclose(file);
    return ok;
}

// The protected file's UUID, which names the document to the key service.
std::string UuidText(ZAVDocumentHeader* header) {
    const uint8_t* b = header->GetUUID();
    char text[37];
    snprintf(text, sizeof(text),
             "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[3], b[2],
             b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
             b[15]);
    return text;
}

// Closes a stream and releases the library's objects whatever way the road ends.
struct Resources {
    ~Resources() {
        for (FILE* file : {input, protectedOut, protectedIn, decrypted}) {
            if (file != nullptr) {
                fclose(file);
            }
        }
        for (ZAVDocumentHeader* header : {generated, opened}) {
            if (header != nullptr) {
                header->Release();
            }
        }
        if (signIn != nullptr) {
            signIn->Release();
        }
        if (server != nullptr) {
            server->Release();
        }
    }
    FILE* input = nullptr;
    FILE* protectedOut = nullptr;
    FILE* protectedIn = nullptr;
    FILE* decrypted = nullptr;
    ZAVServerInfo* server = nullptr;
    ZAVAuthenticationInfo* signIn = nullptr;
    ZAVDocumentHeader* generated = nullptr;
    ZAVDocumentHeader* opened = nullptr;
};

// The service as its administrator would set it up: the tenant, whose key pair the service
// makes and keeps, and one user.
bool Provision(StepLog& log, const std::string& credential) {
    varnorv::rest::KeyService& service = varnorv::rest::DefaultKeyService();
    varnorv::rest::TenantSpec tenant;
    tenant.customerId = kCustomerId;
    tenant.domainId = kDomainId;
    tenant.serviceUrl = kServiceUrl;
    tenant.htmlTemplate = kTemplate;
    tenant.version = kVersion1;
    log.Begin();
    if (!log.End("key service: add tenant", service.AddTenant(tenant), kDomainId)) {
        return false;
    }
    log.Begin();
    return log.End("key service: add user",
                   service.AddUser(kCustomerId, kDomainId, kUserName, credential), kUserName);
}

// Closes a stream the host wrote; false when the last bytes could not be written.
bool CloseWritten(FILE** file) {
    const bool closed = fclose(*file) == 0;
    *file = nullptr;
    return closed;
}

// Protect, recognise, unlock, decrypt, compare; the library is started.
bool RunRoad(StepLog& log, const std::string& inputPath, const std::string& directory,
             const std::string& credential) {
    Resources r;
    const varnorv::rest::KeyService& service = varnorv::rest::DefaultKeyService();
    const std::string publicKey = service.TenantPublicKey(kCustomerId, kDomainId);
    const std::string keyId = service.TenantKeyId(kCustomerId, kDomainId);
    log.Begin();
    const ZAVerror described = ZAVCreateServerInfoPtrWithVersionEx(
        &r.server, static_cast<uint64_t>(time(nullptr)), kCustomerId, kDomainId, kServiceUrl,
        kTemplate, publicKey.c_str(), keyId.c_str(), kVersion1, nullptr, nullptr, nullptr);
    if (!log.End("ZAVCreateServerInfoPtrWithVersionEx", described, "version 1")) {
        return false;
    }

    RestCallData rcd = {};
    log.Begin();
    const ZAVerror signedIn =
        ZAVGetAuthenticationInfo(r.server, kUserName, credential.c_str(), &r.signIn, &rcd);
    if (!log.End("ZAVGetAuthenticationInfo", signedIn, kUserName)) {
        return false;
    }

    const std::string name = BaseName(inputPath);
    log.Begin();
    const ZAVerror generated = ZAVGenerateHeader(r.server, name.c_str(),
                                                 static_cast<int64_t>(time(nullptr)), &r.generated);
    if (r.generated == nullptr) {
        return log.End("ZAVGenerateHeader", Succeeded(generated) ? ZAV_ERR_NOT_READY : generated);
    }
    if (!log.End("ZAVGenerateHeader", generated, "document " + UuidText(r.generated))) {
        return false;
    }

    const std::string protectedPath = directory + "/" + name + ".protected";
    r.input = fopen(inputPath.c_str(), "rb");
    r.protectedOut = fopen(protectedPath.c_str(), "wb");
    if (r.input == nullptr || r.protectedOut == nullptr) {
        return log.End("ZAVEncryptFile", ZAV_ERR_FILE_WRITE, "cannot open " + protectedPath);
    }
    log.Begin();
    ZAVerror encrypted = ZAVEncryptFile(r.generated, r.input, r.protectedOut);
    if (!CloseWritten(&r.protectedOut) && Succeeded(encrypted)) {
        encrypted = ZAV_ERR_FILE_WRITE;
    }
    if (!log.End("ZAVEncryptFile", encrypted, protectedPath)) {
        return false;
    }

    r.protectedIn = fopen(protectedPath.c_str(), "rb");
    if (r.protectedIn == nullptr) {
        return log.End("ZAVGetFileInfo", ZAV_ERR_FILE_READ, "cannot open " + protectedPath);
    }
    log.Begin();
    const ZAVerror recognised = ZAVGetFileInfo(r.protectedIn, &r.opened, true);
    if (r.opened == nullptr) {
        return log.End("ZAVGetFileInfo", Succeeded(recognised) ? ZAV_ERR_NOT_READY : recognised);
    }
    if (!log.End("ZAVGetFileInfo", recognised, "document " + UuidText(r.opened))) {
        return false;
    }

    log.Begin();
    const ZAVerror unlocked = ZAVUnlockDocument(r.opened, r.signIn, &rcd);
    const char* kept = r.opened->IsKeyCacheValid() ? "key kept in the host's cache" : "";
    if (!log.End("ZAVUnlockDocument", unlocked, kept)) {
        return false;
    }

    const std::string decryptedPath = directory + "/" + name + ".decrypted";
    r.decrypted = fopen(decryptedPath.c_str(), "wb");
    if (r.decrypted == nullptr) {
        return log.End("ZAVDecryptFile", ZAV_ERR_FILE_WRITE, "cannot open " + decryptedPath);
    }
    rewind(r.protectedIn);
    log.Begin();
    ZAVerror decrypted = ZAVDecryptFile(r.opened, r.protectedIn, r.decrypted);
    if (!CloseWritten(&r.decrypted) && Succeeded(decrypted)) {
        decrypted = ZAV_ERR_FILE_WRITE;
    }
    if (!log.End("ZAVDecryptFile", decrypted, decryptedPath)) {
        return false;
    }

    std::vector<uint8_t> original;
    std::vector<uint8_t> roundTrip;
    std::vector<uint8_t> protectedBytes;
    log.Begin();
    const bool read = ReadFile(inputPath, &original) && ReadFile(decryptedPath, &roundTrip) &&
                      ReadFile(protectedPath, &protectedBytes);
    const bool same = read && original == roundTrip;
    const std::string note = same ? std::to_string(original.size()) + " bytes identical, " +
                                        std::to_string(protectedBytes.size()) + " bytes protected"
                                  : "the decrypted file differs from the input";
    return log.End("compare with the input", same ? ZAV_OK : ZAV_ERR_CHECK_MISMATCH, note);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s <document> [output directory]\n", argv[0]);
        return 2;
    }
    const std::string inputPath = argv[1];
    struct stat info;
    if (stat(inputPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        fprintf(stderr, "%s: %s is not a readable file\n", argv[0], inputPath.c_str());
        return 2;
    }
    std::string directory;
    if (!PrepareOutputDirectory(argc == 3 ? argv[2] : nullptr, &directory)) {
        fprintf(stderr, "%s: cannot prepare an output directory\n", argv[0]);
        return 2;
    }
    std::string credential;
    if (!RandomCredential(&credential)) {
        fprintf(stderr, "%s: no random source for the user's credential\n", argv[0]);
        return 1;
    }

    printf("VarnOrvLib %s\n", ZAVGetSDKBuildNumber());
    printf("document  %s (%lld bytes)\n", inputPath.c_str(), static_cast<long long>(info.st_size));
    printf("output    %s\n\n", directory.c_str());
    printf("%-38s %7s %9s  %s\n", "step", "result", "ms", "note");

    StepLog log;
    MemoryCache cache;
    // With a configuration the library makes its RSA key pair at start, so that the service
    // can send the document key wrapped for this process.
    RestClientConfiguration configuration = {};
    configuration.size = sizeof(configuration);
    log.Begin();
    const bool started =
        log.End("InitZAVLib", InitZAVLib(&cache, 0, 0, &configuration, nullptr), "online");

    bool ok =
        started && Provision(log, credential) && RunRoad(log, inputPath, directory, credential);
    explicit_bzero(&credential[0], credential.size());

    const size_t cachedKeys = cache.KeyCount();
    log.Begin();
    CleanupZAVLib();
    log.End("CleanupZAVLib", ZAV_OK,
            std::to_string(cachedKeys) + " document key(s) were in the host's cache");

    printf("\n%s\n", ok ? "the document made the whole road" : "the road ended early");
    return ok ? 0 : 1;
}
