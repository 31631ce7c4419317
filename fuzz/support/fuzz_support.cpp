/*
 * Gives the fuzz targets a started library, two test tenants and the checks that turn a broken
 * promise of the library into an abort. Start must run first: it fills the tenants, the saved
 * standard error and the capture file that Tenant, Generate and QuietStderr rely on. Bytes from
 * outside go through RecogniseChecked to CheckDelivered, which reads all it can from a valid
 * header and writes its head again. Plaintext goes through ProtectBuffer or ProtectFile to
 * CheckReadsBack, which opens the result from memory and from a file. An error code from the
 * library is often a legitimate answer; a contradiction ends in Fail.
 */
#include "support/fuzz_support.h"

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "support/test_tenant_key.h"
#include "varnorv/restclient.h"

namespace varnorv_fuzz {

const char kTemplateV1[] =
    "<html><head><meta name=\"varnorv-template\" content=\"template-details\" "
    "data-varnorv-version=\"v1.1\" data-varnorv-usage=\"default\"><title>Protected</title>"
    "</head><body><p>This document is protected.</p>";
const char kTemplateV2[] =
    "<!DOCTYPE html><html><head><meta name=\"varnorv-template\" content=\"template-details\" "
    "data-varnorv-version=\"v2.0\" data-varnorv-usage=\"default\"><title>Protected</title>"
    "</head><body><p>This document is protected.</p><form id=\"f\"></form></body></html>\n";

namespace {

// The host's cache: it keeps nothing, so every unlock goes to the service.
class NoCache : public ZAVCacheProvider {
  public:
    ZAVerror GetServerInfo(const char*, const char*, ZAVServerInfo**) override {
        return ZAV_ERR_NOT_AVAILABLE;
    }
    ZAVerror GetDefaultServerInfo(ZAVServerInfo**) override { return ZAV_ERR_NOT_AVAILABLE; }
    ZAVerror GetAuthenticationInfo(ZAVServerInfo*, const char*, ZAVAuthenticationInfo**) override {
        return ZAV_ERR_NOT_AVAILABLE;
    }
    // Saving is refused with another code than a lookup that finds nothing, while removing
    // succeeds because the entry is absent anyway.
    ZAVerror SaveAuthenticationInfo(ZAVAuthenticationInfo*) override {
        return ZAV_ERR_NOT_SUPPORTED;
    }
    ZAVerror RemoveAuthenticationInfo(ZAVAuthenticationInfo*) override { return ZAV_OK; }
    ZAVerror LoadDocumentKey(ZAVAuthenticationInfo*, ZAVDocumentHeader*) override {
        return ZAV_ERR_NOT_AVAILABLE;
    }
    ZAVerror SaveDocumentKey(ZAVAuthenticationInfo*, ZAVDocumentHeader*) override {
        return ZAV_ERR_NOT_SUPPORTED;
    }
    ZAVerror RemoveDocumentKey(ZAVAuthenticationInfo*, ZAVDocumentHeader*) override {
        return ZAV_OK;
    }
};

// The real standard error, kept while the guard points fd 2 elsewhere.
int g_savedStderr = -1;
// An open temporary file without a name; Start makes it once and each QuietStderr empties and
// reuses it.
int g_capture = -1;
// Indexed by version - 1 and filled by Start. Tenant lends these pointers out, so its callers must
// not release them.
ZAVServerInfo* g_tenants[2] = {nullptr, nullptr};

// Uses write and not stdio, so nothing waits in a buffer when Fail aborts. A partial write is
// continued; an error ends the attempt, as there is nowhere left to report it.
void WriteAll(int fd, const char* text) {
    size_t left = strlen(text);
    while (left > 0) {
        const ssize_t written = write(fd, text, left);
        if (written <= 0) {
            return;
        }
        text += written;
        left -= static_cast<size_t>(written);
    }
}

// Copying the string reads it up to its NUL, so a sanitizer notices a pointer to freed or
// unterminated memory even where the result is dropped.
std::string Text(const char* text) { return text != nullptr ? text : std::string(); }

std::string UuidOf(ZAVDocumentHeader* header) {
    const uint8_t* uuid = header->GetUUID();
    // The 16 bytes are raw and may contain zeros, so the length is given explicitly. A missing
    // UUID becomes an empty string, which differs from any real one.
    return uuid != nullptr ? std::string(reinterpret_cast<const char*>(uuid), 16) : std::string();
}

std::vector<std::string> CustomDataOf(ZAVDocumentHeader* header) {
    std::vector<std::string> entries;
    // The unsigned list comes first, then the signed one. The prefix keeps them apart, so an entry
    // that moved from one list to the other shows up as a difference.
    for (bool signedList : {false, true}) {
        const uint32_t count = header->GetCustomDataCount(signedList);
        for (uint32_t i = 0; i < count; ++i) {
            char name[4096];
            char value[8192];
            // The lengths go in as capacities and may come back changed, so they are set anew for
            // each entry.
            uint32_t nameLength = sizeof(name);
            uint32_t valueLength = sizeof(value);
            const ZAVerror result =
                header->GetCustomData(i, name, &nameLength, value, &valueLength, signedList);
            if (result == ZAV_OK) {
                // strnlen stops at the end of the buffer should the library have left out the NUL.
                entries.push_back(std::string(signedList ? "s:" : "u:") +
                                  std::string(name, strnlen(name, sizeof(name))) + "=" +
                                  std::string(value, strnlen(value, sizeof(value))));
            } else {
                // An entry that cannot be read is kept with its error code, so that two headers
                // compare equal only if they fail in the same way.
                entries.push_back("unreadable " + std::to_string(result));
            }
        }
    }
    return entries;
}

// Version-2 records are stored in canonical form, which orders each custom-data list by the
// entries' names in byte order (equal names keep their order), so a list reads back in that order
// whatever order it was added in. Entries are "s:name=value" or "u:name=value"; names hold no '='.
std::vector<std::string> InStoredOrder(uint32_t version, std::vector<std::string> entries) {
    if (version == 2) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const std::string& x, const std::string& y) {
                             // The key includes the "s:" or "u:" prefix, so the lists do not mix:
                             // u:note=1, s:b=2, s:a=3 becomes s:a=3, s:b=2, u:note=1. Values are
                             // left out of the key, otherwise equal names would be reordered by
                             // value and a wrong order among them would go unseen.
                             return x.substr(0, x.find('=')) < y.substr(0, y.find('='));
                         });
    }
    return entries;
}

bool SameFields(const Fields& a, const Fields& b) {
    // The versions are compared first, so both lists are then treated alike: sorted for version 2,
    // and in their given order for version 1, where a changed order counts as a difference.
    return a.version == b.version && a.uuid == b.uuid && a.name == b.name && a.tag == b.tag &&
           a.ownerId == b.ownerId && a.channel == b.channel &&
           InStoredOrder(a.version, a.customData) == InStoredOrder(b.version, b.customData) &&
           a.creationTime == b.creationTime;
}

// Every read-only operation of a valid header, with buffers of each kind of size.
void ReadEverything(ZAVDocumentHeader* header) {
    // Most results are dropped on purpose: the calls are made so that a crash or a sanitizer
    // report can come out of them. Whether an operation succeeds is checked only where the header
    // has made a promise about it.
    ZAVerror err = ZAV_OK;
    header->GetStatus();
    header->HasFEK();
    header->CanDecrypt(&err);
    header->CanEncrypt(&err);
    ZAVServerInfo* server = header->GetServerInfo();
    if (server != nullptr) {
        server->IsValid();
        server->IsComplete();
        Text(server->GetCustomerId());
        Text(server->GetAuthUrl());
        Text(server->GetKmsUrl());
        Text(server->GetHtmlTemplate());
    }
    header->HasPermission1();
    header->HasPermission3();
    header->HasPermission2Or4();
    header->HasPermission2And5();
    header->IsKeyCacheValid();
    header->GetExpiryTime();
    header->GetEncryptionTime();
    Text(header->GetFEKAlgorithm());
    Text(header->GetEncryptedFEK());
    header->GetNonce();
    header->GetContentOffset();
    header->GetTemplateOffset();
    Text(header->GetHtmlTemplate());
    Text(header->GetVersionString());
    // The limit of 64 bounds the time spent on a header with a very long list.
    for (uint32_t i = 0; i < header->GetRegistrationListCount() && i < 64; ++i) {
        Text(header->GetRegistrationListItem(i));
    }
    Text(header->GetRegistrationText1());
    Text(header->GetRegistrationText5());
    uint8_t idHash[64];
    uint32_t idLength = sizeof(idHash);
    header->GetIdHash(idHash, &idLength);
    // Three calls cover three cases: no buffer, which yields the length; a buffer with one byte to
    // spare; and a buffer of a single byte, which must not be overrun.
    const uint32_t xmlLength = header->GetRecordsXml(nullptr, 0, &err);
    std::vector<char> xml(static_cast<size_t>(xmlLength) + 1);
    header->GetRecordsXml(xml.data(), static_cast<uint32_t>(xml.size()), &err);
    header->GetRecordsXml(xml.data(), 1, &err);
    uint32_t length = 0;
    // The length may come from fuzzed input, so 16 MiB (1 << 24) or more is not allocated.
    if (header->PrintServerHeader(nullptr, &length) == ZAV_ERR_BUFFER_TOO_SMALL &&
        length < 1u << 24) {
        std::vector<char> text(length);
        // A failed print is held against the library only if GetServerHeaderSize agrees with the
        // length.
        FUZZ_CHECK(Succeeded(header->PrintServerHeader(text.data(), &length)) ||
                       header->GetServerHeaderSize() != length,
                   "server header does not print into the size it asked for", length);
    }
    length = 0;
    if (header->ExportKeyBlock(nullptr, &length) == ZAV_ERR_BUFFER_TOO_SMALL && length < 1u << 20) {
        std::vector<uint8_t> block(length);
        header->ExportKeyBlock(block.data(), &length);
    }
    header->GetPlainChunkSize();
    header->GetDecryptedSize(1u << 20);
    header->GetEncryptedSize(1u << 20);
    header->GetMaxHeaderSize();
    header->GetBodyLength();
}

}  // namespace

// Does not return. The message goes to the saved descriptor because fd 2 may be the capture file
// at this moment; before Start has saved one, fd 2 itself is used.
void Fail(const char* what, long detail) {
    const int fd = g_savedStderr >= 0 ? g_savedStderr : 2;
    WriteAll(fd, "varnorv oracle failed: ");
    WriteAll(fd, what);
    WriteAll(fd, (" (" + std::to_string(detail) + ")\n").c_str());
    if (g_savedStderr >= 0) {
        // Puts the real standard error back before the abort, so that whatever handles the signal
        // can still print where it is seen.
        dup2(g_savedStderr, 2);
    }
    abort();
}

// Later calls return at once, so every target may call it. The library comes first, because the
// server infos are made by it.
void Start() {
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    // Static, so that it outlives this function: the library is given its address and not a copy.
    static NoCache cache;
    // With a configuration the library makes its key pair now, not at the first unlock, where
    // it would count against an input's time.
    RestClientConfiguration configuration;
    memset(&configuration, 0, sizeof(configuration));
    configuration.size = sizeof(configuration);
    if (InitZAVLib(&cache, 5, 0, &configuration, nullptr) != ZAV_OK) {
        Fail("the library does not start");
    }
    for (uint32_t version : {1u, 2u}) {
        ZAVServerInfo* server = nullptr;
        if (ZAVCreateServerInfoPtrWithVersionEx(
                &server, 1700000000, kCustomerId, kDomainId, kServiceUrl,
                version == 1 ? kTemplateV1 : kTemplateV2, kTenantPublicKey, nullptr, version,
                nullptr, nullptr, nullptr) != ZAV_OK) {
            // Both tenants share the ids, address and public key and differ in version and
            // template, so one private key unlocks the documents of either.
            Fail("the tenant's server info cannot be made", version);
        }
        g_tenants[version - 1] = server;
    }
    // Reports of the sanitizers keep reaching the real standard error while the guard is on.
    g_savedStderr = dup(2);
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
    // The sanitizer interface takes the descriptor as a void pointer, hence the two casts.
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(g_savedStderr)));
#endif
#endif
    // mkstemp replaces the X characters in place, so this has to be a writable array.
    char path[] = "/tmp/varnorv-fuzz-stderr-XXXXXX";
    g_capture = mkstemp(path);
    if (g_capture < 0) {
        Fail("no file to capture standard error");
    }
    // The name goes at once, but the file lives as long as its descriptor, so a run that aborts
    // leaves nothing in /tmp.
    unlink(path);
}

// Every version other than 1 gets the version-2 tenant.
ZAVServerInfo* Tenant(uint32_t version) { return g_tenants[version == 1 ? 0 : 1]; }

QuietStderr::QuietStderr() {
    // Text buffered earlier goes to the real standard error now; left in the buffer, it would land
    // in the capture and be blamed on the library.
    fflush(stderr);
    // Both steps are needed: truncating does not move the offset, so without the seek the next
    // output would start behind a hole of zeros and the size would be wrong. Guards must not be
    // nested, since an inner one empties the capture and its end points fd 2 back to the real
    // standard error.
    if (ftruncate(g_capture, 0) != 0 || lseek(g_capture, 0, SEEK_SET) != 0) {
        Fail("cannot reset the standard error capture");
    }
    dup2(g_capture, 2);
}

QuietStderr::~QuietStderr() {
    // Flushed while fd 2 is still the capture, so that buffered output of the library is counted
    // too.
    fflush(stderr);
    dup2(g_savedStderr, 2);
    struct stat info;
    if (fstat(g_capture, &info) == 0 && info.st_size > 0) {
        // At most 255 bytes are shown; the zeroed array keeps them terminated. The size reported
        // to Fail is that of the whole output.
        char text[256] = {};
        const ssize_t got = pread(g_capture, text, sizeof(text) - 1, 0);
        WriteAll(2, "standard error received: ");
        WriteAll(2, got > 0 ? text : "?");
        WriteAll(2, "\n");
        Fail("the library printed on standard error", static_cast<long>(info.st_size));
    }
}

HeaderPtr Generate(uint32_t version, const char* name) {
    ZAVDocumentHeader* header = nullptr;
    // The fixed time makes the creation time the same in each run. A refusal gives an empty
    // pointer, which the caller has to test; a warning may still come with a header.
    const ZAVerror result = ZAVGenerateHeader(Tenant(version), name, 1600000000, &header);
    FUZZ_CHECK(header == nullptr || Succeeded(result), "generation delivered with a failure",
               result);
    return HeaderPtr(header);
}

Fields FieldsOf(ZAVDocumentHeader* header) {
    Fields fields;
    // The major version sits above the low 16 bits: 0x00020000 >> 16 is 2. Without the shift, the
    // version test in InStoredOrder would not match.
    fields.version = header->GetVersion() >> 16;
    fields.uuid = UuidOf(header);
    fields.name = Text(header->GetName());
    fields.tag = Text(header->GetTag());
    fields.ownerId = Text(header->GetOwnerId());
    fields.channel = Text(header->GetEncryptionChannel());
    fields.customData = CustomDataOf(header);
    fields.creationTime = header->GetCreationTime();
    return fields;
}

bool SameBytes(const uint8_t* a, size_t length, const uint8_t* b, size_t n) {
    // With n == 0 memcmp is skipped, since an empty vector may hand out a null pointer.
    return length == n && (n == 0 || memcmp(a, b, n) == 0);
}

// Other errors count as protected: damaged data that recognition takes for a container must be
// refused as plaintext just like an intact one. ProtectBuffer relies on this answer.
bool LooksProtected(const uint8_t* data, size_t length) {
    ZAVDocumentHeader* probe = nullptr;
    const ZAVerror result = ZAVGetFileInfoFromBuffer(data, static_cast<uint32_t>(length), &probe);
    if (probe != nullptr) {
        probe->Release();
    }
    // No data at all is refused as an argument, which says nothing about being protected.
    return result != ZAV_ERR_NOT_PROTECTED && result != ZAV_ERR_INVALID_ARGUMENT;
}

// What recognition of the file answers.
static ZAVerror FileProbe(FILE* file) {
    ZAVDocumentHeader* probe = nullptr;
    const ZAVerror result = ZAVGetFileInfo(file, &probe, false);
    if (probe != nullptr) {
        probe->Release();
    }
    return result;
}

// Returns true only for a header that is present and valid. No header is an acceptable answer to
// any input, and an invalid one is not examined further. The caller keeps ownership.
bool CheckDelivered(ZAVerror result, ZAVDocumentHeader* header) {
    if (header == nullptr) {
        return false;
    }
    FUZZ_CHECK(Succeeded(result), "a header was delivered with a failure", result);
    if (!header->IsValid()) {
        return false;
    }
    FUZZ_CHECK(Succeeded(header->GetStatus()), "a valid header holds a failure status",
               header->GetStatus());
    const uint32_t major = header->GetVersion() >> 16;
    // The version-1 parser takes a container of any major version up to 2; the crypt functions
    // then refuse the ones they have no format for.
    FUZZ_CHECK(major <= 2, "a valid header of a version above 2", major);
    ReadEverything(header);
    // Its head, written again, reads back to the same fields.
    uint32_t length = 0;
    // Asks for the size first. If the answer is 0 or at least 16 MiB, a single byte is offered
    // instead, and only a ZAV_OK from the second call leads to the comparison.
    ZAVPrintRecordBuffer(nullptr, &length, header);
    std::vector<uint8_t> head(length > 0 && length < (1u << 24) ? length : 1);
    length = static_cast<uint32_t>(head.size());
    const ZAVerror printed = ZAVPrintRecordBuffer(head.data(), &length, header);
    if (printed == ZAV_OK) {
        ZAVDocumentHeader* again = nullptr;
        const ZAVerror reread = ZAVGetFileInfoFromBuffer(head.data(), length, &again);
        // Takes over the second header, which is released at the end of this block.
        HeaderPtr held(again);
        FUZZ_CHECK(again != nullptr && Succeeded(reread) && again->IsValid(),
                   "the head a valid header writes does not read back", reread);
        FUZZ_CHECK(SameFields(FieldsOf(header), FieldsOf(again)),
                   "the head a valid header writes reads back to other fields", 0);
    }
    if (!header->HasFEK() && Text(header->GetEncryptedFEK()).size() > 0) {
        // An unwrap may fail on altered input, and that is accepted. Only its success is a
        // promise: the header must then hold the key and be able to decrypt.
        if (header->UnwrapFEK(kTenantPrivateKey) == ZAV_OK) {
            ZAVerror canDecrypt = ZAV_OK;
            FUZZ_CHECK(header->HasFEK() && header->CanDecrypt(&canDecrypt),
                       "an unwrapped header cannot decrypt", canDecrypt);
        }
    }
    return true;
}

HeaderPtr RecogniseChecked(const std::vector<uint8_t>& bytes) {
    ZAVDocumentHeader* out = nullptr;
    const ZAVerror result =
        ZAVGetFileInfoFromBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), &out);
    HeaderPtr header(out);
    // The check uses the raw pointer while the HeaderPtr still owns it. If it returns false,
    // nullptr is returned and the header is released here.
    return CheckDelivered(result, out) ? std::move(header) : nullptr;
}

ZAVerror DecryptUnder(ZAVDocumentHeader* header, const uint8_t* data, size_t size,
                      std::vector<uint8_t>* plain) {
    const uint32_t needed = ZAVGetDecryptBufferSize(header, static_cast<uint32_t>(size));
    // Fuzzed input can lead to a huge size, so the buffer is capped at 16 MiB. The extra byte
    // keeps it from being empty: a needed size of 0 gives 1 byte, 100 gives 101.
    plain->assign(std::min<size_t>(needed, size_t{1} << 24) + 1, 0);
    uint32_t length = static_cast<uint32_t>(plain->size());
    const ZAVerror result =
        ZAVDecryptBuffer(header, data, static_cast<uint32_t>(size), plain->data(), &length);
    // A success that reports more than the capacity would make the resize below present bytes that
    // were not decrypted.
    FUZZ_CHECK(!Succeeded(result) || length <= plain->size(),
               "decryption claims more than its buffer", length);
    // After a failure the output is empty, so partly decrypted bytes do not reach the caller.
    plain->resize(Succeeded(result) ? length : 0);
    return result;
}

// The caller closes the file, which stands at its start. Null means that the temporary file could
// not be made or filled, which says nothing about the library.
FILE* FileWith(const uint8_t* data, size_t length) {
    FILE* file = tmpfile();
    if (file == nullptr) {
        return nullptr;
    }
    if (length > 0 && fwrite(data, 1, length, file) != length) {
        fclose(file);
        return nullptr;
    }
    rewind(file);
    return file;
}

std::vector<uint8_t> FileBytes(FILE* file) {
    std::vector<uint8_t> bytes;
    // Written data must leave the buffer before reading begins. The rewind makes the result the
    // whole file, wherever the last writer stopped.
    fflush(file);
    rewind(file);
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

// Anything the library has protected must open again, so here every failure is an oracle failure
// and not an answer. The caller passes the fields of the header it protected with, and the
// document goes first through the buffer functions, then through the file functions.
void CheckReadsBack(const std::vector<uint8_t>& protectedBytes, const uint8_t* plain, size_t length,
                    const Fields& expected) {
    ZAVDocumentHeader* opened = nullptr;
    const ZAVerror recognised = ZAVGetFileInfoFromBuffer(
        protectedBytes.data(), static_cast<uint32_t>(protectedBytes.size()), &opened);
    HeaderPtr header(opened);
    FUZZ_CHECK(opened != nullptr && Succeeded(recognised) && opened->IsValid(),
               "a protected document is not recognised", recognised);
    FUZZ_CHECK(SameFields(expected, FieldsOf(opened)), "a protected document reads other fields",
               0);
    // Unwraps with the tenant's private key directly, so no sign-in or key service takes part. It
    // comes before the size question below, which needs the document key.
    const ZAVerror unwrapped = opened->UnwrapFEK(kTenantPrivateKey);
    FUZZ_CHECK(unwrapped == ZAV_OK, "a protected document does not unlock", unwrapped);

    const uint32_t size =
        ZAVGetDecryptBufferSize(opened, static_cast<uint32_t>(protectedBytes.size()));
    // One byte to spare, so that the buffer exists even for an empty plaintext.
    std::vector<uint8_t> decrypted(static_cast<size_t>(size) + 1);
    uint32_t decryptedLength = static_cast<uint32_t>(decrypted.size());
    const ZAVerror result = ZAVDecryptBuffer(opened, protectedBytes.data(),
                                             static_cast<uint32_t>(protectedBytes.size()),
                                             decrypted.data(), &decryptedLength);
    FUZZ_CHECK(result == ZAV_OK, "a protected document does not decrypt", result);
    FUZZ_CHECK(SameBytes(decrypted.data(), decryptedLength, plain, length),
               "a protected document decrypts to other bytes", decryptedLength);

    FILE* in = FileWith(protectedBytes.data(), protectedBytes.size());
    FILE* out = tmpfile();
    // Without temporary files the second half is skipped, since that is a trouble of the machine
    // and not of the library.
    if (in != nullptr && out != nullptr) {
        ZAVDocumentHeader* fromFile = nullptr;
        const ZAVerror fileRecognised = ZAVGetFileInfo(in, &fromFile, true);
        HeaderPtr fileHeader(fromFile);
        FUZZ_CHECK(fromFile != nullptr && Succeeded(fileRecognised),
                   "a protected file is not recognised", fileRecognised);
        FUZZ_CHECK(SameFields(expected, FieldsOf(fromFile)), "a protected file reads other fields",
                   0);
        // Decryption has to start at the first byte, whatever position recognition left behind.
        rewind(in);
        // Uses the header read from memory, which already holds the unwrapped key; the one read
        // from the file serves only to compare the fields.
        const ZAVerror fileResult = ZAVDecryptFile(opened, in, out);
        FUZZ_CHECK(fileResult == ZAV_OK, "a protected file does not decrypt", fileResult);
        const std::vector<uint8_t> bytes = FileBytes(out);
        FUZZ_CHECK(SameBytes(bytes.data(), bytes.size(), plain, length),
                   "a protected file decrypts to other bytes", static_cast<long>(bytes.size()));
    }
    if (in != nullptr) {
        fclose(in);
    }
    if (out != nullptr) {
        fclose(out);
    }
}

ZAVerror ProtectBuffer(ZAVDocumentHeader* header, const uint8_t* plain, size_t length,
                       std::vector<uint8_t>* out) {
    // Asked before encrypting, because plaintext that is itself a container must be refused.
    // Fuzzed plaintext can be one.
    const bool looksProtected = LooksProtected(plain, length);
    uint32_t capacity = ZAVGetEncryptBufferSize(header, static_cast<uint32_t>(length));
    std::vector<uint8_t> bytes(static_cast<size_t>(capacity) + 1);
    capacity = static_cast<uint32_t>(bytes.size());
    const ZAVerror result =
        ZAVEncryptBuffer(header, plain, static_cast<uint32_t>(length), bytes.data(), &capacity);
    if (looksProtected) {
        // An invalid header may be turned down with a code of its own before the plaintext is
        // looked at, so the exact code is required of valid headers only.
        FUZZ_CHECK(result == ZAV_ERR_ALREADY_PROTECTED || !header->IsValid(),
                   "plaintext that looks protected was not refused", result);
        return result;
    }
    if (!Succeeded(result)) {
        return result;
    }
    FUZZ_CHECK(capacity <= bytes.size(), "encryption wrote more than its buffer", capacity);
    bytes.resize(capacity);
    // Runs after each successful encryption, even if the caller passes no output vector. On the
    // refusals above, *out is left as it was.
    CheckReadsBack(bytes, plain, length, FieldsOf(header));
    if (out != nullptr) {
        out->swap(bytes);
    }
    return result;
}

ZAVerror ProtectFile(ZAVDocumentHeader* header, const uint8_t* plain, size_t length) {
    FILE* in = FileWith(plain, length);
    FILE* out = tmpfile();
    // Stays the answer if a temporary file cannot be made, so that a caller does not take the
    // untried operation for a success.
    ZAVerror result = ZAV_ERR_FILE_WRITE;
    if (in != nullptr && out != nullptr) {
        // A file is probed by file recognition, which reads a version-1 file's header area only
        // (as far as the area says it reaches) and hands a read failure on unchanged.
        const ZAVerror probe = FileProbe(in);
        result = ZAVEncryptFile(header, in, out);
        if (probe != ZAV_ERR_NOT_PROTECTED) {
            // A probe that ended in ZAV_ERR_FILE_READ requires the same code from encryption; any
            // other probe result apart from ZAV_ERR_NOT_PROTECTED requires
            // ZAV_ERR_ALREADY_PROTECTED.
            FUZZ_CHECK(result == (probe == ZAV_ERR_FILE_READ ? probe : ZAV_ERR_ALREADY_PROTECTED) ||
                           !header->IsValid(),
                       "a file that looks protected was not refused", result);
        } else if (Succeeded(result)) {
            // FileBytes flushes and rewinds the output itself, so the complete document is
            // checked.
            CheckReadsBack(FileBytes(out), plain, length, FieldsOf(header));
        }
    }
    if (in != nullptr) {
        fclose(in);
    }
    if (out != nullptr) {
        fclose(out);
    }
    return result;
}

}  // namespace varnorv_fuzz
