#include "rsa_key.h"

#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <new>

#include "base64.h"

namespace varnorv::rest {

namespace {

struct ContextDeleter {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using ContextHolder = std::unique_ptr<EVP_PKEY_CTX, ContextDeleter>;

}  // namespace

// Takes ownership of key; frees it when the holder cannot be made.
std::unique_ptr<RsaKey> RsaKey::Hold(EVP_PKEY* key) {
    if (key == nullptr) {
        return nullptr;
    }
    std::unique_ptr<RsaKey> holder(new (std::nothrow) RsaKey(key));
    if (!holder) {
        EVP_PKEY_free(key);
    }
    return holder;
}

namespace {

bool IsRsa(EVP_PKEY* key) { return key != nullptr && EVP_PKEY_is_a(key, "RSA") == 1; }

// One of OpenSSL's DER key readers: d2i_AutoPrivateKey or d2i_PUBKEY.
using DerKeyReader = EVP_PKEY* (*)(EVP_PKEY**, const unsigned char**, long);

// The RSA key of a Base64 DER text that read takes in whole; null for any other text.
EVP_PKEY* ReadKeyText(const char* base64, size_t length, DerKeyReader read) {
    SecretBytes der;
    if (!Base64Decode(base64, length, &der) || der.empty()) {
        return nullptr;
    }
    const unsigned char* cursor = der.data();
    EVP_PKEY* key = read(nullptr, &cursor, static_cast<long>(der.size()));
    if (!IsRsa(key) || cursor != der.data() + der.size()) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return key;
}

// A context of key that init (EVP_PKEY_encrypt_init or EVP_PKEY_decrypt_init) has readied,
// with OAEP and SHA-1 for both the label digest and MGF1; null when OpenSSL refuses.
ContextHolder OaepSha1Context(EVP_PKEY* key, int (*init)(EVP_PKEY_CTX*)) {
    ContextHolder context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!context || init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha1()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), EVP_sha1()) <= 0) {
        return nullptr;
    }
    return context;
}

}  // namespace

std::unique_ptr<RsaKey> RsaKey::Generate(uint32_t bits) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
    if (key == nullptr) {
        return nullptr;
    }
    return Hold(key);
}

std::unique_ptr<RsaKey> RsaKey::FromPrivateKeyText(const std::string& base64) {
    return Hold(ReadKeyText(base64.data(), base64.size(), d2i_AutoPrivateKey));
}

std::unique_ptr<RsaKey> RsaKey::FromPublicKeyText(const char* base64, size_t length) {
    return Hold(ReadKeyText(base64, length, d2i_PUBKEY));
}

RsaKey::~RsaKey() { EVP_PKEY_free(key_); }

uint32_t RsaKey::Bits() const { return static_cast<uint32_t>(EVP_PKEY_get_bits(key_)); }

std::string RsaKey::PublicKeyText() const {
    unsigned char* der = nullptr;
    int length = i2d_PUBKEY(key_, &der);
    if (length <= 0) {
        return std::string();
    }
    std::string text = Base64Encode(der, static_cast<size_t>(length));
    OPENSSL_free(der);
    return text;
}

SecretText RsaKey::PrivateKeyText() const {
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key_);
    unsigned char* der = nullptr;
    int length = info != nullptr ? i2d_PKCS8_PRIV_KEY_INFO(info, &der) : 0;
    PKCS8_PRIV_KEY_INFO_free(info);
    if (length <= 0) {
        return SecretText();
    }
    std::string text = Base64Encode(der, static_cast<size_t>(length));
    OPENSSL_clear_free(der, static_cast<size_t>(length));
    SecretText held(text.data(), text.size());
    OPENSSL_cleanse(&text[0], text.size());
    return held;
}

bool RsaKey::Wrap(const uint8_t* data, size_t length, std::vector<uint8_t>* wrapped) const {
    ContextHolder context = OaepSha1Context(key_, EVP_PKEY_encrypt_init);
    size_t size = 0;
    if (!context || EVP_PKEY_encrypt(context.get(), nullptr, &size, data, length) <= 0) {
        return false;
    }
    wrapped->assign(size, 0);
    if (EVP_PKEY_encrypt(context.get(), wrapped->data(), &size, data, length) <= 0) {
        return false;
    }
    wrapped->resize(size);
    return true;
}

bool RsaKey::Unwrap(const uint8_t* wrapped, size_t length, SecretBytes* data) const {
    ContextHolder context = OaepSha1Context(key_, EVP_PKEY_decrypt_init);
    size_t size = 0;
    if (!context || EVP_PKEY_decrypt(context.get(), nullptr, &size, wrapped, length) <= 0) {
        return false;
    }
    SecretBytes plain(size);
    if (EVP_PKEY_decrypt(context.get(), plain.data(), &size, wrapped, length) <= 0) {
        return false;
    }
    plain.Truncate(size);
    *data = plain;
    return true;
}

std::string KeyIdOf(const std::string& publicKeyText) {
    SecretBytes der;
    if (!Base64Decode(publicKeyText.data(), publicKeyText.size(), &der) || der.empty()) {
        return std::string();
    }
    uint8_t digest[SHA256_DIGEST_LENGTH];
    unsigned int digestLength = 0;
    if (EVP_Digest(der.data(), der.size(), digest, &digestLength, EVP_sha256(), nullptr) != 1 ||
        digestLength != sizeof(digest)) {
        return std::string();
    }
    return Base64Encode(digest, sizeof(digest));
}

}  // namespace varnorv::rest
