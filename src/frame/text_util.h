// Small helpers for the plain texts that pass through the library's objects.
//
// CopyText makes copies in arrays of their own, for objects and hosts that free them with
// delete[]. Allocation never throws: a copy that cannot be made is null, and the caller reports it.
#pragma once

#include <string.h>

#include <new>

// text and its NUL in a new array; null when memory runs out.
inline char* CopyText(const char* text) noexcept {
    const size_t length = strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy != nullptr) {
        memcpy(copy, text, length + 1);
    }
    return copy;
}

// The empty text for a null one, for getters and comparisons that treat no text as empty.
inline const char* TextOrEmpty(const char* text) noexcept { return text != nullptr ? text : ""; }
