#include "frame/client_details.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "service_failures.h"
#include "support/scripted_backend.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

namespace {

using varnorv_test::Answer;
using varnorv_test::ServiceCall;

constexpr char kHost[] = "versions.example.test";

// A started library whose service calls reach a scripted backend.
class ClientVersionTest : public ::testing::Test {
  protected:
    ClientVersionTest() { EXPECT_EQ(InitZAVLib(nullptr, 0, 0, nullptr, nullptr), ZAV_OK); }
    ~ClientVersionTest() override { CleanupZAVLib(); }

    void AnswerTexts(const std::vector<std::string>& texts) {
        backend_.EditAnswers([&](varnorv_test::StoredAnswers& stored) {
            for (size_t i = 0; i < texts.size(); ++i) {
                stored.versionTexts[i] = texts[i];
            }
        });
    }

    varnorv_test::ScriptedBackend backend_;
    varnorv_test::ScopedBackend installed_{&backend_};
};

struct Out {
    ~Out() {
        if (details != nullptr) {
            details->Release();
        }
    }
    ZAVClientDetails* details = nullptr;
};

TEST_F(ClientVersionTest, KeepsTextsOfTwoOrMoreCharactersAndAsksTheCallersHost) {
    const std::string longest(VARNORV_REST_VERSION_TEXT_SIZE - 1, 'v');
    AnswerTexts({"4.2.0", "x", "", "ab", longest});
    Out out;
    ASSERT_EQ(ZAVGetClientVersion(kHost, &out.details, nullptr), ZAV_OK);
    ASSERT_NE(out.details, nullptr);
    EXPECT_STREQ(out.details->GetDetail1(), "4.2.0");
    EXPECT_STREQ(out.details->GetDetail2(), "");
    EXPECT_STREQ(out.details->GetDetail3(), "");
    EXPECT_STREQ(out.details->GetDetail4(), "ab");
    EXPECT_EQ(std::string(out.details->GetDetail5()), longest);

    const std::vector<varnorv_test::RecordedCall> sent =
        backend_.Calls(ServiceCall::kClientVersion);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].host, kHost);
}

TEST_F(ClientVersionTest, FailureMapsTheResultCopiesTheBlockAndHandsOutNothing) {
    std::vector<varnorv_test::ServiceFailureCase> cases =
        varnorv_test::FailuresWithoutErrorAnswer();
    cases.push_back(
        {"error answer 503", Answer::Error(503, 0, "busy"), static_cast<ZAVerror>(-22503), 503});
    for (const varnorv_test::ServiceFailureCase& c : cases) {
        backend_.Push(ServiceCall::kClientVersion, c.answer);
        ZAVClientDetails* const sentinel = reinterpret_cast<ZAVClientDetails*>(0x1234);
        ZAVClientDetails* out = sentinel;
        RestCallData data;
        memset(&data, 0xAB, sizeof(data));
        EXPECT_EQ(ZAVGetClientVersion(kHost, &out, &data), c.expected) << c.what;
        EXPECT_EQ(out, sentinel) << c.what;
        EXPECT_EQ(data.httpStatus, c.status) << c.what;
    }
}

TEST_F(ClientVersionTest, MissingArgumentsAskNoService) {
    ZAVClientDetails* out = nullptr;
    EXPECT_EQ(ZAVGetClientVersion(kHost, nullptr, nullptr), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVGetClientVersion(nullptr, &out, nullptr), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(backend_.Count(ServiceCall::kClientVersion), 0u);
}

ClientVersionTexts Texts(const std::vector<std::string>& texts) {
    ClientVersionTexts block;
    memset(&block, 0, sizeof(block));
    for (size_t i = 0; i < texts.size(); ++i) {
        memcpy(block.text[i], texts[i].data(), texts[i].size());
    }
    return block;
}

TEST(ClientDetails, ShortTextsLeaveEarlierDetailsInPlace) {
    ZAVClientDetailsImpl details;
    EXPECT_STREQ(details.GetDetail1(), "");
    details.SetDetails(Texts({"one", "two", "three", "four", "five"}));
    details.SetDetails(Texts({"1", "", "3.0", "", "55"}));
    EXPECT_STREQ(details.GetDetail1(), "one");
    EXPECT_STREQ(details.GetDetail2(), "two");
    EXPECT_STREQ(details.GetDetail3(), "3.0");
    EXPECT_STREQ(details.GetDetail4(), "four");
    EXPECT_STREQ(details.GetDetail5(), "55");
}

TEST(ClientDetails, TextWithoutNulIsCutToFitItsDetail) {
    ClientVersionTexts block;
    memset(&block, 'z', sizeof(block));
    ZAVClientDetailsImpl details;
    details.SetDetails(block);
    EXPECT_EQ(strlen(details.GetDetail1()), kClientDetailSize - 1);
    EXPECT_EQ(strlen(details.GetDetail5()), kClientDetailSize - 1);
}

}  // namespace
