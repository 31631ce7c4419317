#include "frame/utf8.h"

#include <libxml/chvalid.h>
#include <stdint.h>
#include <string.h>

namespace varnorv {

namespace {

// The range of the second byte of a sequence, which depends on its lead byte (RFC 3629, section
// 4): the narrowed ranges are what rule out over-long forms, surrogates and code points above
// U+10FFFF.
struct SequenceShape {
    size_t length;
    unsigned char secondLow;
    unsigned char secondHigh;
};

constexpr unsigned char kContinuationLow = 0x80;
constexpr unsigned char kContinuationHigh = 0xBF;
constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuationBits = 0x3F;
constexpr int kContinuationShift = 6;

// The shape of the sequence that lead opens; length 0 for a byte that cannot open one.
SequenceShape ShapeOf(unsigned char lead) {
    if (lead < 0x80) {
        return {1, 0, 0};
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2, kContinuationLow, kContinuationHigh};
    }
    if (lead == 0xE0) {
        return {3, 0xA0, kContinuationHigh};
    }
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
        return {3, kContinuationLow, kContinuationHigh};
    }
    if (lead == 0xED) {
        return {3, kContinuationLow, 0x9F};
    }
    if (lead == 0xF0) {
        return {4, 0x90, kContinuationHigh};
    }
    if (lead >= 0xF1 && lead <= 0xF3) {
        return {4, kContinuationLow, kContinuationHigh};
    }
    if (lead == 0xF4) {
        return {4, kContinuationLow, 0x8F};
    }
    return {0, 0, 0};
}

// The code point of the well-formed sequence at bytes (at most left of them) and its length in
// *length; false, nothing written, when no well-formed sequence starts there.
bool DecodeOne(const unsigned char* bytes, size_t left, uint32_t* codePoint, size_t* length) {
    const SequenceShape shape = ShapeOf(bytes[0]);
    if (shape.length == 0 || shape.length > left) {
        return false;
    }
    if (shape.length == 1) {
        *codePoint = bytes[0];
        *length = 1;
        return true;
    }
    if (bytes[1] < shape.secondLow || bytes[1] > shape.secondHigh) {
        return false;
    }
    // The lead byte keeps 7 - length bits of the code point.
    uint32_t value = bytes[0] & (0x7Fu >> shape.length);
    for (size_t i = 1; i < shape.length; ++i) {
        if ((bytes[i] & kContinuationMask) != kContinuationLow) {
            return false;
        }
        value = (value << kContinuationShift) | (bytes[i] & kContinuationBits);
    }
    *codePoint = value;
    *length = shape.length;
    return true;
}

// True when length bytes of text are well-formed UTF-8 and every character passes accept.
bool EveryCharacter(const char* text, size_t length, bool (*accept)(uint32_t codePoint)) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t position = 0;
    while (position < length) {
        uint32_t codePoint = 0;
        size_t sequence = 0;
        if (!DecodeOne(bytes + position, length - position, &codePoint, &sequence) ||
            !accept(codePoint)) {
            return false;
        }
        position += sequence;
    }
    return true;
}

bool AnyCharacter(uint32_t) { return true; }

bool IsXmlCharacter(uint32_t codePoint) { return xmlIsCharQ(codePoint); }

}  // namespace

bool IsWellFormedUtf8(const char* text, size_t length) {
    return EveryCharacter(text, length, AnyCharacter);
}

bool IsXmlText(const char* text) {
    return text == nullptr || EveryCharacter(text, strlen(text), IsXmlCharacter);
}

}  // namespace varnorv
