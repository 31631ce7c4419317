/*
 * Keeps one provisioned tenant and its user in a private text file and reads them back.
 * WriteTenantFile joins the fields into name=value lines and creates the file. ReadTenantFile
 * takes the text through ReadPrivateFile, which checks owner and mode on the open descriptor, then
 * through ParseFields, which checks the names, and fills the KeptTenant only once everything has
 * passed. The template travels as Base64, because a line break inside it would end the field
 * early. The joined text and the parsed key and credential go through WipeText on success and
 * failure alike.
 */
#include "tenant_file.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <vector>

namespace example {

namespace {

// Written and compared as a whole line, so a change here makes existing files unreadable.
constexpr char kFirstLine[] = "varnorv-example-tenant 1";
// Far more than a tenant with a large template needs; a bigger file is not one of ours.
constexpr off_t kLargestFile = 4 << 20;
// ParseFields uses this list twice, to refuse unknown names and to find missing ones; a new field
// must also be added to both ReadTenantFile and WriteTenantFile.
const char* const kFields[] = {"customerId", "domainId", "serviceUrl", "version",   "template",
                               "privateKey", "userName", "userId",     "credential"};

std::string Base64Of(const std::string& text) {
    // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
    // appends: 5 bytes need 4 * 2 + 1 = 9.
    std::vector<unsigned char> out(4 * ((text.size() + 2) / 3) + 1);
    const int written =
        EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(written));
}

// OpenSSL's block decoder counts the padding as zero bytes; they are cut off here.
bool TextOfBase64(const std::string& base64, std::string* text) {
    if (base64.size() % 4 != 0) {
        return false;
    }
    std::vector<unsigned char> out(base64.size() / 4 * 3 + 1);
    const int written =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(base64.data()),
                        static_cast<int>(base64.size()));
    if (written < 0) {
        return false;
    }
    size_t padding = 0;
    // At most two '=' can end valid Base64. "aGk=" decodes to 3 bytes with 1 of padding, which
    // leaves the 2 bytes of "hi".
    while (padding < 2 && padding < base64.size() && base64[base64.size() - 1 - padding] == '=') {
        ++padding;
    }
    text->assign(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(written) - padding);
    return true;
}

std::string ModeText(mode_t mode) {
    char text[8];
    // The mask drops the file type bits: a regular file's 0100644 prints as 0644.
    snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The whole file, if it is a regular file of this user that nobody else may read or write.
bool ReadPrivateFile(const std::string& path, std::string* text, std::string* error) {
    // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = path + ": cannot be opened (" + strerror(errno) + ")";
        return false;
    }
    struct stat info;
    // The checks look at the open descriptor, not the path, so they hold for the very file that is
    // read even if the path is replaced meanwhile. For the mode, 0640 & 077 leaves 040 and is
    // refused, while 0600 leaves 0.
    bool ok = fstat(fd, &info) == 0;
    if (!ok || !S_ISREG(info.st_mode)) {
        *error = path + ": not a regular file";
    } else if (info.st_uid != geteuid()) {
        *error = path + ": owned by another user; a tenant file must be its user's own";
    } else if ((info.st_mode & 077) != 0) {
        *error = path + ": others may read or write it (mode " + ModeText(info.st_mode) +
                 "); it holds a private key and a credential, so it is refused. Make it " +
                 "private (chmod 600 " + path + ") if nobody else has read it, or remove it";
    } else if (info.st_size > kLargestFile) {
        *error = path + ": too large for a tenant file";
    } else {
        text->resize(static_cast<size_t>(info.st_size));
        // A short read counts as a failure too, so a truncated text does not reach the parser.
        ok = read(fd, &(*text)[0], text->size()) == static_cast<ssize_t>(text->size());
        if (!ok) {
            *error = path + ": cannot be read";
        }
        close(fd);
        return ok;
    }
    close(fd);
    return false;
}

bool Malformed(const std::string& path, size_t line, const std::string& what, std::string* error) {
    *error = path + ": not a tenant file of this host" +
             (line > 0 ? " (line " + std::to_string(line) + ": " + what + ")" : " (" + what + ")");
    return false;
}

// The fields of the text by name; false with the first fault in *error.
bool ParseFields(const std::string& path, const std::string& text,
                 std::map<std::string, std::string>* fields, std::string* error) {
    size_t begin = 0;
    for (size_t line = 1; begin < text.size(); ++line) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string content = text.substr(begin, end - begin);
        // Steps over the line break. If the last line has none, begin ends up past the size and
        // the loop stops as well.
        begin = end + 1;
        if (line == 1) {
            if (content != kFirstLine) {
                return Malformed(path, line, "no format line", error);
            }
            continue;
        }
        // Only the first '=' splits, so Base64 padding stays in the value: "template=aGk=" gives
        // "template" and "aGk=".
        const size_t equals = content.find('=');
        if (equals == std::string::npos) {
            return Malformed(path, line, "no name=value", error);
        }
        const std::string name = content.substr(0, equals);
        bool known = false;
        for (const char* field : kFields) {
            known = known || name == field;
        }
        if (!known) {
            return Malformed(path, line, "unknown field " + name, error);
        }
        // emplace leaves an existing entry alone and reports it, which is how a repeated field is
        // caught.
        if (!fields->emplace(name, content.substr(equals + 1)).second) {
            return Malformed(path, line, name + " given twice", error);
        }
    }
    // An empty file never enters the loop above and is reported here, as customerId missing.
    for (const char* field : kFields) {
        auto found = fields->find(field);
        if (found == fields->end()) {
            return Malformed(path, 0, std::string(field) + " missing", error);
        }
        if (found->second.empty() && std::string(field) != "template") {
            return Malformed(path, 0, std::string(field) + " empty", error);
        }
    }
    return true;
}

}  // namespace

KeptTenant::~KeptTenant() {
    WipeText(&tenant.privateKey);
    WipeText(&credential);
}

void WipeText(std::string* text) {
    if (!text->empty()) {
        // A plain memset just before clear() could be optimised away; OPENSSL_cleanse is not.
        // clear() alone would leave the characters in memory.
        OPENSSL_cleanse(&(*text)[0], text->size());
    }
    text->clear();
}

bool TenantFileExists(const std::string& path) {
    struct stat info;
    // lstat looks at a link itself, not at its target.
    return lstat(path.c_str(), &info) == 0;
}

bool ReadTenantFile(const std::string& path, KeptTenant* kept, std::string* error) {
    std::string text;
    std::map<std::string, std::string> fields;
    const bool parsed =
        ReadPrivateFile(path, &text, error) && ParseFields(path, text, &fields, error);
    WipeText(&text);
    bool ok = parsed;
    // After a failed parse this adds an empty entry, which the ok tests pass over. The reference
    // stays valid through later insertions, since a map does not move its elements.
    const std::string& version = fields["version"];
    if (ok && version != "1" && version != "2") {
        ok = Malformed(path, 0, "version is neither 1 nor 2", error);
    }
    // The last check that can fail. TextOfBase64 leaves its output alone when it fails, so *kept
    // is unchanged whenever this function returns false.
    if (ok && !TextOfBase64(fields["template"], &kept->tenant.htmlTemplate)) {
        ok = Malformed(path, 0, "template is not Base64", error);
    }
    if (ok) {
        kept->tenant.customerId = fields["customerId"];
        kept->tenant.domainId = fields["domainId"];
        kept->tenant.serviceUrl = fields["serviceUrl"];
        kept->tenant.version = version == "2" ? 2 : 1;
        kept->tenant.privateKey = fields["privateKey"];
        kept->userName = fields["userName"];
        kept->userId = fields["userId"];
        kept->credential = fields["credential"];
    }
    // Done after a failure too, since parsing may have stopped with these two already stored.
    WipeText(&fields["privateKey"]);
    WipeText(&fields["credential"]);
    return ok;
}

bool WriteTenantFile(const std::string& path, const KeptTenant& kept, std::string* error) {
    std::string text = std::string(kFirstLine) + "\ncustomerId=" + kept.tenant.customerId +
                       "\ndomainId=" + kept.tenant.domainId +
                       "\nserviceUrl=" + kept.tenant.serviceUrl +
                       "\nversion=" + std::to_string(kept.tenant.version) +
                       "\ntemplate=" + Base64Of(kept.tenant.htmlTemplate) +
                       "\nprivateKey=" + kept.tenant.privateKey + "\nuserName=" + kept.userName +
                       "\nuserId=" + kept.userId + "\ncredential=" + kept.credential + "\n";
    // O_EXCL fails if anything is at the path, even a link, so an existing tenant is not
    // overwritten.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = path + ": cannot be created (" + strerror(errno) + ")";
        WipeText(&text);
        return false;
    }
    // The mode is set again, since a umask could have taken the owner's own rights away.
    bool ok = fchmod(fd, 0600) == 0 &&
              write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
              fsync(fd) == 0;
    // close comes first in the condition, so the descriptor is closed even after a failed write,
    // and an error reported only by close still counts.
    ok = close(fd) == 0 && ok;
    WipeText(&text);
    if (!ok) {
        // Removes only what this call created: O_EXCL has made sure that the file was new.
        unlink(path.c_str());
        *error = path + ": cannot be written";
    }
    return ok;
}

}  // namespace example
