// The writer's check of its own envelope head: the head it is about to write, read back in memory
// with the envelope reader's own extraction, before any byte of it reaches the output.
//
// The template is copied verbatim and the reader takes the first match of its markers anywhere in
// the bytes, so a template that carries the envelope's own input or object markers, or leaves a
// comment, a script or an attribute value open, can give a head that the reader finds something
// else in; an object tag kept in front of the envelope's html start tag leaves the reader no
// template to rebuild. Such a head is refused rather than written: a document that does not open
// again would lose its content once the host drops the plaintext. No state; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "varnorv/interfaces.h"
#include "varnorv/zav_error.h"

namespace varnorv {

// Stands in for the content chunks when the head is read back: Base64 text, as every chunk is.
constexpr char kContentStandIn[] = "AAAA";

// ZAV_OK when the envelope head, followed by the content input (kContentStandIn as its value)
// and tail, reads back with the reader's extraction into the header's own records, with the
// content where the writer puts it and a template rebuilt from it that carries the envelope
// marker, and when the head composed from that rebuilt template passes the same check (resaves:
// how many such saves of an opened document are checked); ZAV_ERR_TEMPLATE_INVALID otherwise,
// or ZAV_ERR_OUT_OF_MEMORY.
ZAVerror CheckEnvelopeHead(ZAVDocumentHeader* header, const std::string& head,
                           std::string_view tail, int resaves = 1);

}  // namespace varnorv
