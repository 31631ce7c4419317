// The one holder of secrets for the three libraries: keys, key texts, tokens, credentials and
// plain buffers that must not outlive their use. Private to the build, never installed.
//
// Contract: memory that held a secret is overwritten (OPENSSL_cleanse, which the compiler cannot
// drop) before it goes back to the allocator or out of scope, on every path.
// - SecretBytes is a byte vector whose allocator wipes every block it releases, so growth,
//   reassignment and destruction leave no unwiped copy behind. Its members Allocate and
//   AssignText never throw: they answer false when memory runs out, for the callers that report
//   an out-of-memory result instead of throwing.
// - SecretText is a string with the same allocator that also wipes its own small-string buffer,
//   which lives inside the object and is never released through the allocator.
// - Secret<T> (and SecretArray<N>, its byte-array form) is a fixed holder of a plain object: all
//   zeros when made, wiped when it goes.
// Holders carry no lock: one holder serves one thread at a time.
#pragma once

#include <openssl/crypto.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace varnorv {

// Wipes each block before it frees it. Stateless, so containers move blocks without copying.
template <typename T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() noexcept = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T* block, size_t count) noexcept {
        OPENSSL_cleanse(block, count * sizeof(T));
        std::allocator<T>().deallocate(block, count);
    }

    template <typename U>
    bool operator==(const WipingAllocator<U>&) const noexcept {
        return true;
    }
    template <typename U>
    bool operator!=(const WipingAllocator<U>&) const noexcept {
        return false;
    }
};

class SecretBytes : public std::vector<uint8_t, WipingAllocator<uint8_t>> {
  public:
    using Base = std::vector<uint8_t, WipingAllocator<uint8_t>>;
    using Base::Base;

    SecretBytes() noexcept = default;
    SecretBytes(const uint8_t* bytes, size_t length) : Base(bytes, bytes + length) {}

    // Replaces the content with size zero bytes. The old content is released first, so on failure
    // (false) the holder is empty. A size of 0 just empties the holder.
    bool Allocate(size_t size) noexcept {
        Reset();
        try {
            resize(size);
        } catch (...) {
            Reset();
            return false;
        }
        return true;
    }

    // A copy of length bytes followed by one NUL (size() is length + 1); false when out of memory.
    bool AssignText(const char* text, size_t length) noexcept {
        if (length == static_cast<size_t>(-1) || !Allocate(length + 1)) {
            Reset();
            return false;
        }
        if (length != 0) {
            memcpy(data(), text, length);
        }
        return true;
    }

    // Overwrites the content with zeros and keeps it.
    void Wipe() noexcept {
        if (!empty()) {
            OPENSSL_cleanse(data(), size());
        }
    }

    // Releases the block (the allocator wipes it); the holder is empty afterwards.
    void Reset() noexcept { Base().swap(*this); }

    // Shrinks without reallocating, wiping the bytes that fall away at once.
    void Truncate(size_t length) noexcept {
        if (length < size()) {
            OPENSSL_cleanse(data() + length, size() - length);
            resize(length);
        }
    }

    char* chars() noexcept { return reinterpret_cast<char*>(data()); }
    const char* chars() const noexcept { return reinterpret_cast<const char*>(data()); }
};

using SecretString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// A text held in a SecretString. Blocks the text outgrows are wiped by the allocator; the
// characters still held, which may sit in the object's own small-string buffer, are wiped on
// reassignment and destruction. It is copied, never moved: a string moved from keeps its
// small-string characters.
class SecretText {
  public:
    SecretText() noexcept = default;
    SecretText(const char* text, size_t length) : text_(text, length) {}
    SecretText(const SecretText& other) = default;
    SecretText& operator=(const SecretText& other) {
        if (this != &other) {
            Wipe();
            text_ = other.text_;
        }
        return *this;
    }
    ~SecretText() { Wipe(); }

    const SecretString& str() const noexcept { return text_; }
    const char* c_str() const noexcept { return text_.c_str(); }
    const char* data() const noexcept { return text_.data(); }
    size_t size() const noexcept { return text_.size(); }
    bool empty() const noexcept { return text_.empty(); }

    // Overwrites the characters and empties the text.
    void Wipe() noexcept {
        if (!text_.empty()) {
            OPENSSL_cleanse(&text_[0], text_.size());
        }
        text_.clear();
    }

  private:
    SecretString text_;
};

// A fixed holder of a plain object (a key array, a record block passed to a service call): all
// zeros when made, wiped when it goes. Not copied or moved, so no copy escapes the wipe.
template <typename T>
class Secret {
    static_assert(std::is_trivially_copyable<T>::value, "a secret object is plain bytes");

  public:
    Secret() noexcept { memset(&value_, 0, sizeof(T)); }
    ~Secret() { OPENSSL_cleanse(&value_, sizeof(T)); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    T& value() noexcept { return value_; }
    const T& value() const noexcept { return value_; }

  private:
    T value_;
};

template <size_t N>
using SecretArray = Secret<uint8_t[N]>;

}  // namespace varnorv
