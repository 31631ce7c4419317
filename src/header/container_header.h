// ContainerHeader: the 72-byte binary header at the start of a version-1 container, also kept
// by every header object (a version-2 object holds its version, id hash, nonce and records
// length and CRC here as well).
//
// Layout (little-endian; the struct is the byte image, so it is copied whole):
//   0   u32  magic1          "<!--" (0x2d2d213c)
//   4   u32  magic2          0x13100415
//   8   u32  version         major << 16 | minor
//   12  u32  fixedTag        0x00050003
//   16  u32  contentOffset   where the content begins (0x28000)
//   20  u32  bodyLength      bytes of body behind this header
//   24  u32  bodyCrc         CRC of the body, 0 until the body is written
//   28  u32  xmlLength       records XML text length, without NUL
//   32  u32  templateLength  template text length + 1
//   36  u32  templateOffset  file offset of the template text
//   40  u64  nonce           content nonce of the document key
//   48  u8[20] idHash        the tenant's id hash
//   68  u32  xmlCrc          CRC of the records XML text
//
// Header area of a version-1 container (kHeaderAreaSize bytes; the body runs from offset 72 to
// 72 + bodyLength, everything behind it is zero):
//   0                                ContainerHeader
//   72                               records XML text (xmlLength bytes)
//   72 + xmlLength                   kXmlClosing: a NUL and "-->", which end the HTML comment
//                                    that "<!--" opened in magic1
//   templateOffset                   HTML template text and its NUL (templateLength bytes)
//   templateOffset + templateLength  recovery block, when the header has one
// templateOffset = ((xmlLength + 3) & ~0xfff) + 0x1048: the template starts on the first 4096-byte
// boundary of the body that leaves room for the XML and its four closing bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "varnorv/crypt.h"

namespace varnorv {

struct ContainerHeader {
    uint32_t magic1;
    uint32_t magic2;
    uint32_t version;
    uint32_t fixedTag;
    uint32_t contentOffset;
    uint32_t bodyLength;
    uint32_t bodyCrc;
    uint32_t xmlLength;
    uint32_t templateLength;
    uint32_t templateOffset;
    uint64_t nonce;
    uint8_t idHash[20];
    uint32_t xmlCrc;
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the container header is kept as its little-endian byte image");
static_assert(std::is_standard_layout<ContainerHeader>::value, "plain byte image");
static_assert(std::is_trivially_copyable<ContainerHeader>::value, "plain byte image");
static_assert(sizeof(ContainerHeader) == 72, "container header is 72 bytes");
static_assert(offsetof(ContainerHeader, magic1) == 0, "magic1 at 0");
static_assert(offsetof(ContainerHeader, magic2) == 4, "magic2 at 4");
static_assert(offsetof(ContainerHeader, version) == 8, "version at 8");
static_assert(offsetof(ContainerHeader, fixedTag) == 12, "fixedTag at 12");
static_assert(offsetof(ContainerHeader, contentOffset) == 16, "contentOffset at 16");
static_assert(offsetof(ContainerHeader, bodyLength) == 20, "bodyLength at 20");
static_assert(offsetof(ContainerHeader, bodyCrc) == 24, "bodyCrc at 24");
static_assert(offsetof(ContainerHeader, xmlLength) == 28, "xmlLength at 28");
static_assert(offsetof(ContainerHeader, templateLength) == 32, "templateLength at 32");
static_assert(offsetof(ContainerHeader, templateOffset) == 36, "templateOffset at 36");
static_assert(offsetof(ContainerHeader, nonce) == 40, "nonce at 40");
static_assert(offsetof(ContainerHeader, idHash) == 48, "idHash at 48");
static_assert(offsetof(ContainerHeader, xmlCrc) == 68, "xmlCrc at 68");

// Size of the binary header; the body follows it.
constexpr uint32_t kContainerHeaderSize = sizeof(ContainerHeader);
// The bytes "<!--" read as a little-endian word, so that the file opens an HTML comment.
constexpr uint32_t kContainerMagic1 = 0x2d2d213c;
constexpr uint32_t kContainerMagic2 = 0x13100415;
// Written at offset 12 by generation; no reader looks at it.
constexpr uint32_t kContainerFixedTag = 0x00050003;
// Header versions, major << 16 | minor.
constexpr uint32_t kHeaderVersion1 = 0x00010001;
constexpr uint32_t kHeaderVersion2 = 0x00020000;

// Major version of a header version word.
constexpr uint32_t MajorVersion(uint32_t version) { return version >> 16; }
// Size of a version-1 header area, which is also where the content begins.
constexpr uint32_t kHeaderAreaSize = 0x28000;
// The crypto library's mode-1 unit, which the version-1 content is encrypted in: the padding
// grain of the content, the extra unit that ends every container, and the grain of the
// recovery data.
constexpr uint32_t kContentUnit = VARNORV_CRYPT_UNIT;
// What follows the records XML: a NUL and "-->".
constexpr uint8_t kXmlClosing[4] = {0x00, 0x2d, 0x2d, 0x3e};
constexpr uint32_t kXmlClosingSize = sizeof(kXmlClosing);
// Template offset of an XML text of 0 to 4092 bytes; every further 4096 bytes move it on by 4096.
constexpr uint32_t kTemplateOffsetBase = 0x1048;
constexpr uint32_t kTemplateAlignmentMask = 0xfff;

static_assert(kTemplateOffsetBase == 4096 + kContainerHeaderSize,
              "the first template slot is the body's second 4096-byte page");

// True when the two leading words are the container's magic words, in either order.
inline bool IsContainerMagic(uint32_t first, uint32_t second) {
    return (first == kContainerMagic1 && second == kContainerMagic2) ||
           (first == kContainerMagic2 && second == kContainerMagic1);
}

// File offset of the template text for a records XML text of xmlLength bytes. Computed in 64 bits:
// an XML text within 4096 bytes of 4 GiB gives an offset beyond 32 bits, which no header area can
// hold.
inline uint64_t TemplateOffsetFor(uint32_t xmlLength) {
    return ((static_cast<uint64_t>(xmlLength) + 3) &
            ~static_cast<uint64_t>(kTemplateAlignmentMask)) +
           kTemplateOffsetBase;
}

// A 64-bit length in a 32-bit layout field; a value beyond it saturates, which no header area can
// hold, so every writer refuses such a header instead of writing a wrapped length.
inline uint32_t SaturateToField(uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

}  // namespace varnorv
