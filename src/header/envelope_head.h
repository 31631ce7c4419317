// The head of a version-2 envelope: parts 1 to 6 of the HtmlEnvelope (envelope_format.h), which
// the header writes about its own container as the version-1 header writes its container
// header, and the size estimates that buffers for an envelope are made from. The container
// writes the content input, the chunk stream and the tail behind the head, and reads the head
// back before it writes it (container/envelope_head_check.h).
//
// Contract: composing answers a ZAVerror and stops at the first failure of a step; the head is
// composed in memory, so a failure leaves nothing in any output. Headers are borrowed, never
// released. No state; one header serves one call at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "header/envelope_format.h"
#include "varnorv/interfaces.h"
#include "varnorv/zav_error.h"

namespace varnorv {

namespace envelope {

// Length of the SHA-1 digests that the head carries, and of their Base64 text.
constexpr uint32_t kSha1Length = 20;
constexpr size_t kSha1TextLength = 28;
static_assert(kSha1TextLength == 4 * ((size_t{kSha1Length} + 2) / 3), "Base64 of a SHA-1 digest");

// Fixed allowances of the head estimate: the head texts that are not counted one by one
// (prologue, object and input texts, attribute names, tenant ids, digests), and a margin.
constexpr uint64_t kHeadTextAllowance = 1153;
constexpr uint64_t kHeadMargin = 256;
// Allowance of the protected size for the content value's end and the envelope tail.
constexpr uint64_t kTailAllowance = 306;

// The fixed texts of the longest head: a prologue built from scratch with the default html start
// tag, an id object with a tag, the recovery object with its digest, and a header input that
// opens its own form, with its digest and separator.
constexpr size_t kLongestPrologue = TextLength(kDoctypeStart) + TextLength(kIdCommentAfterDoctype) +
                                    kEnvelopeMarkerLength + TextLength(kIdCommentEnd) +
                                    TextLength(kNoticeComment) + TextLength(kDefaultHtmlStart) +
                                    TextLength(kPrologueEnd);
// One attribute's frame, without its name and value.
constexpr size_t kAttributeFrame = TextLength(kAttributeSeparator) +
                                   TextLength(kAttributeValueStart) +
                                   TextLength(kAttributeValueEnd);
constexpr size_t kObjectFrame =
    TextLength(kObjectStart) + TextLength(kObjectKindEnd) + TextLength(kObjectEnd);
constexpr size_t kLongestIdObject = kObjectFrame + TextLength(kIdObjectKind) + 3 * kAttributeFrame +
                                    TextLength(kCustomerIdAttribute) +
                                    TextLength(kDomainIdAttribute) + TextLength(kTagAttribute);
constexpr size_t kRecoveryObjectFrame =
    kObjectFrame + TextLength(kRecoveryObjectKind) + 2 * kAttributeFrame +
    TextLength(kRecoveryContentAttribute) + TextLength(kRecoveryCheckAttribute) + kSha1TextLength;
constexpr size_t kHeaderInputFrame =
    TextLength(kFormStart) + TextLength(kInputStart) + TextLength(kHeaderInputName) +
    TextLength(kValueStart) + kSha1TextLength + sizeof(kDigestSeparator) + TextLength(kInputEnd);
constexpr size_t kLongestFixedHead =
    kLongestPrologue + kLongestIdObject + kRecoveryObjectFrame + kHeaderInputFrame;
// What the text allowance leaves for the two tenant ids.
constexpr uint64_t kTenantIdAllowance = kHeadTextAllowance - kLongestFixedHead;
static_assert(kHeadTextAllowance > kLongestFixedHead,
              "the text allowance covers every fixed text of the head, with room for the ids");
static_assert(kTailAllowance >= TextLength(kInputEnd) + TextLength(kDefaultTail),
              "the tail allowance covers the value's end and the default tail");

// The buffer size that the head with the content input's opening needs: the tag as its escaped
// attribute value, the Base64 texts of recoverySize bytes of recovery data and of the records
// buffer, the template buffer whole, the content input's opening and the allowances. An upper
// estimate as long as the tenant ids stay within kTenantIdAllowance.
uint64_t EstimateHead(const char* tag, uint32_t recoverySize, size_t templateSize,
                      size_t recordsSize);

// Parts 1 to 6 of header's envelope (prologue, objects, template head and body, header input)
// into *head, replaced; *templateTail receives where the template's tail starts (the spaces
// before its last "</form>"), or null when the template has no tail point. Failures: those of
// BuildPrologue and LayOutTemplate, ZAV_ERR_NOT_READY without tenant ids, recovery data or
// records, ZAV_ERR_DIGEST, ZAV_ERR_BASE64_ENCODE, ZAV_ERR_OUT_OF_MEMORY. templateText, when
// given, stands for the header's template.
ZAVerror ComposeHead(ZAVDocumentHeader* header, std::string* head, const char** templateTail,
                     const char* templateText = nullptr);

}  // namespace envelope

// The envelope text before the first chunk byte (the head and the content input's opening) into
// buf; *len is the capacity on entry and the bytes written on success. The caller has checked
// that the header is valid and may encrypt (WriteDocumentHead does). ZAV_ERR_INVALID_ARGUMENT
// for a missing argument or a capacity of 0, the failures of ComposeHead, and
// ZAV_ERR_BUFFER_TOO_SMALL (no size; *len unchanged) when the text does not fit. The head is not
// read back here: that check needs the envelope reader, so the container's writers run it
// before they write a head.
ZAVerror PrintEnvelopeHead(ZAVDocumentHeader* header, uint8_t* buf, uint32_t* len);

}  // namespace varnorv
