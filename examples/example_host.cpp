// A small host of the library. It provisions a tenant and a user in the in-process key
// service, signs the user in, and takes a document along the road a host takes: protect it for
// the tenant, open the protected file again (recognition, unlock, decryption), and, on the whole
// road, check that the result equals the input byte for byte.
//
//   example_host [options] <document> [output directory]           the whole road
//   example_host [options] protect <document> [output directory]    writes <name>.protected
//   example_host [options] open <protected file> [output directory] writes <name>.decrypted
//
//   --tenant FILE   keep the tenant (its key pair and template) and the user in FILE, created on
//                   first use (owner-only), so that a later run opens what this one protected;
//                   protect and open need it, since a fresh tenant's key dies with the process
//   --version 1|2   the tenant's version for a new tenant: a binary version-1 container or a
//                   version-2 HTML envelope (default 1, or the version FILE keeps)
//   --keep          keep the files of the whole road in the temporary directory it made
//
// Output goes into the output directory (created when missing), never over the input; without
// one, the whole road writes into a new directory under $TMPDIR or /tmp, which it removes at the
// end unless --keep is given, and protect and open write into the current directory. Each step
// is printed with its result code and its time in milliseconds; the exit status is 0 when every
// step succeeded, 1 when one failed and 2 for wrong arguments or an unusable tenant file.
// Tokens, the credential and keys are never printed.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tenant_file.h"
#include "varnorv/restclient.h"
#include "varnorv/restclient_keyservice.h"
#include "varnorv/varnorv.h"

namespace {

// The tenant as the host's administrator sets it up with the key service.
constexpr char kCustomerId[] = "4f1c2b7e-0a35-4d9e-9c61-2d8f0e6a11b3";
constexpr char kDomainId[] = "contoso.example";
constexpr char kServiceUrl[] = "https://keys.contoso.example";
constexpr char kUserName[] = "robin@contoso.example";
// A version-1 template: the container keeps it beside the header.
constexpr char kTemplateV1[] =
    "<html><head><meta name=\"varnorv-template\" content=\"template-details\" "
    "data-varnorv-version=\"v1.1\" data-varnorv-usage=\"default\">"
    "<title>Protected document</title></head>"
    "<body><p>This document is protected. Open it with a VarnOrv host.</p>";
// A version-2 template is the page a person sees who opens the envelope without a host: a whole
// page, whose body the envelope ends with the protected content.
constexpr char kTemplateV2[] =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<meta name=\"varnorv-template\" content=\"template-details\" "
    "data-varnorv-version=\"v2.0\" data-varnorv-usage=\"default\">"
    "<title>Protected document</title></head>\n<body>\n<h1>This document is protected</h1>\n"
    "<p>It opens in a VarnOrv host for the people its owner chose.</p>\n</body>\n</html>\n";
constexpr size_t kSecretBytes = 18;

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

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

// Closes a stream the host wrote; false when the last bytes could not be written.
bool CloseWritten(FILE** file) {
    const bool closed = fclose(*file) == 0;
    *file = nullptr;
    return closed;
}

// A random text as a user or an administrator would choose it, printed nowhere.
bool RandomText(std::string* text) {
    uint8_t bytes[kSecretBytes];
    if (getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes))) {
        return false;
    }
    static const char kDigits[] = "0123456789abcdef";
    text->clear();
    for (uint8_t byte : bytes) {
        text->push_back(kDigits[byte >> 4]);
        text->push_back(kDigits[byte & 0x0f]);
    }
    explicit_bzero(bytes, sizeof(bytes));
    return true;
}

enum class Command { kRoad, kProtect, kOpen };

struct Options {
    Command command = Command::kRoad;
    std::string input;
    std::string outputDirectory;
    std::string tenantFile;
    uint32_t version = 0;  // 0: not given
    bool keep = false;
};

int Usage(const char* program) {
    fprintf(stderr,
            "usage: %s [--tenant FILE] [--version 1|2] [--keep] <document> [output directory]\n"
            "       %s [--tenant FILE] [--version 1|2] protect <document> [output directory]\n"
            "       %s [--tenant FILE] open <protected file> [output directory]\n",
            program, program, program);
    return 2;
}

// false for arguments that make no run.
bool ParseOptions(int argc, char** argv, Options* options) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--keep") {
            options->keep = true;
        } else if ((argument == "--tenant" || argument == "--version") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (argument == "--tenant") {
                options->tenantFile = value;
            } else if (value == "1" || value == "2") {
                options->version = value == "2" ? 2 : 1;
            } else {
                return false;
            }
        } else if (argument.compare(0, 2, "--") == 0) {
            return false;
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() >= 2 && (positional[0] == "protect" || positional[0] == "open")) {
        options->command = positional[0] == "protect" ? Command::kProtect : Command::kOpen;
        positional.erase(positional.begin());
    }
    if (positional.empty() || positional.size() > 2) {
        return false;
    }
    options->input = positional[0];
    if (positional.size() == 2) {
        options->outputDirectory = positional[1];
    }
    return true;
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

// The tenant a new run sets up; the service makes its key pair.
void NewTenant(uint32_t version, example::KeptTenant* kept) {
    kept->tenant.customerId = kCustomerId;
    kept->tenant.domainId = kDomainId;
    kept->tenant.serviceUrl = kServiceUrl;
    kept->tenant.version = version;
    kept->tenant.htmlTemplate = version == 2 ? kTemplateV2 : kTemplateV1;
    kept->userName = kUserName;
}

// The service as its administrator would set it up: the tenant and one user, from the tenant
// file when there is one (made on first use), else new for this run only. false with a message
// on stderr for a tenant file that cannot serve.
bool Provision(StepLog& log, const Options& options, example::KeptTenant* kept, bool* usable) {
    varnorv::rest::KeyService& service = varnorv::rest::DefaultKeyService();
    *usable = false;
    std::string error;
    const bool keptBefore =
        !options.tenantFile.empty() && example::TenantFileExists(options.tenantFile);
    if (keptBefore) {
        if (!example::ReadTenantFile(options.tenantFile, kept, &error)) {
            fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        if (options.version != 0 && options.version != kept->tenant.version) {
            fprintf(stderr, "%s keeps a version-%u tenant; --version %u asks for another\n",
                    options.tenantFile.c_str(), kept->tenant.version, options.version);
            return false;
        }
    } else {
        NewTenant(options.version != 0 ? options.version : 1, kept);
        if (!RandomText(&kept->credential) || !RandomText(&kept->userId)) {
            fprintf(stderr, "no random source for the user's credential\n");
            return false;
        }
    }
    *usable = true;
    log.Begin();
    if (!log.End("key service: add tenant", service.AddTenant(kept->tenant),
                 kept->tenant.domainId + ", version " + std::to_string(kept->tenant.version) +
                     (keptBefore ? ", from " + options.tenantFile : ""))) {
        return false;
    }
    if (!options.tenantFile.empty() && !keptBefore) {
        log.Begin();
        const int32_t exported =
            service.ExportTenant(kept->tenant.customerId, kept->tenant.domainId, &kept->tenant);
        if (exported != 0) {
            error = options.tenantFile + ": the key service cannot export the tenant";
        }
        if (exported != 0 || !example::WriteTenantFile(options.tenantFile, *kept, &error)) {
            fprintf(stderr, "%s\n", error.c_str());
            return log.End("tenant file: create", exported != 0 ? exported : ZAV_ERR_FILE_WRITE,
                           options.tenantFile);
        }
        log.End("tenant file: create", ZAV_OK, options.tenantFile + ", owner-only");
    }
    varnorv::rest::UserOptions user;
    user.userId = kept->userId;
    log.Begin();
    return log.End("key service: add user",
                   service.AddUser(kept->tenant.customerId, kept->tenant.domainId, kept->userName,
                                   kept->credential, user),
                   kept->userName);
}

// The tenant's server info and the user's sign-in.
bool SignIn(StepLog& log, const example::KeptTenant& kept, Resources* r) {
    const varnorv::rest::KeyService& service = varnorv::rest::DefaultKeyService();
    const varnorv::rest::TenantSpec& tenant = kept.tenant;
    const std::string publicKey = service.TenantPublicKey(tenant.customerId, tenant.domainId);
    const std::string keyId = service.TenantKeyId(tenant.customerId, tenant.domainId);
    log.Begin();
    const ZAVerror described = ZAVCreateServerInfoPtrWithVersionEx(
        &r->server, static_cast<uint64_t>(time(nullptr)), tenant.customerId.c_str(),
        tenant.domainId.c_str(), tenant.serviceUrl.c_str(), tenant.htmlTemplate.c_str(),
        publicKey.c_str(), keyId.c_str(), tenant.version, nullptr, nullptr, nullptr);
    if (!log.End("ZAVCreateServerInfoPtrWithVersionEx", described,
                 "version " + std::to_string(tenant.version))) {
        return false;
    }
    RestCallData rcd = {};
    log.Begin();
    const ZAVerror signedIn = ZAVGetAuthenticationInfo(r->server, kept.userName.c_str(),
                                                       kept.credential.c_str(), &r->signIn, &rcd);
    return log.End("ZAVGetAuthenticationInfo", signedIn, kept.userName);
}

bool Protect(StepLog& log, const std::string& inputPath, const std::string& protectedPath,
             Resources* r) {
    const std::string name = BaseName(inputPath);
    log.Begin();
    const ZAVerror generated = ZAVGenerateHeader(
        r->server, name.c_str(), static_cast<int64_t>(time(nullptr)), &r->generated);
    if (r->generated == nullptr) {
        return log.End("ZAVGenerateHeader", Succeeded(generated) ? ZAV_ERR_NOT_READY : generated);
    }
    if (!log.End("ZAVGenerateHeader", generated, "document " + UuidText(r->generated))) {
        return false;
    }
    r->input = fopen(inputPath.c_str(), "rb");
    r->protectedOut = fopen(protectedPath.c_str(), "wb");
    if (r->input == nullptr || r->protectedOut == nullptr) {
        return log.End("ZAVEncryptFile", ZAV_ERR_FILE_WRITE, "cannot open " + protectedPath);
    }
    log.Begin();
    ZAVerror encrypted = ZAVEncryptFile(r->generated, r->input, r->protectedOut);
    if (!CloseWritten(&r->protectedOut) && Succeeded(encrypted)) {
        encrypted = ZAV_ERR_FILE_WRITE;
    }
    return log.End("ZAVEncryptFile", encrypted, protectedPath);
}

bool Open(StepLog& log, const std::string& protectedPath, const std::string& decryptedPath,
          Resources* r) {
    r->protectedIn = fopen(protectedPath.c_str(), "rb");
    if (r->protectedIn == nullptr) {
        return log.End("ZAVGetFileInfo", ZAV_ERR_FILE_READ, "cannot open " + protectedPath);
    }
    log.Begin();
    const ZAVerror recognised = ZAVGetFileInfo(r->protectedIn, &r->opened, true);
    if (r->opened == nullptr) {
        return log.End("ZAVGetFileInfo", Succeeded(recognised) ? ZAV_ERR_NOT_READY : recognised);
    }
    if (!log.End("ZAVGetFileInfo", recognised,
                 "document " + UuidText(r->opened) + ", version " +
                     std::to_string(r->opened->GetVersion() >> 16))) {
        return false;
    }
    RestCallData rcd = {};
    log.Begin();
    const ZAVerror unlocked = ZAVUnlockDocument(r->opened, r->signIn, &rcd);
    const char* kept = r->opened->IsKeyCacheValid() ? "key kept in the host's cache" : "";
    if (!log.End("ZAVUnlockDocument", unlocked, kept)) {
        return false;
    }
    r->decrypted = fopen(decryptedPath.c_str(), "wb");
    if (r->decrypted == nullptr) {
        return log.End("ZAVDecryptFile", ZAV_ERR_FILE_WRITE, "cannot open " + decryptedPath);
    }
    rewind(r->protectedIn);
    log.Begin();
    ZAVerror decrypted = ZAVDecryptFile(r->opened, r->protectedIn, r->decrypted);
    if (!CloseWritten(&r->decrypted) && Succeeded(decrypted)) {
        decrypted = ZAV_ERR_FILE_WRITE;
    }
    return log.End("ZAVDecryptFile", decrypted, decryptedPath);
}

bool Compare(StepLog& log, const std::string& inputPath, const std::string& protectedPath,
             const std::string& decryptedPath) {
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

// The name the opened document is written under: the protected file's without ".protected".
std::string DecryptedName(const std::string& protectedPath) {
    static const std::string kSuffix = ".protected";
    std::string name = BaseName(protectedPath);
    if (name.size() > kSuffix.size() &&
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0) {
        name.resize(name.size() - kSuffix.size());
    }
    return name + ".decrypted";
}

// The steps of the command; the library is started and the service provisioned.
bool Run(StepLog& log, const Options& options, const example::KeptTenant& kept,
         const std::string& directory, std::vector<std::string>* written) {
    Resources r;
    if (!SignIn(log, kept, &r)) {
        return false;
    }
    const std::string name = BaseName(options.input);
    if (options.command == Command::kOpen) {
        const std::string decryptedPath = directory + "/" + DecryptedName(options.input);
        written->push_back(decryptedPath);
        return Open(log, options.input, decryptedPath, &r);
    }
    const std::string protectedPath = directory + "/" + name + ".protected";
    written->push_back(protectedPath);
    if (!Protect(log, options.input, protectedPath, &r)) {
        return false;
    }
    if (options.command == Command::kProtect) {
        return true;
    }
    const std::string decryptedPath = directory + "/" + name + ".decrypted";
    written->push_back(decryptedPath);
    return Open(log, protectedPath, decryptedPath, &r) &&
           Compare(log, options.input, protectedPath, decryptedPath);
}

// The output directory: the given one (created when missing), the current one for protect and
// open, or a new temporary one for the whole road (*temporary is then true).
bool PrepareOutputDirectory(const Options& options, std::string* directory, bool* temporary) {
    *temporary = false;
    if (!options.outputDirectory.empty()) {
        *directory = options.outputDirectory;
        return mkdir(directory->c_str(), 0700) == 0 || errno == EEXIST;
    }
    if (options.command != Command::kRoad) {
        *directory = ".";
        return true;
    }
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/varnorv-example-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) {
        return false;
    }
    *directory = pattern;
    *temporary = true;
    return true;
}

// Removes the files the run wrote and the temporary directory it made.
void RemoveTemporary(const std::string& directory, const std::vector<std::string>& written) {
    for (const std::string& path : written) {
        unlink(path.c_str());
    }
    if (rmdir(directory.c_str()) == 0) {
        printf("removed   %s (--keep keeps it)\n", directory.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        return Usage(argv[0]);
    }
    if (options.command != Command::kRoad && options.tenantFile.empty()) {
        fprintf(stderr,
                "%s: protect and open need --tenant FILE: a tenant made for one run takes its "
                "key pair along when the run ends, and nothing it protected opens again\n",
                argv[0]);
        return 2;
    }
    struct stat info;
    if (stat(options.input.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        fprintf(stderr, "%s: %s is not a readable file\n", argv[0], options.input.c_str());
        return 2;
    }
    std::string directory;
    bool temporary = false;
    if (!PrepareOutputDirectory(options, &directory, &temporary)) {
        fprintf(stderr, "%s: cannot prepare an output directory\n", argv[0]);
        return 2;
    }

    printf("VarnOrvLib %s\n", ZAVGetSDKBuildNumber());
    printf("document  %s (%lld bytes)\n", options.input.c_str(),
           static_cast<long long>(info.st_size));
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

    example::KeptTenant kept;
    bool usable = true;
    std::vector<std::string> written;
    const bool ok = started && Provision(log, options, &kept, &usable) &&
                    Run(log, options, kept, directory, &written);

    const size_t cachedKeys = cache.KeyCount();
    log.Begin();
    CleanupZAVLib();
    log.End("CleanupZAVLib", ZAV_OK,
            std::to_string(cachedKeys) + " document key(s) were in the host's cache");
    if (temporary && !options.keep) {
        RemoveTemporary(directory, written);
    }

    static const char* const kVerdicts[] = {"the document made the whole road",
                                            "the document is protected", "the document is open"};
    printf("\n%s\n", ok ? kVerdicts[static_cast<int>(options.command)] : "the road ended early");
    return ok ? 0 : usable ? 1 : 2;
}
