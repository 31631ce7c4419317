// Service calls against the in-process key service, as a long-running host makes them: users
// sign in, renew their tokens when the service says they expired, ask for capabilities and
// settings, and register documents, while time passes on the service's clock so that sign-ins
// end and are swept. Calls per second and resident memory are measured over the first and the
// last tenth of the run; both stay flat when the service keeps only what it must.
//
// Usage: service_calls_bench [calls]; 1000000 calls by default. Exit status 0 when every call was
// answered as a host expects and resident memory at the end is within 10% of that at the start;
// the rates are reported, not judged, since a shared machine's timing is no verdict.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "resident_memory.h"
#include "support/rsa_keys.h"
#include "support/test_clock.h"
#include "varnorv/restclient.h"
#include "varnorv/restclient_keyservice.h"

namespace {

constexpr char kHost[] = "keys.bench.test";
constexpr char kCustomer[] = "bench-customer";
constexpr char kDomain[] = "bench.test";
constexpr char kCredential[] = "bench credential";
constexpr size_t kUsers = 4;
constexpr size_t kSignIns = 16;
constexpr size_t kDocuments = 64;
// One simulated second per this many calls: a run of 10^6 calls spans several sessions.
constexpr long kCallsPerSecond = 1000;

// The Base64 server header of a version-2 document of the tenant.
std::string ServerHeader(const std::string& keyId, size_t document) {
    char uuid[37];
    snprintf(uuid, sizeof(uuid), "0f1e2d3c-4b5a-6978-8796-%012zx", document);
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<record formatVersion=\"02.00.00\">"
        "<signature>c2lnbmF0dXJl</signature><signedData><blob>d3JhcHBlZA==</blob>"
        "<creationTime>1700000000</creationTime><customerId>" +
        std::string(kCustomer) + "</customerId><documentUuid>" + uuid +
        "</documentUuid><domainId>" + kDomain +
        "</domainId><fekAlgorithm>RSA/ECB/OAEPWithSHA1AndMGF1Padding</fekAlgorithm>"
        "<name>report.docx</name><tenantKeyId>" +
        keyId + "</tenantKeyId></signedData></record>\n";
    return varnorv_test::Base64Text(reinterpret_cast<const unsigned char*>(xml.data()),
                                    static_cast<int>(xml.size()));
}

struct Window {
    double callsPerSecond = 0;
    long residentKiB = 0;
};

class Host {
  public:
    explicit Host(const std::string& keyId) {
        for (size_t i = 0; i < kDocuments; ++i) {
            headers_[i] = ServerHeader(keyId, i);
        }
    }

    // One service call, chosen by its number; false when it was not answered as expected.
    bool Call(long number) {
        AuthContext& signIn = signIns_[static_cast<size_t>(number / 4) % kSignIns];
        if (signIn.accessToken[0] == '\0') {
            return SignIn(&signIn, number);
        }
        switch (number % 4) {
            case 0:
                return Renew(&signIn, number);
            case 1:
                return Capabilities(&signIn, number);
            case 2:
                return Register(&signIn, number);
            default:
                return Settings(&signIn, number);
        }
    }

  private:
    bool SignIn(AuthContext* signIn, long number) {
        memset(signIn, 0, sizeof(*signIn));
        snprintf(signIn->userName, sizeof(signIn->userName), "user-%zu",
                 static_cast<size_t>(number) % kUsers);
        strcpy(signIn->credential, kCredential);
        RestCallData data = {};
        return authenticate(kHost, kCustomer, kDomain, 0, signIn, &data) == VARNORV_REST_OK;
    }

    // A renewal; a sign-in the service has ended is begun again, as a host would.
    bool Renew(AuthContext* signIn, long number) {
        AuthContext renewed = {};
        strcpy(renewed.refreshToken, signIn->refreshToken);
        RestCallData data = {};
        if (refreshToken(kHost, kCustomer, kDomain, 1, &renewed, &data) == VARNORV_REST_OK) {
            *signIn = renewed;
            return true;
        }
        return Ended(data) && SignIn(signIn, number);
    }

    bool Capabilities(AuthContext* signIn, long number) {
        char first[] = "0f1e2d3c-4b5a-6978-8796-000000000001";
        char second[] = "0f1e2d3c-4b5a-6978-8796-000000000002";
        char* uuids[] = {first, second};
        UserCapabilities capabilities = {};
        RestCallData data = {};
        const int32_t result = getUserCapabilities(kHost, kCustomer, kDomain, signIn->accessToken,
                                                   0, uuids, 2, &capabilities, &data);
        varnorv::rest::ReleasePermissions(&capabilities);
        return Answered(result, data, signIn, number);
    }

    bool Register(AuthContext* signIn, long number) {
        request_.reset(new DocumentRequest());
        const std::string& header = headers_[static_cast<size_t>(number / 4) % kDocuments];
        memcpy(request_->serverHeaderText, header.c_str(), header.size() + 1);
        strcpy(request_->requestText1, "bench");
        RestCallData data = {};
        const int32_t result =
            registerDocument(kHost, kCustomer, kDomain, signIn->accessToken, request_.get(), &data);
        return Answered(result, data, signIn, number);
    }

    bool Settings(AuthContext* signIn, long number) {
        ClientSettings settings = {};
        RestCallData data = {};
        const int32_t result =
            getClientSettings(kHost, kCustomer, kDomain, signIn->accessToken, &settings, &data);
        varnorv::rest::ReleaseSettingsTexts(&settings);
        return Answered(result, data, signIn, number);
    }

    // A served call, or a refused token that a renewal mends.
    bool Answered(int32_t result, const RestCallData& data, AuthContext* signIn, long number) {
        if (result == VARNORV_REST_OK) {
            return true;
        }
        return result == VARNORV_REST_ERROR_ANSWER &&
               (data.serviceError == varnorv::rest::kServiceErrorTokenExpired || Ended(data)) &&
               Renew(signIn, number);
    }

    static bool Ended(const RestCallData& data) {
        return data.serviceError == varnorv::rest::kServiceErrorInvalidToken;
    }

    std::array<AuthContext, kSignIns> signIns_ = {};
    std::array<std::string, kDocuments> headers_;
    std::unique_ptr<DocumentRequest> request_;
};

}  // namespace

int main(int argc, char** argv) {
    const long calls = argc > 1 ? atol(argv[1]) : 1000000;
    if (calls < 1000) {
        fprintf(stderr, "usage: %s [calls, at least 1000]\n", argv[0]);
        return 2;
    }
    varnorv::rest::KeyService& service = varnorv::rest::DefaultKeyService();
    varnorv_test::TestClock clock;
    service.SetClock(&clock);
    varnorv::rest::TokenLifetimes lifetimes;
    lifetimes.accessSeconds = 60;
    lifetimes.refreshSeconds = 300;
    lifetimes.sessionSeconds = 900;
    service.SetTokenLifetimes(lifetimes);
    varnorv::rest::TenantSpec tenant;
    tenant.customerId = kCustomer;
    tenant.domainId = kDomain;
    tenant.serviceUrl = kHost;
    tenant.htmlTemplate = "<html><head></head><body></body></html>";
    tenant.keyBits = 1024;
    bool ok = service.AddTenant(tenant) == VARNORV_REST_OK;
    for (size_t i = 0; ok && i < kUsers; ++i) {
        ok = service.AddUser(kCustomer, kDomain, "user-" + std::to_string(i), kCredential) ==
             VARNORV_REST_OK;
    }
    if (!ok || initZAVRestClient(nullptr, 0, 0, nullptr) != VARNORV_REST_OK) {
        fprintf(stderr, "cannot provision the key service\n");
        return 1;
    }

    Host host(service.TenantKeyId(kCustomer, kDomain));
    // The first window starts once every sign-in slot has signed in, so that it measures the
    // steady mix, as the last one does.
    const long warmUp = static_cast<long>(kSignIns) * 4;
    const long window = (calls - warmUp) / 10;
    Window first;
    Window last;
    long failed = 0;
    auto started = std::chrono::steady_clock::now();
    for (long number = 0; number < calls; ++number) {
        if (number == warmUp || number == calls - window) {
            started = std::chrono::steady_clock::now();
        }
        if (number % kCallsPerSecond == 0) {
            clock.Advance(1);
        }
        if (!host.Call(number)) {
            ++failed;
        }
        const long done = number + 1;
        if (done == warmUp + window || done == calls) {
            const std::chrono::duration<double> elapsed =
                std::chrono::steady_clock::now() - started;
            Window& measured = done == calls ? last : first;
            measured.callsPerSecond = static_cast<double>(window) / elapsed.count();
            measured.residentKiB = bench::ResidentKiB();
        }
    }
    deinitZAVRestClient();
    service.SetClock(nullptr);

    const double rateRatio = last.callsPerSecond / first.callsPerSecond;
    const double memoryRatio =
        static_cast<double>(last.residentKiB) / static_cast<double>(first.residentKiB);
    printf("service calls         %ld (%ld not answered as expected)\n", calls, failed);
    printf("calls per second      first tenth %.0f, last tenth %.0f (ratio %.3f)\n",
           first.callsPerSecond, last.callsPerSecond, rateRatio);
    printf("resident memory KiB   after the first tenth %ld, at the end %ld (ratio %.3f)\n",
           first.residentKiB, last.residentKiB, memoryRatio);
    const bool flatMemory = memoryRatio <= 1.10;
    printf("%s\n", failed == 0 && flatMemory ? "flat" : "NOT FLAT or calls failed");
    return failed == 0 && flatMemory ? 0 : 1;
}
