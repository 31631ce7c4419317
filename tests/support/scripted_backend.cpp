#include "scripted_backend.h"

#include <string.h>

#include <algorithm>
#include <utility>

namespace varnorv_test {

namespace {

std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// Copies text into a fixed field, cut so that the NUL always fits.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
    size_t length = std::min(text.size(), N - 1);
    memcpy(field, text.data(), length);
    field[length] = '\0';
}

RecordedCall BaseCall(ServiceCall kind, const char* function, const char* host,
                      const char* customerId, const char* domainId, const char* accessToken) {
    RecordedCall call;
    call.call = kind;
    call.function = function;
    call.host = Text(host);
    call.customerId = Text(customerId);
    call.domainId = Text(domainId);
    call.accessToken = Text(accessToken);
    return call;
}

void RecordRequest(const DocumentRequest& request, RecordedCall* call) {
    call->request = std::make_shared<DocumentRequest>(request);
    call->request->requestList = nullptr;
    for (uint32_t i = 0; i < request.requestListCount && request.requestList != nullptr; ++i) {
        call->registrationList.push_back(Text(request.requestList[i]));
    }
}

char* AllocateOptional(bool present, const std::string& text) {
    if (!present) {
        return nullptr;
    }
    return varnorv::rest::AllocateText(text.data(), text.size());
}

}  // namespace

Answer Answer::Success(Filler fill) {
    Answer answer;
    answer.kind = Kind::kSuccess;
    answer.fill = std::move(fill);
    return answer;
}

Answer Answer::Transport(uint32_t httpStatus) {
    Answer answer;
    answer.kind = Kind::kTransportFailure;
    answer.httpStatus = httpStatus;
    return answer;
}

Answer Answer::Error(uint32_t httpStatus, int32_t serviceError, const std::string& text) {
    Answer answer;
    answer.kind = Kind::kErrorAnswer;
    answer.httpStatus = httpStatus;
    answer.serviceError = serviceError;
    answer.text = text;
    return answer;
}

Answer Answer::ClientFailure(int32_t result) {
    Answer answer;
    answer.kind = Kind::kClientFailure;
    answer.clientResult = result;
    return answer;
}

Answer Answer::Forward() {
    Answer answer;
    answer.kind = Kind::kForward;
    return answer;
}

ScriptedBackend::ScriptedBackend(varnorv::rest::Backend* fallback) : fallback_(fallback) {}

ScriptedBackend::~ScriptedBackend() = default;

void ScriptedBackend::Push(ServiceCall call, Answer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_[call].push_back(std::move(answer));
}

void ScriptedBackend::SetDefault(ServiceCall call, Answer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    defaults_[call] = std::move(answer);
}

void ScriptedBackend::EditAnswers(const std::function<void(StoredAnswers&)>& edit) {
    std::lock_guard<std::mutex> lock(mutex_);
    edit(stored_);
}

StoredAnswers ScriptedBackend::answers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stored_;
}

std::vector<RecordedCall> ScriptedBackend::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<RecordedCall> ScriptedBackend::Calls(ServiceCall call) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<RecordedCall> matching;
    for (const RecordedCall& recorded : calls_) {
        if (recorded.call == call) {
            matching.push_back(recorded);
        }
    }
    return matching;
}

size_t ScriptedBackend::Count(ServiceCall call) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count_if(
        calls_.begin(), calls_.end(), [call](const RecordedCall& r) { return r.call == call; }));
}

void ScriptedBackend::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
    queued_.clear();
}

Answer ScriptedBackend::Take(const RecordedCall& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
    auto queue = queued_.find(call.call);
    if (queue != queued_.end() && !queue->second.empty()) {
        Answer answer = std::move(queue->second.front());
        queue->second.pop_front();
        return answer;
    }
    auto fallbackAnswer = defaults_.find(call.call);
    if (fallbackAnswer != defaults_.end()) {
        return fallbackAnswer->second;
    }
    return fallback_ != nullptr ? Answer::Forward() : Answer::Success();
}

int32_t ScriptedBackend::Run(RecordedCall call, const AnswerBlocks& out,
                             const std::function<int32_t(varnorv::rest::Backend&)>& forward) {
    Answer answer = Take(call);
    switch (answer.kind) {
        case Answer::Kind::kSuccess:
            if (answer.fill) {
                return answer.fill(call, out);
            }
            return AnswerStored(call, out);
        case Answer::Kind::kTransportFailure:
            out.data->httpStatus = answer.httpStatus;
            return VARNORV_REST_TRANSPORT_FAILURE;
        case Answer::Kind::kErrorAnswer:
            out.data->httpStatus = answer.httpStatus;
            out.data->serviceError = answer.serviceError;
            CopyField(out.data->responseText, answer.text);
            return VARNORV_REST_ERROR_ANSWER;
        case Answer::Kind::kClientFailure:
            return answer.clientResult;
        case Answer::Kind::kForward:
            break;
    }
    if (fallback_ == nullptr) {
        return VARNORV_REST_ERR_NO_BACKEND;
    }
    return forward(*fallback_);
}

int32_t ScriptedBackend::AnswerStored(const RecordedCall& call, const AnswerBlocks& out) {
    StoredAnswers stored = answers();
    switch (call.call) {
        case ServiceCall::kStatus:
            out.data->httpStatus = stored.statusHttp;
            CopyField(out.data->responseText, stored.statusText);
            return VARNORV_REST_OK;
        case ServiceCall::kAuthenticate:
        case ServiceCall::kRefreshToken:
            *out.authContext = stored.signIn;
            return VARNORV_REST_OK;
        case ServiceCall::kUserCapabilities: {
            out.capabilities->capabilities = stored.capabilities;
            if (stored.permissions.empty()) {
                return VARNORV_REST_OK;
            }
            DocumentPermission* elements =
                varnorv::rest::AllocatePermissions(out.capabilities, stored.permissions.size());
            if (elements == nullptr) {
                return VARNORV_REST_ERR_OUT_OF_MEMORY;
            }
            for (size_t i = 0; i < stored.permissions.size(); ++i) {
                elements[i].permission = stored.permissions[i];
            }
            return VARNORV_REST_OK;
        }
        case ServiceCall::kClientSettings: {
            ClientSettings* settings = out.settings;
            settings->htmlTemplate =
                AllocateOptional(!stored.htmlTemplate.empty(), stored.htmlTemplate);
            CopyField(settings->publicKey, stored.publicKey);
            CopyField(settings->keyId, stored.keyId);
            CopyField(settings->serverUrl, stored.serverUrl);
            settings->version = stored.version;
            settings->extraText = AllocateOptional(stored.hasExtraText, stored.extraText);
            CopyField(settings->extraText2, stored.extraText2);
            settings->entryList =
                AllocateOptional(stored.hasEntryList && call.query.withEntryList, stored.entryList);
            return VARNORV_REST_OK;
        }
        case ServiceCall::kClientVersion:
            for (size_t i = 0; i < stored.versionTexts.size(); ++i) {
                CopyField(out.versionTexts[i], stored.versionTexts[i]);
            }
            return VARNORV_REST_OK;
        case ServiceCall::kRegisterDocument:
            out.data->httpStatus = 200;
            return VARNORV_REST_OK;
        case ServiceCall::kUnlockDocument:
            *out.unlockResponse = stored.unlock;
            return VARNORV_REST_OK;
    }
    return VARNORV_REST_ERR_BACKEND;
}

int32_t ScriptedBackend::GetStatus(const char* host, RestCallData* data) {
    RecordedCall call =
        BaseCall(ServiceCall::kStatus, "getORVCloudRestAPIStatus", host, nullptr, nullptr, nullptr);
    AnswerBlocks out;
    out.data = data;
    return Run(std::move(call), out,
               [&](varnorv::rest::Backend& next) { return next.GetStatus(host, data); });
}

int32_t ScriptedBackend::RunSignIn(ServiceCall kind, const char* function, SignInMethod method,
                                   const char* host, const char* customerId, const char* domainId,
                                   uint8_t clientFlag, AuthContext* context, RestCallData* data) {
    RecordedCall call = BaseCall(kind, function, host, customerId, domainId, nullptr);
    call.clientFlag = clientFlag;
    call.authContext = std::make_shared<AuthContext>(*context);
    AnswerBlocks out;
    out.authContext = context;
    out.data = data;
    return Run(std::move(call), out, [&](varnorv::rest::Backend& next) {
        return (next.*method)(host, customerId, domainId, clientFlag, context, data);
    });
}

int32_t ScriptedBackend::Authenticate(const char* host, const char* customerId,
                                      const char* domainId, uint8_t clientFlag,
                                      AuthContext* context, RestCallData* data) {
    return RunSignIn(ServiceCall::kAuthenticate, "authenticate",
                     &varnorv::rest::Backend::Authenticate, host, customerId, domainId, clientFlag,
                     context, data);
}

int32_t ScriptedBackend::RefreshToken(const char* host, const char* customerId,
                                      const char* domainId, uint8_t clientFlag,
                                      AuthContext* context, RestCallData* data) {
    return RunSignIn(ServiceCall::kRefreshToken, "refreshToken",
                     &varnorv::rest::Backend::RefreshToken, host, customerId, domainId, clientFlag,
                     context, data);
}

int32_t ScriptedBackend::GetUserCapabilities(const char* host, const char* customerId,
                                             const char* domainId, const char* accessToken,
                                             uint8_t clientFlag, const char* const* uuids,
                                             int32_t count, UserCapabilities* capabilities,
                                             RestCallData* data) {
    RecordedCall call = BaseCall(ServiceCall::kUserCapabilities, "getUserCapabilities", host,
                                 customerId, domainId, accessToken);
    call.clientFlag = clientFlag;
    for (int32_t i = 0; i < count; ++i) {
        call.uuids.push_back(Text(uuids[i]));
    }
    AnswerBlocks out;
    out.capabilities = capabilities;
    out.data = data;
    return Run(std::move(call), out, [&](varnorv::rest::Backend& next) {
        return next.GetUserCapabilities(host, customerId, domainId, accessToken, clientFlag, uuids,
                                        count, capabilities, data);
    });
}

int32_t ScriptedBackend::GetClientSettings(const char* host, const char* customerId,
                                           const char* domainId, const char* accessToken,
                                           const varnorv::rest::SettingsQuery& query,
                                           ClientSettings* settings, RestCallData* data) {
    RecordedCall call =
        BaseCall(ServiceCall::kClientSettings,
                 query.withEntryList ? "getClientSettingsWithVersion" : "getClientSettings", host,
                 customerId, domainId, accessToken);
    call.query = query;
    AnswerBlocks out;
    out.settings = settings;
    out.data = data;
    return Run(std::move(call), out, [&](varnorv::rest::Backend& next) {
        return next.GetClientSettings(host, customerId, domainId, accessToken, query, settings,
                                      data);
    });
}

int32_t ScriptedBackend::GetClientVersion(const char* host,
                                          char (*texts)[VARNORV_REST_VERSION_TEXT_SIZE],
                                          RestCallData* data) {
    RecordedCall call =
        BaseCall(ServiceCall::kClientVersion, "getClientVersion", host, nullptr, nullptr, nullptr);
    AnswerBlocks out;
    out.versionTexts = texts;
    out.data = data;
    return Run(std::move(call), out, [&](varnorv::rest::Backend& next) {
        return next.GetClientVersion(host, texts, data);
    });
}

int32_t ScriptedBackend::RegisterDocument(const char* host, const char* customerId,
                                          const char* domainId, const char* accessToken,
                                          const DocumentRequest& request, RestCallData* data) {
    RecordedCall call = BaseCall(ServiceCall::kRegisterDocument, "registerDocument", host,
                                 customerId, domainId, accessToken);
    RecordRequest(request, &call);
    AnswerBlocks out;
    out.data = data;
    return Run(std::move(call), out, [&](varnorv::rest::Backend& next) {
        return next.RegisterDocument(host, customerId, domainId, accessToken, request, data);
    });
}

int32_t ScriptedBackend::UnlockDocument(const char* host, const char* customerId,
                                        const char* domainId, const char* accessToken,
                                        const DocumentRequest& request, UnlockResponse* response,
                                        RestCallData* data) {
    RecordedCall call = BaseCall(ServiceCall::kUnlockDocument, "unlockDocument", host, customerId,
                                 domainId, accessToken);
    RecordRequest(request, &call);
    AnswerBlocks out;
    out.unlockResponse = response;
    out.data = data;
    return Run(std::move(call), out, [&](varnorv::rest::Backend& next) {
        return next.UnlockDocument(host, customerId, domainId, accessToken, request, response,
                                   data);
    });
}

}  // namespace varnorv_test
