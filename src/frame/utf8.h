// Strict UTF-8 and the texts that the records XML can carry.
//
// Every text that becomes a value of the records (names, tags, custom data, owner ids, channels,
// the tenant's ids and addresses) is checked here, in one place, before it is stored: libxml2's
// own decoder takes a continuation byte as the lead byte of a two-byte character, so a text it
// lets through can still make records that its parser refuses when they come back. The checks
// hold no state and are safe from any thread.
#pragma once

#include <stddef.h>

namespace varnorv {

// True when length bytes of text are well-formed UTF-8 as RFC 3629 defines it: no stray or
// missing continuation bytes, no over-long forms, no surrogates, nothing above U+10FFFF.
bool IsWellFormedUtf8(const char* text, size_t length);

// True when text can stand in the records as element text and be read back as it is:
// well-formed UTF-8 of characters that XML 1.0 allows. Null counts as the empty text.
bool IsXmlText(const char* text);

}  // namespace varnorv
