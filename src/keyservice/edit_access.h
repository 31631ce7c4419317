// Edit access: the library prepares the edit-access request that the host itself sends to the
// tenant's authentication service. ZAVGetEditAccessParams fills the host's _ZAVEditAccessParams
// (varnorv/edit_access_params.h); ZAVAuthorizeEditAccess registers one version-2 document with
// the edit flag and prepares the request only when the service grants edit access on it;
// ZAVRegisterAndEditAccess registers without the edit flag and reports a missing permission or
// request as a warning. All three are declared in varnorv/varnorv.h.
//
// Contract: the URL is built from the tenant's authentication address as the first document's
// server info holds it, and that address may come from a document file; one that could end the
// URL's host part early or change what the URL names is refused, since the host sends the user's
// token to that URL. The body names only UUID texts, which the library formats itself (hex digits
// and dashes). The body and the URL carry no secret; the token travels only in the params map,
// as a copy the host frees. No lock; the sign-in may be refreshed in place by the registration.
//
// Request body, with one entry per document in array order:
//   { "documentUUIDs": [ "<uuid 1>", "<uuid 2>" ] }
// exactly these separators and spaces, no line break.
#pragma once

namespace varnorv {

// Whether address can stand between "https://" and the request path as it is: not empty, and
// no control byte, space, DEL, nor any of "#<>?@\^`{|}, which would end the host part early,
// move it, or make the URL something else.
bool IsPlainServiceAddress(const char* address);

}  // namespace varnorv
