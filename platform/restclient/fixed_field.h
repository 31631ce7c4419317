// The fixed-size char fields of the client's blocks: a text fills a field up to its NUL, and a
// field without a NUL anywhere is not a text. Thread-safe (no state).
#pragma once

#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace varnorv::rest {

template <size_t N>
bool Terminated(const char (&field)[N]) {
    return memchr(field, '\0', N) != nullptr;
}

// Cut so that the NUL always fits.
template <size_t N>
void CopyField(char (&field)[N], std::string_view text) {
    size_t length = std::min(text.size(), N - 1);
    memcpy(field, text.data(), length);
    field[length] = '\0';
}

// Up to the NUL, or the whole field when it has none.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

}  // namespace varnorv::rest
