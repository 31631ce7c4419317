// A scripted service backend for tests: makes any service call answer success, a transport
// failure, an error answer or a client failure, and records every call it receives.
//
// Use:
//   varnorv_test::ScriptedBackend backend;            // or ScriptedBackend(&keyService)
//   varnorv_test::ScopedBackend installed(&backend);  // every client call now reaches it
//   backend.Push(ServiceCall::kUnlockDocument, Answer::Error(401, 1014, "Token expired"));
//   ... call the product ...
//   ASSERT_EQ(backend.Count(ServiceCall::kUnlockDocument), 2u);
//   backend.Calls(ServiceCall::kUnlockDocument)[0].request->serverHeaderText ...
//
// Each call takes the first answer queued for its kind (Push); with none queued, the kind's
// default answer (SetDefault). The defaults start as Forward when the backend was given a
// fallback (the real key service, say) and as Success otherwise. Success without a filler
// answers the stored blocks in answers(); a filler writes the answer blocks itself and returns
// the call's result. All members are thread-safe.
#pragma once

#include <stdint.h>

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "varnorv/restclient.h"
#include "varnorv/restclient_backend.h"

namespace varnorv_test {

enum class ServiceCall {
    kStatus,
    kAuthenticate,
    kRefreshToken,
    kUserCapabilities,
    kClientSettings,
    kClientVersion,
    kRegisterDocument,
    kUnlockDocument,
};

// What the backend received, copied at the moment of the call.
struct RecordedCall {
    ServiceCall call = ServiceCall::kStatus;
    // The client function that made the call, e.g. "getClientSettingsWithVersion".
    std::string function;
    std::string host;
    std::string customerId;
    std::string domainId;
    std::string accessToken;
    uint8_t clientFlag = 0;
    // getUserCapabilities: the document UUID texts in request order.
    std::vector<std::string> uuids;
    // Settings calls: what was asked for.
    varnorv::rest::SettingsQuery query;
    // Sign-in calls: the block as the client passed it (credential included).
    std::shared_ptr<AuthContext> authContext;
    // Register and unlock: a copy of the request; its requestList pointer is null in the copy,
    // the texts it pointed to are in registrationList.
    std::shared_ptr<DocumentRequest> request;
    std::vector<std::string> registrationList;
};

// The blocks a success answer writes; only those of the call at hand are set.
struct AnswerBlocks {
    AuthContext* authContext = nullptr;
    UserCapabilities* capabilities = nullptr;
    ClientSettings* settings = nullptr;
    char (*versionTexts)[VARNORV_REST_VERSION_TEXT_SIZE] = nullptr;
    UnlockResponse* unlockResponse = nullptr;
    RestCallData* data = nullptr;
};

// Writes a success answer and returns the call's result (normally 0).
using Filler = std::function<int32_t(const RecordedCall& call, const AnswerBlocks& out)>;

struct Answer {
    enum class Kind { kSuccess, kTransportFailure, kErrorAnswer, kClientFailure, kForward };

    Kind kind = Kind::kSuccess;
    uint32_t httpStatus = 0;
    int32_t serviceError = 0;
    std::string text;
    int32_t clientResult = 0;
    Filler fill;

    // Success with the stored blocks, or with what fill writes.
    static Answer Success(Filler fill = Filler());
    // -100; the HTTP status (0 = none) is left in RestCallData.
    static Answer Transport(uint32_t httpStatus = 0);
    // -101 with RestCallData holding the status, the service error and the text.
    static Answer Error(uint32_t httpStatus, int32_t serviceError, const std::string& text);
    // Any other result, e.g. a client failure.
    static Answer ClientFailure(int32_t result);
    // Passes the call to the fallback backend (VARNORV_REST_ERR_NO_BACKEND without one).
    static Answer Forward();
};

// The blocks that success answers without a filler deliver.
struct StoredAnswers {
    uint32_t statusHttp = 200;
    std::string statusText = "OK";
    // Copied whole into the caller's block by authenticate and refreshToken.
    AuthContext signIn = {};
    uint32_t capabilities = 0;
    // One element per entry, whatever the request asked for.
    std::vector<uint32_t> permissions;
    // Settings: texts as they go on the wire (htmlTemplate and extraText are Base64 texts);
    // an empty htmlTemplate is answered as a null pointer.
    std::string htmlTemplate;
    std::string publicKey;
    std::string keyId;
    std::string serverUrl;
    uint32_t version = 2;
    bool hasExtraText = false;
    std::string extraText;
    std::string extraText2;
    bool hasEntryList = false;
    std::string entryList;
    std::array<std::string, VARNORV_REST_VERSION_TEXT_COUNT> versionTexts;
    UnlockResponse unlock = {};
};

class ScriptedBackend : public varnorv::rest::Backend {
  public:
    explicit ScriptedBackend(varnorv::rest::Backend* fallback = nullptr);
    ~ScriptedBackend() override;

    void Push(ServiceCall call, Answer answer);
    void SetDefault(ServiceCall call, Answer answer);
    // Runs edit on the stored answers under the backend's lock.
    void EditAnswers(const std::function<void(StoredAnswers&)>& edit);
    StoredAnswers answers() const;

    std::vector<RecordedCall> Calls() const;
    std::vector<RecordedCall> Calls(ServiceCall call) const;
    size_t Count(ServiceCall call) const;
    // Forgets the recorded calls and the queued answers; defaults and stored blocks stay.
    void Clear();

    int32_t GetStatus(const char* host, RestCallData* data) override;
    int32_t Authenticate(const char* host, const char* customerId, const char* domainId,
                         uint8_t clientFlag, AuthContext* context, RestCallData* data) override;
    int32_t RefreshToken(const char* host, const char* customerId, const char* domainId,
                         uint8_t clientFlag, AuthContext* context, RestCallData* data) override;
    int32_t GetUserCapabilities(const char* host, const char* customerId, const char* domainId,
                                const char* accessToken, uint8_t clientFlag,
                                const char* const* uuids, int32_t count,
                                UserCapabilities* capabilities, RestCallData* data) override;
    int32_t GetClientSettings(const char* host, const char* customerId, const char* domainId,
                              const char* accessToken, const varnorv::rest::SettingsQuery& query,
                              ClientSettings* settings, RestCallData* data) override;
    int32_t GetClientVersion(const char* host, char (*texts)[VARNORV_REST_VERSION_TEXT_SIZE],
                             RestCallData* data) override;
    int32_t RegisterDocument(const char* host, const char* customerId, const char* domainId,
                             const char* accessToken, const DocumentRequest& request,
                             RestCallData* data) override;
    int32_t UnlockDocument(const char* host, const char* customerId, const char* domainId,
                           const char* accessToken, const DocumentRequest& request,
                           UnlockResponse* response, RestCallData* data) override;

  private:
    Answer Take(const RecordedCall& call);
    int32_t Run(RecordedCall call, const AnswerBlocks& out,
                const std::function<int32_t(varnorv::rest::Backend&)>& forward);
    int32_t AnswerStored(const RecordedCall& call, const AnswerBlocks& out);
    using SignInMethod = int32_t (varnorv::rest::Backend::*)(
        const char* host, const char* customerId, const char* domainId, uint8_t clientFlag,
        AuthContext* context, RestCallData* data);
    // Authenticate and RefreshToken; method is the same call on the fallback.
    int32_t RunSignIn(ServiceCall kind, const char* function, SignInMethod method, const char* host,
                      const char* customerId, const char* domainId, uint8_t clientFlag,
                      AuthContext* context, RestCallData* data);

    varnorv::rest::Backend* fallback_;
    mutable std::mutex mutex_;
    std::map<ServiceCall, std::deque<Answer>> queued_;
    std::map<ServiceCall, Answer> defaults_;
    StoredAnswers stored_;
    std::vector<RecordedCall> calls_;
};

// Installs a backend for its lifetime and puts the previous one back.
class ScopedBackend {
  public:
    explicit ScopedBackend(varnorv::rest::Backend* backend)
        : previous_(varnorv::rest::GetBackend()) {
        varnorv::rest::SetBackend(backend);
    }
    ~ScopedBackend() { varnorv::rest::SetBackend(previous_); }
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;

  private:
    varnorv::rest::Backend* previous_;
};

}  // namespace varnorv_test
