// The refresh step of a sign-in, and when the service calls of the library run it.
//
// Contract: RefreshAndPersist renews a sign-in in place with its refresh token, against the
// sign-in's own server info, and offers the renewed sign-in to the cache provider. A service call
// that the service rejects runs it at most once and is repeated at most once, as kRefreshTriggers
// says for its caller; CallWithRefresh does exactly that. The sign-in must be one the library made
// and must not be in use by another call meanwhile. No lock.
//
// Trigger table (what starts the refresh, from the failed call's client result and its mapping):
//   caller            started by                                     after a successful refresh
//   permission check  error answer mapped to -30136                  no retry
//   server-info fetch any error answer                               one retry
//   unlock            error answer mapped to -30136 or -30130        one retry
//   registration      any failure mapped to -30136, -30130 or -22401 one retry
// ZAVRefreshAuthenticationInfo runs the step on every call, without a trigger.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "frame/library_state.h"
#include "frame/result_mapping.h"
#include "varnorv/interfaces.h"
#include "varnorv/rest_call_data.h"
#include "varnorv/secret.h"
#include "varnorv/zav_error.h"

namespace varnorv {

// Renews signIn with its refresh token (refreshToken with flag; data receives that call's block).
// On success the whole sign-in block is replaced, the sign-in is marked refreshed and offered to
// the cache provider, which clears the mark by answering exactly 0. On failure the sign-in is
// unchanged. Returns the client result of refreshToken (0 on success).
int32_t RefreshAndPersist(ZAVAuthenticationInfo* signIn, uint8_t flag, RestCallData* data);

enum class RefreshCaller : uint8_t {
    kPermissionCheck,
    kServerInfoFetch,
    kUnlock,
    kRegistration,
    kCallerCount,  // not a caller: how many there are, so the trigger table is checked whole
};

// Which client results of the failed call may start the refresh.
enum class RefreshOn : uint8_t {
    kErrorAnswer,  // only an error answer of the service (-101)
    kAnyFailure,
};

// The mapped results that start the refresh; none listed means any.
struct RefreshCodes {
    ZAVerror list[3];
    size_t count;
};

template <class... Codes>
constexpr RefreshCodes MappedTo(Codes... codes) {
    return RefreshCodes{{codes...}, sizeof...(codes)};
}

// What follows a successful refresh.
enum class AfterRefresh : uint8_t {
    kNoRetry,
    kRetryOnce,  // the failed call is repeated once
};

struct RefreshTrigger {
    RefreshCaller caller;
    RefreshOn startsOn;
    RefreshCodes codes;
    AfterRefresh after;
};

// Whether the failed call's client result (with its block's mapping) starts the refresh.
bool StartsRefresh(RefreshCaller caller, int32_t clientResult, ZAVerror mapped);
bool RetriesAfterRefresh(RefreshCaller caller);

// Runs call (int32_t(RestCallData*), with a zeroed block each time) once; when its failure starts
// the refresh for caller, refreshes signIn once with the library's client flag and, where caller
// retries and the refresh succeeded, runs call a second time. The call must read the access token
// from signIn when it runs, since the refresh replaces it, and zero its own answer blocks on each
// run. Returns the client result of the last call; data holds that call's block. The refresh's own
// block is never reported.
template <typename ServiceCall>
int32_t CallWithRefresh(RefreshCaller caller, ZAVAuthenticationInfo* signIn, RestCallData* data,
                        ServiceCall&& call) {
    memset(data, 0, sizeof(*data));
    const int32_t first = call(data);
    if (first == 0 || !StartsRefresh(caller, first, ResultMapping(first, data))) {
        return first;
    }
    // The refresh answer may carry the new tokens in its text.
    Secret<RestCallData> wipedRefreshData;
    RestCallData& refreshData = wipedRefreshData.value();
    const int32_t refreshed = RefreshAndPersist(signIn, LibraryState::ClientFlag(), &refreshData);
    if (refreshed != 0 || !RetriesAfterRefresh(caller)) {
        return first;
    }
    memset(data, 0, sizeof(*data));
    return call(data);
}

}  // namespace varnorv
