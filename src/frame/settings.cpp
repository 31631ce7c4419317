// The settings functions only forward to the service client; the library keeps none of them.
#include "frame/result_mapping.h"
#include "varnorv/restclient.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

ZAVerror ZAVGlobalCleanup(void) {
    terminateCCApiServer();
    return ZAV_OK;
}

ZAVerror ZAVSetProxySettings(const void* proxySettings) {
    return MapResultWithoutBlock(setProxySettings(proxySettings));
}

int32_t ZAVSetDebugLevel(int32_t level) { return setDebugLevel(level); }

ZAVerror ZAVCloudRestAPIStatus(ZAVServerInfo* server, RestCallData* data) {
    if (server == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    // The caller's own block, not a zeroed one: the host sees the answer as the client left it.
    const int32_t result = getORVCloudRestAPIStatus(server->GetKmsUrl(), data);
    if (result == 0) {
        return ZAV_OK;
    }
    return ResultMapping(result, data);
}
