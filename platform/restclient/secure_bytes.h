// Byte and text holders for secrets (tokens, credentials, keys): their memory is overwritten
// with OPENSSL_cleanse before it is released. Not thread-safe; one holder per owner.
#pragma once

#include <openssl/crypto.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace varnorv {
namespace rest {

class SecureBytes {
  public:
    SecureBytes() = default;
    explicit SecureBytes(size_t size) : bytes_(size) {}
    SecureBytes(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
    SecureBytes(const SecureBytes& other) = default;
    SecureBytes& operator=(const SecureBytes& other) {
        if (this != &other) {
            Wipe();
            bytes_ = other.bytes_;
        }
        return *this;
    }
    ~SecureBytes() { Wipe(); }

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    // Shrinks without reallocating, wiping the bytes that fall away.
    void Truncate(size_t size) {
        if (size < bytes_.size()) {
            OPENSSL_cleanse(bytes_.data() + size, bytes_.size() - size);
            bytes_.resize(size);
        }
    }

  private:
    void Wipe() {
        if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
        bytes_.clear();
    }
    std::vector<uint8_t> bytes_;
};

// A std::string that wipes its characters when it goes; for token and credential texts.
class SecureText {
  public:
    SecureText() = default;
    SecureText(const char* text, size_t length) : text_(text, length) {}
    SecureText(const SecureText& other) = default;
    SecureText& operator=(const SecureText& other) {
        if (this != &other) {
            Wipe();
            text_ = other.text_;
        }
        return *this;
    }
    ~SecureText() { Wipe(); }

    const std::string& str() const { return text_; }
    const char* c_str() const { return text_.c_str(); }
    size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }

  private:
    void Wipe() {
        if (!text_.empty()) OPENSSL_cleanse(&text_[0], text_.size());
        text_.clear();
    }
    std::string text_;
};

}  // namespace rest
}  // namespace varnorv
