// The marker of a tenant's HTML template: which header version and which kind of use it was made
// for. ZAVGetHtmlTemplateVersionAndUsage (varnorv.h) reads it; the server-info retrieval uses it
// to judge a cached template.
//
// Format: one meta element, anywhere in the template, whose attributes are (names and values in
// any case, since the template is lowered before it is read)
//   name="varnorv-template" content="template-details"
//   data-varnorv-version="v1.1" | "v2.0"        reported as 1 | 2, anything else as 0
//   data-varnorv-usage="default" | "agentless"  reported as bit 1 | bit 2, anything else as 0
// Only the candidate meta tags are parsed, never the whole template. Pure function, no state.
#pragma once

#include <stdint.h>

namespace varnorv {

// Template versions reported by the marker check.
constexpr uint32_t kTemplateVersionUnknown = 0;
constexpr uint32_t kTemplateVersion1 = 1;
constexpr uint32_t kTemplateVersion2 = 2;
// Usage bits reported by the marker check.
constexpr uint32_t kTemplateUsageDefault = 1;
constexpr uint32_t kTemplateUsageAgentless = 2;

}  // namespace varnorv
