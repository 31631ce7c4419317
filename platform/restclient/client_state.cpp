#include "client_state.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include "fixed_field.h"

namespace varnorv::rest {

namespace {

struct ClientState {
    std::mutex mutex;
    bool initialised = false;
    bool offline = false;
    uint8_t clientFlag = 0;
    void* cacheProvider = nullptr;
    bool hasConfiguration = false;
    RestClientConfiguration configuration = {};
    bool hasProxySettings = false;
    RestProxySettings proxySettings = {};
    Backend* backend = nullptr;
    // Calls in flight per backend, and the signal that one ended.
    std::map<Backend*, size_t> leases;
    std::condition_variable leaseEnded;
};

ClientState& State() {
    static ClientState state;
    return state;
}

std::atomic<int32_t> debugLevel{0};

constexpr int32_t kHighestDebugLevel = 2;

bool AllZero(const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

bool ValidConfiguration(const RestClientConfiguration& configuration) {
    return configuration.size == sizeof(RestClientConfiguration) &&
           AllZero(configuration.reserved, sizeof(configuration.reserved));
}

// The system's proxy is the one its environment names, as for other command-line clients.
bool SystemNamesAProxy() {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"}) {
        const char* value = secure_getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return true;
        }
    }
    return false;
}

bool ValidProxySettings(const RestProxySettings& proxy) {
    if (proxy.size != sizeof(RestProxySettings)) {
        return false;
    }
    if (!Terminated(proxy.proxyUrl) || !Terminated(proxy.bypassList)) {
        return false;
    }
    switch (proxy.mode) {
        case VARNORV_PROXY_DIRECT:
        case VARNORV_PROXY_SYSTEM:
            return true;
        case VARNORV_PROXY_MANUAL:
            return proxy.proxyUrl[0] != '\0';
        default:
            return false;
    }
}

// Reads a caller's block without trusting its alignment.
template <typename Block>
Block ReadBlock(const void* source) {
    Block block;
    memcpy(&block, source, sizeof(Block));
    return block;
}

void Stop(ClientState& state) {
    state.initialised = false;
    state.offline = false;
    state.clientFlag = 0;
    state.cacheProvider = nullptr;
    state.hasConfiguration = false;
    state.configuration = RestClientConfiguration{};
    state.hasProxySettings = false;
    state.proxySettings = RestProxySettings{};
}

}  // namespace

BackendLease::BackendLease() {
    ClientState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.initialised) {
        status_ = VARNORV_REST_ERR_NOT_INITIALISED;
        return;
    }
    if (state.offline) {
        status_ = VARNORV_REST_ERR_OFFLINE;
        return;
    }
    Backend* installed = state.backend != nullptr ? state.backend : DefaultBackend();
    if (installed == nullptr) {
        status_ = VARNORV_REST_ERR_NO_BACKEND;
        return;
    }
    ++state.leases[installed];
    backend_ = installed;
    status_ = VARNORV_REST_OK;
}

BackendLease::~BackendLease() {
    if (backend_ == nullptr) {
        return;
    }
    ClientState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto held = state.leases.find(backend_);
    if (held != state.leases.end() && --held->second == 0) {
        state.leases.erase(held);
        state.leaseEnded.notify_all();
    }
}

int32_t CurrentDebugLevel() { return debugLevel.load(); }

void SetBackend(Backend* backend) {
    ClientState& state = State();
    std::unique_lock<std::mutex> lock(state.mutex);
    Backend* replaced = state.backend != nullptr ? state.backend : DefaultBackend();
    state.backend = backend;
    Backend* installed = backend != nullptr ? backend : DefaultBackend();
    if (replaced == installed) {
        return;
    }
    // The installer may destroy the replaced backend once this returns.
    state.leaseEnded.wait(lock, [&] { return state.leases.count(replaced) == 0; });
}

Backend* GetBackend() {
    ClientState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.backend != nullptr ? state.backend : DefaultBackend();
}

ClientStatus GetClientStatus() {
    ClientState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    ClientStatus status;
    status.initialised = state.initialised;
    status.offline = state.offline;
    status.clientFlag = state.clientFlag;
    status.debugLevel = debugLevel.load();
    status.hasConfiguration = state.hasConfiguration;
    status.configuration = state.configuration;
    status.hasProxySettings = state.hasProxySettings;
    status.proxySettings = state.proxySettings;
    return status;
}

}  // namespace varnorv::rest

extern "C" {

int32_t initZAVRestClient(void* cacheProvider, uint8_t clientFlag, uint8_t offlineMode,
                          const void* configuration) {
    using namespace varnorv::rest;
    RestClientConfiguration copy = {};
    const bool refused =
        configuration != nullptr &&
        !ValidConfiguration(copy = ReadBlock<RestClientConfiguration>(configuration));
    ClientState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // A refused start leaves nothing running, so that the caller and the client never disagree
    // about which configuration and flags are in force.
    Stop(state);
    if (refused) {
        return VARNORV_REST_START_FAILED + VARNORV_REST_ERR_INVALID_ARGUMENT;
    }
    state.initialised = true;
    state.offline = offlineMode != 0;
    state.clientFlag = clientFlag;
    state.cacheProvider = cacheProvider;
    state.hasConfiguration = configuration != nullptr;
    state.configuration = copy;
    return VARNORV_REST_OK;
}

int32_t setConfiguration(const void* configuration, int32_t reserved1, int32_t reserved2,
                         int32_t reserved3, int32_t mode) {
    using namespace varnorv::rest;
    if (reserved1 != 0 || reserved2 != 0 || reserved3 != 0) {
        return VARNORV_REST_ERR_INVALID_ARGUMENT;
    }
    RestClientConfiguration copy = {};
    if (mode == VARNORV_CONFIGURATION_APPLY) {
        if (configuration == nullptr) {
            return VARNORV_REST_ERR_INVALID_ARGUMENT;
        }
        copy = ReadBlock<RestClientConfiguration>(configuration);
        if (!ValidConfiguration(copy)) {
            return VARNORV_REST_ERR_INVALID_ARGUMENT;
        }
    } else if (mode != VARNORV_CONFIGURATION_DEFAULTS) {
        return VARNORV_REST_ERR_INVALID_ARGUMENT;
    }
    ClientState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.initialised) {
        return VARNORV_REST_ERR_NOT_INITIALISED;
    }
    state.hasConfiguration = mode == VARNORV_CONFIGURATION_APPLY;
    state.configuration = copy;
    return VARNORV_REST_OK;
}

int32_t setProxySettings(const void* proxySettings) {
    using namespace varnorv::rest;
    RestProxySettings copy = {};
    if (proxySettings != nullptr) {
        copy = ReadBlock<RestProxySettings>(proxySettings);
        if (!ValidProxySettings(copy)) {
            return VARNORV_REST_ERR_INVALID_ARGUMENT;
        }
    }
    ClientState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.initialised) {
        return VARNORV_REST_ERR_NOT_INITIALISED;
    }
    state.hasProxySettings = proxySettings != nullptr;
    state.proxySettings = copy;
    if (proxySettings != nullptr && copy.mode == VARNORV_PROXY_SYSTEM && !SystemNamesAProxy()) {
        return VARNORV_REST_WARN_NO_SYSTEM_PROXY;
    }
    return VARNORV_REST_OK;
}

int32_t setDebugLevel(int32_t level) {
    using namespace varnorv::rest;
    if (level < 0) {
        return VARNORV_REST_ERR_INVALID_ARGUMENT;
    }
    debugLevel.store(level > kHighestDebugLevel ? kHighestDebugLevel : level);
    return VARNORV_REST_OK;
}

void deinitZAVRestClient(void) {
    varnorv::rest::ClientState& state = varnorv::rest::State();
    std::lock_guard<std::mutex> lock(state.mutex);
    varnorv::rest::Stop(state);
}

void terminateCCApiServer(void) { deinitZAVRestClient(); }

}  // extern "C"
