// Small helpers for the plain texts that pass through the library's objects.
//
// CopyText makes copies in arrays of their own, for objects and hosts that free them with
// delete[]. Allocation never throws: a copy that cannot be made is null, and the caller reports it.
#pragma once

#include <string.h>

#include <new>
#include <string>

namespace varnorv {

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

// Attribute values are written inside double quotes; an ampersand or a quotation mark in a tenant
// id or a tag would otherwise end the value early and let the rest be read as markup, and an
// angle bracket would let a scan for the envelope's own tags find one inside the value.
inline const char* AttributeEntityFor(char c) noexcept {
    switch (c) {
        case '&':
            return "&amp;";
        case '"':
            return "&quot;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        default:
            return nullptr;
    }
}

inline std::string EscapeAttributeValue(const char* value) {
    std::string escaped;
    for (const char* c = value; *c != '\0'; ++c) {
        const char* entity = AttributeEntityFor(*c);
        if (entity != nullptr) {
            escaped += entity;
        } else {
            escaped += *c;
        }
    }
    return escaped;
}

// The length EscapeAttributeValue gives, without making the text.
inline size_t EscapedAttributeLength(const char* value) noexcept {
    size_t length = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        const char* entity = AttributeEntityFor(*c);
        length += entity != nullptr ? strlen(entity) : 1;
    }
    return length;
}

}  // namespace varnorv
