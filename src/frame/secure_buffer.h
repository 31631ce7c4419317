// Holders for secret bytes: keys, key texts and plain buffers that must not outlive their use.
//
// Contract: whatever a holder owns is overwritten with zeros (OPENSSL_cleanse, which the compiler
// cannot drop) before its memory is given back, on every path: Reset, reassignment and
// destruction. Allocation never throws; a failed allocation leaves the holder empty and is
// reported to the caller. Holders carry no lock: one holder serves one thread at a time.
//
// State: SecureBuffer owns one heap block of size() bytes, or nothing (data() null, size() 0).
// ScopedWipe owns nothing; it wipes a caller's object (a local array, a saved key block) when the
// scope ends.
#pragma once

#include <openssl/crypto.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <new>

class SecureBuffer {
  public:
    SecureBuffer() noexcept = default;
    ~SecureBuffer() { Reset(); }

    SecureBuffer(const SecureBuffer&) = delete;
    SecureBuffer& operator=(const SecureBuffer&) = delete;

    SecureBuffer(SecureBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    SecureBuffer& operator=(SecureBuffer&& other) noexcept {
        if (this != &other) {
            Reset();
            data_ = other.data_;
            size_ = other.size_;
            other.data_ = nullptr;
            other.size_ = 0;
        }
        return *this;
    }

    // Replaces the content with size zero bytes. The old content is wiped and freed first, so on
    // failure (false) the holder is empty. A size of 0 just empties the holder.
    bool Allocate(size_t size) noexcept {
        Reset();
        if (size == 0) {
            return true;
        }
        data_ = new (std::nothrow) uint8_t[size];
        if (data_ == nullptr) {
            return false;
        }
        size_ = size;
        memset(data_, 0, size_);
        return true;
    }

    // A copy of length bytes followed by one NUL (size() is length + 1); false when out of memory.
    bool AssignText(const char* text, size_t length) noexcept {
        if (!Allocate(length + 1)) {
            return false;
        }
        if (length != 0) {
            memcpy(data_, text, length);
        }
        return true;
    }

    // Overwrites the whole block with zeros and keeps it.
    void Wipe() noexcept {
        if (data_ != nullptr) {
            OPENSSL_cleanse(data_, size_);
        }
    }

    // Wipes and frees the block; the holder is empty afterwards.
    void Reset() noexcept {
        Wipe();
        delete[] data_;
        data_ = nullptr;
        size_ = 0;
    }

    uint8_t* data() noexcept { return data_; }
    const uint8_t* data() const noexcept { return data_; }
    char* chars() noexcept { return reinterpret_cast<char*>(data_); }
    const char* chars() const noexcept { return reinterpret_cast<const char*>(data_); }
    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return data_ == nullptr; }

  private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// Wipes an object of the caller's (a local key copy, a saved block) when the scope ends.
template <typename Object>
class ScopedWipe {
  public:
    explicit ScopedWipe(Object& object) noexcept : object_(object) {}
    ~ScopedWipe() { OPENSSL_cleanse(&object_, sizeof(Object)); }

    ScopedWipe(const ScopedWipe&) = delete;
    ScopedWipe& operator=(const ScopedWipe&) = delete;

  private:
    Object& object_;
};
