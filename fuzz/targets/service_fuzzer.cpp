// Service answers: a backend in front of the in-process key service (provisioned with the test
// tenant and user) whose every answer the input chooses: the real one, a transport failure, an
// error answer with fuzzed result block, or the real one with fuzzed fields. Behind it run
// sign-in, server-info retrieval, unlock, registration, edit access and conversion. Oracles: no
// object is delivered with a failure; an unlock that succeeds gives a key that decrypts the
// document to its plaintext or not at all; a delivered server info or converted header of the
// tenant's key protects documents that read back.
#include <fuzzer/FuzzedDataProvider.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fuzz_support.h"
#include "support/test_tenant_key.h"
#include "varnorv/restclient_backend.h"
#include "varnorv/restclient_keyservice.h"

using namespace varnorv_fuzz;
namespace rest = varnorv::rest;

namespace {

// The literal's terminating NUL counts in sizeof, so each use passes sizeof(kPlain) - 1 as the
// document's length.
constexpr uint8_t kPlain[] = "a document behind the key service\n";

// Overwrites a fixed char array with fuzzed text. N is deduced from the array, and at most N - 1
// bytes are drawn, so a field of 8 takes up to 7 and the memset leaves at least one NUL behind
// them. The text may itself contain NULs, and then reads as a shorter string. A pointer does not
// compile here, only a true array.
template <size_t N>
void FillText(FuzzedDataProvider& fuzz, char (&field)[N]) {
    const std::string text = fuzz.ConsumeRandomLengthString(N - 1);
    memset(field, 0, N);
    memcpy(field, text.data(), text.size());
}

// A fuzzed replacement for a text the client releases; the old one is released by the caller.
char* FuzzedText(FuzzedDataProvider& fuzz) {
    const std::string text = fuzz.ConsumeRandomLengthString(8192);
    return rest::AllocateText(text.data(), text.size());
}

// Pick casts a number from 0 to 3 to this type, so the enumerators must stay contiguous from zero,
// and a new one needs a wider range there.
enum class Answer { kReal, kTransport, kError, kMutated };

// A backend that draws an answer kind for each call and then forwards, refuses or alters. In the
// calls that fetch data, the kind is drawn before the real service is asked, so a refused call
// never reaches that service and changes nothing in it. The alterations are made on what the real
// service has already filled in.
class FuzzedService : public rest::Backend {
  public:
    FuzzedService(rest::KeyService* real, const AuthContext& signedIn)
        : real_(real), signedIn_(signedIn) {}

    // Lends the current input's provider to the backend. The pointer is not owned and the provider
    // lives on the test's stack, so null must be set before the test returns. While it is null,
    // each answer is the real one.
    void Begin(FuzzedDataProvider* fuzz) { fuzz_ = fuzz; }

    // There are no result fields to alter here, so a drawn kMutated ends in the real call just as
    // kReal does.
    int32_t GetStatus(const char* host, RestCallData* data) override {
        int32_t result = VARNORV_REST_OK;
        if (Choose(data, &result)) {
            return result;
        }
        return real_->GetStatus(host, data);
    }
    int32_t Authenticate(const char*, const char*, const char*, uint8_t, AuthContext* context,
                         RestCallData* data) override {
        // The real sign-in checks a slow credential digest; its answer is kept from the start.
        return SignIn(context, data);
    }
    // A refresh the real service made would retire the kept refresh token: the kept sign-in
    // answers it too.
    int32_t RefreshToken(const char*, const char*, const char*, uint8_t, AuthContext* context,
                         RestCallData* data) override {
        return SignIn(context, data);
    }
    int32_t GetUserCapabilities(const char* host, const char* customerId, const char* domainId,
                                const char* accessToken, uint8_t clientFlag,
                                const char* const* uuids, int32_t count,
                                UserCapabilities* capabilities, RestCallData* data) override {
        const Answer answer = Pick();
        if (answer == Answer::kTransport || answer == Answer::kError) {
            return Refuse(answer, data);
        }
        const int32_t result = real_->GetUserCapabilities(
            host, customerId, domainId, accessToken, clientFlag, uuids, count, capabilities, data);
        // A failure of the real service passes through unaltered, because only a successful answer
        // has its fields replaced.
        if (answer == Answer::kMutated && result == VARNORV_REST_OK) {
            capabilities->capabilities = fuzz_->ConsumeIntegral<uint32_t>();
            // The real list is released before the new one is allocated in the same structure.
            // With n = 0 the loop does not run, and a null result from the allocation stops it
            // too, so nothing is written without a list.
            rest::ReleasePermissions(capabilities);
            const size_t n = fuzz_->ConsumeIntegralInRange<size_t>(0, 4);
            DocumentPermission* first = rest::AllocatePermissions(capabilities, n);
            for (size_t i = 0; first != nullptr && i < n; ++i) {
                first[i].permission = fuzz_->ConsumeIntegral<uint32_t>();
            }
        }
        return result;
    }
    int32_t GetClientSettings(const char* host, const char* customerId, const char* domainId,
                              const char* accessToken, const rest::SettingsQuery& query,
                              ClientSettings* settings, RestCallData* data) override {
        const Answer answer = Pick();
        if (answer == Answer::kTransport || answer == Answer::kError) {
            return Refuse(answer, data);
        }
        const int32_t result = real_->GetClientSettings(host, customerId, domainId, accessToken,
                                                        query, settings, data);
        if (answer == Answer::kMutated && result == VARNORV_REST_OK) {
            // Only one group of fields changes per answer, so the others keep their real values
            // and the client can get past its checks on them to the altered one.
            switch (fuzz_->ConsumeIntegralInRange<int>(0, 4)) {
                case 0:
                    // After the release all three pointers are assigned again, each to a new text
                    // or, for the last two, possibly to null, so the client is not handed a
                    // released text.
                    rest::ReleaseSettingsTexts(settings);
                    settings->htmlTemplate = FuzzedText(*fuzz_);
                    settings->extraText = fuzz_->ConsumeBool() ? FuzzedText(*fuzz_) : nullptr;
                    settings->entryList = fuzz_->ConsumeBool() ? FuzzedText(*fuzz_) : nullptr;
                    break;
                case 1:
                    // When the public key differs from the tenant's, OfOurKey turns false in the
                    // test and the protect step is skipped, since the test tenant's private key
                    // could not open such a document.
                    FillText(*fuzz_, settings->publicKey);
                    FillText(*fuzz_, settings->keyId);
                    break;
                case 2:
                    FillText(*fuzz_, settings->serverUrl);
                    break;
                case 3:
                    FillText(*fuzz_, settings->extraText2);
                    break;
                default:
                    settings->version = fuzz_->ConsumeIntegral<uint32_t>();
                    break;
            }
        }
        return result;
    }
    int32_t GetClientVersion(const char* host, char (*texts)[VARNORV_REST_VERSION_TEXT_SIZE],
                             RestCallData* data) override {
        const Answer answer = Pick();
        if (answer == Answer::kTransport || answer == Answer::kError) {
            return Refuse(answer, data);
        }
        const int32_t result = real_->GetClientVersion(host, texts, data);
        // Unlike the other calls, this one does not look at the real result: the texts are
        // replaced even after a failure, and the result itself is returned unchanged.
        if (answer == Answer::kMutated) {
            for (int i = 0; i < VARNORV_REST_VERSION_TEXT_COUNT; ++i) {
                FillText(*fuzz_, texts[i]);
            }
        }
        return result;
    }
    int32_t RegisterDocument(const char* host, const char* customerId, const char* domainId,
                             const char* accessToken, const DocumentRequest& request,
                             RestCallData* data) override {
        const Answer answer = Pick();
        if (answer == Answer::kTransport || answer == Answer::kError) {
            return Refuse(answer, data);
        }
        // The real service is not asked in this case. The client gets an arbitrary code, which can
        // also be the success code although nothing was registered.
        if (answer == Answer::kMutated) {
            return fuzz_->ConsumeIntegral<int32_t>();
        }
        return real_->RegisterDocument(host, customerId, domainId, accessToken, request, data);
    }
    int32_t UnlockDocument(const char* host, const char* customerId, const char* domainId,
                           const char* accessToken, const DocumentRequest& request,
                           UnlockResponse* response, RestCallData* data) override {
        const Answer answer = Pick();
        if (answer == Answer::kTransport || answer == Answer::kError) {
            return Refuse(answer, data);
        }
        const int32_t result =
            real_->UnlockDocument(host, customerId, domainId, accessToken, request, response, data);
        if (answer == Answer::kMutated && result == VARNORV_REST_OK) {
            // The three groups are the key text, the permission bytes and the validity. An altered
            // key text is the case CheckUnlocked is there for: the document may then be refused,
            // but must not decrypt to other bytes.
            switch (fuzz_->ConsumeIntegralInRange<int>(0, 2)) {
                case 0:
                    FillText(*fuzz_, response->documentKey);
                    break;
                case 1:
                    for (uint8_t& value : response->permissionBytes) {
                        value = fuzz_->ConsumeIntegral<uint8_t>();
                    }
                    break;
                default:
                    response->validitySeconds = fuzz_->ConsumeIntegral<int32_t>();
                    break;
            }
        }
        return result;
    }

  private:
    // Once the input is used up the answers become real, so a short input still runs the whole
    // sequence to its end. A result other than kReal also proves that fuzz_ is not null, which the
    // mutation code and Refuse rely on when they dereference it without a check.
    Answer Pick() {
        if (fuzz_ == nullptr || fuzz_->remaining_bytes() == 0) {
            return Answer::kReal;
        }
        const Answer answer = static_cast<Answer>(fuzz_->ConsumeIntegralInRange<int>(0, 3));
        return answer;
    }

    // Must be called only with kTransport or kError. A transport failure leaves the result block
    // as the caller passed it; an error answer fills status, service error and response text.
    int32_t Refuse(Answer answer, RestCallData* data) {
        if (answer == Answer::kTransport) {
            return VARNORV_REST_TRANSPORT_FAILURE;
        }
        data->httpStatus = fuzz_->ConsumeIntegral<uint32_t>();
        data->serviceError = fuzz_->ConsumeIntegral<int32_t>();
        FillText(*fuzz_, data->responseText);
        // Half of the choices give the regular error code and the rest any 32-bit value, so the
        // client can also meet a success code beside an error's result block.
        return fuzz_->ConsumeBool() ? VARNORV_REST_ERROR_ANSWER : fuzz_->ConsumeIntegral<int32_t>();
    }

    // Answers true with *result when the call is refused.
    bool Choose(RestCallData* data, int32_t* result) {
        const Answer answer = Pick();
        if (answer == Answer::kReal || answer == Answer::kMutated) {
            return false;
        }
        *result = Refuse(answer, data);
        return true;
    }

    // Answers a sign-in or a refresh from the kept context without asking the real service, then
    // alters one group of fields when the answer is kMutated.
    int32_t SignIn(AuthContext* context, RestCallData* data, Answer answer) {
        if (answer == Answer::kTransport || answer == Answer::kError) {
            return Refuse(answer, data);
        }
        // The assignment below replaces the whole structure, so the caller's user name is set
        // aside first and put back after it. The caller's credential is not kept: it is
        // overwritten by the kept context's zeroed one.
        char userName[sizeof(context->userName)];
        memcpy(userName, context->userName, sizeof(userName));
        *context = signedIn_;
        memcpy(context->userName, userName, sizeof(userName));
        if (answer == Answer::kMutated) {
            switch (fuzz_->ConsumeIntegralInRange<int>(0, 3)) {
                case 0:
                    FillText(*fuzz_, context->accessToken);
                    break;
                case 1:
                    FillText(*fuzz_, context->refreshToken);
                    break;
                case 2:
                    FillText(*fuzz_, context->userId);
                    break;
                default:
                    // The three expiries are drawn independently over the full signed range, so
                    // they may be negative, long past or in contradictory order.
                    context->accessExpiry = fuzz_->ConsumeIntegral<int64_t>();
                    context->refreshExpiry = fuzz_->ConsumeIntegral<int64_t>();
                    context->sessionExpiry = fuzz_->ConsumeIntegral<int64_t>();
                    break;
            }
        }
        return VARNORV_REST_OK;
    }
    int32_t SignIn(AuthContext* context, RestCallData* data) {
        return SignIn(context, data, Pick());
    }

    // Not owned. It points to the static service in Provisioned, which outlives each input.
    rest::KeyService* real_;
    AuthContext signedIn_;
    FuzzedDataProvider* fuzz_ = nullptr;
};

// documents is indexed by version - 1: documents[0] holds the version-1 document and documents[1]
// the version-2 one. Both protect kPlain.
struct World {
    FuzzedService* service = nullptr;
    std::vector<uint8_t> documents[2];
};

// Sets everything up on the first call and returns the same world afterwards; a non-null service
// marks the work as done. The order matters: the tenant and user must exist before the sign-in,
// and the sign-in before the FuzzedService that copies it.
const World& Provisioned() {
    static World world;
    if (world.service != nullptr) {
        return world;
    }
    // Static because the FuzzedService keeps a pointer to it after this function has returned.
    static rest::KeyService real;
    rest::TenantSpec tenant;
    tenant.customerId = kCustomerId;
    tenant.domainId = kDomainId;
    tenant.serviceUrl = kServiceUrl;
    tenant.htmlTemplate = kTemplateV2;
    tenant.version = 2;
    tenant.privateKey = kTenantPrivateKey;
    if (real.AddTenant(tenant) != 0 ||
        real.AddUser(kCustomerId, kDomainId, kUserName, kCredential) != 0) {
        Fail("the test tenant cannot be provisioned");
    }
    AuthContext context;
    memset(&context, 0, sizeof(context));
    // The context was zeroed and the copy stops one byte short of the field, so the text stays
    // terminated even if it fills the field.
    strncpy(context.userName, kUserName, sizeof(context.userName) - 1);
    strncpy(context.credential, kCredential, sizeof(context.credential) - 1);
    RestCallData data;
    memset(&data, 0, sizeof(data));
    // This goes straight to the real service, so the kept sign-in is a genuine one that no input
    // has altered.
    if (real.Authenticate(kServiceUrl, kCustomerId, kDomainId, 5, &context, &data) != 0) {
        Fail("the test user cannot sign in");
    }
    // Cleared before the context is copied into the service, because SignIn hands that copy out
    // with each answer.
    memset(context.credential, 0, sizeof(context.credential));
    // Never deleted: the registered backend and the world both refer to it until the process ends.
    world.service = new FuzzedService(&real, context);
    rest::SetBackend(world.service);
    // No provider has been lent yet, so a backend call made while these documents are built gets
    // the real answer.
    for (uint32_t version : {1u, 2u}) {
        HeaderPtr header = Generate(version, "service.txt");
        if (!header || !Succeeded(ProtectBuffer(header.get(), kPlain, sizeof(kPlain) - 1,
                                                &world.documents[version - 1]))) {
            Fail("the service documents cannot be protected", version);
        }
    }
    return world;
}

// The result code is dropped, so callers judge by the pointer alone. Each call parses the bytes
// into a new header, so an unlock made for one input is not carried into the next.
HeaderPtr Open(const std::vector<uint8_t>& bytes) {
    ZAVDocumentHeader* out = nullptr;
    ZAVGetFileInfoFromBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), &out);
    return HeaderPtr(out);
}

// An unlocked header decrypts its document to the plaintext, or refuses.
void CheckUnlocked(ZAVDocumentHeader* header, const std::vector<uint8_t>& bytes) {
    // The plaintext is shorter than its protected form, so this capacity is enough for a correct
    // decryption. The extra byte keeps the vector non-empty and its data pointer usable.
    std::vector<uint8_t> plain(bytes.size() + 1);
    uint32_t length = static_cast<uint32_t>(plain.size());
    const ZAVerror result = ZAVDecryptBuffer(
        header, bytes.data(), static_cast<uint32_t>(bytes.size()), plain.data(), &length);
    FUZZ_CHECK(!Succeeded(result) || (SameBytes(plain.data(), length, kPlain, sizeof(kPlain) - 1)),
               "an unlocked document decrypts with success to other bytes", result);
}

// The null tests come first because strcmp needs a valid string. Only an exact match of the key
// text counts.
bool OfOurKey(ZAVServerInfo* server) {
    return server != nullptr && server->GetPublicKey() != nullptr &&
           strcmp(server->GetPublicKey(), kTenantPublicKey) == 0;
}

// The caller owns the arrays stored as values. Clearing the container after the deletes leaves no
// dangling pointers for its destructor or a second call.
void FreeParams(ZAVEditAccessParams* params) {
    for (auto& entry : params->params) {
        delete[] entry.second;
    }
    params->params.clear();
}

}  // namespace

// The library and the service start before the first input, so that their keys and sign-in
// count against no input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Start();
    Provisioned();
    return 0;
}

// Runs sign-in, server info, unlock and then one of three closing operations. The backend draws
// from the same provider as the test, so its choices are interleaved with the test's own in call
// order, and adding or moving a draw changes what existing corpus inputs mean.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Start();
    const World& world = Provisioned();
    FuzzedDataProvider fuzz(data, size);
    world.service->Begin(&fuzz);
    QuietStderr quiet;
    RestCallData rcd;
    memset(&rcd, 0, sizeof(rcd));

    ZAVAuthenticationInfo* signInOut = nullptr;
    ZAVerror result = ZAVGetAuthenticationInfo(Tenant(2), kUserName, kCredential, &signInOut, &rcd);
    // The holder takes the object before the check, so it is released on every later path out of
    // the function.
    SignInPtr signIn(signInOut);
    FUZZ_CHECK(signInOut == nullptr || Succeeded(result), "a sign-in delivered with a failure",
               result);
    if (!signIn) {
        // Without a sign-in there is nothing to pass to the later calls. The provider is withdrawn
        // here too, as it is destroyed on return.
        world.service->Begin(nullptr);
        return 0;
    }

    ZAVServerInfo* serverOut = nullptr;
    // The range reaches one step beyond the document versions 1 and 2 on both sides, so 0 and 3
    // test how unknown versions are handled.
    const uint32_t version = fuzz.ConsumeIntegralInRange<uint32_t>(0, 3);
    const uint32_t flags = fuzz.ConsumeIntegralInRange<uint32_t>(0, 3);
    result = ZAVGetServerInfoWithVersionEx(kCustomerId, kDomainId, kServiceUrl, signIn.get(),
                                           &serverOut, &rcd, version, flags);
    ServerInfoPtr server(serverOut);
    FUZZ_CHECK(serverOut == nullptr || Succeeded(result), "a server info delivered with a failure",
               result);
    // A mutated answer may carry a foreign key and still be delivered as a success, so only a
    // server info with the tenant's own key goes on to protect a document.
    if (server && OfOurKey(serverOut)) {
        ZAVDocumentHeader* generated = nullptr;
        const ZAVerror made = ZAVGenerateHeader(serverOut, "fetched.txt", 1600000000, &generated);
        HeaderPtr header(generated);
        FUZZ_CHECK(generated == nullptr || Succeeded(made), "generation delivered with a failure",
                   made);
        if (generated != nullptr) {
            ProtectBuffer(generated, kPlain, sizeof(kPlain) - 1);
        }
    }

    const uint32_t documentVersion = fuzz.ConsumeBool() ? 2 : 1;
    const std::vector<uint8_t>& bytes = world.documents[documentVersion - 1];
    HeaderPtr header = Open(bytes);
    // These bytes were made during set-up and are not altered by the input, so a failure to open
    // them is a finding whatever the input holds.
    FUZZ_CHECK(header != nullptr, "the service document does not open", documentVersion);
    result = ZAVUnlockDocument(header.get(), signIn.get(), &rcd);
    // A failed unlock is an expected outcome of a refused or altered answer, so nothing is
    // demanded of it.
    if (Succeeded(result)) {
        FUZZ_CHECK(header->HasFEK(), "an unlock that succeeded left no key", result);
        CheckUnlocked(header.get(), bytes);
    }

    // The first case reuses the header from above, whether or not its unlock succeeded. The other
    // two open a document of the version they need, independent of documentVersion.
    switch (fuzz.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            ZAVRegisterDocument(header.get(), signIn.get(), &rcd);
            break;
        case 1: {
            HeaderPtr v2 = Open(world.documents[1]);
            ZAVEditAccessParams params;
            ZAVRegisterAndEditAccess(v2.get(), signIn.get(), params, &rcd);
            // Runs whatever the call returned, since entries may have been added before a failure.
            FreeParams(&params);
            break;
        }
        default: {
            HeaderPtr v1 = Open(world.documents[0]);
            ZAVDocumentHeader* converted = nullptr;
            result = ZAVConvertV1HeaderToV2Header(signIn.get(), v1.get(), &converted);
            HeaderPtr held(converted);
            // Stricter than the other delivery checks: the result must be exactly ZAV_OK, not
            // merely one that Succeeded accepts.
            FUZZ_CHECK(converted == nullptr || result == ZAV_OK,
                       "a converted header delivered with a failure", result);
            if (converted != nullptr && OfOurKey(converted->GetServerInfo())) {
                ProtectBuffer(converted, kPlain, sizeof(kPlain) - 1);
            }
            break;
        }
    }
    world.service->Begin(nullptr);
    return 0;
}
