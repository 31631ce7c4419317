#include "frame/result_mapping.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

using namespace varnorv;

namespace {

constexpr int32_t kErrorAnswer = -101;
constexpr int32_t kTransportFailure = -100;

struct MappingCase {
    const char* name;
    int32_t result;
    bool withBlock;
    uint32_t httpStatus;
    int32_t serviceError;
    const char* responseText;
    int32_t expected;
};

// Every branch of the three steps, in the order the mapping tries them.
const MappingCase kCases[] = {
    // Error answer: service error codes with a library code of their own.
    {"Service1052", kErrorAnswer, true, 500, 1052, "", -30138},
    {"Service1002TokenInvalid", kErrorAnswer, true, 401, 1002, "", -30130},
    {"Service1014TokenExpired", kErrorAnswer, true, 401, 1014, "", -30136},
    {"Service1015TokenInvalid", kErrorAnswer, true, 401, 1015, "", -30130},
    {"Service1016TokenInvalid", kErrorAnswer, true, 401, 1016, "", -30130},
    {"Service8008ServerMismatch", kErrorAnswer, true, 409, 8008, "", -30135},
    {"Service8010TokenInvalid", kErrorAnswer, true, 401, 8010, "", -30130},
    {"ServiceErrorWinsOverText", kErrorAnswer, true, 400, 1014, "{\"m\":\"Invalid token\"}",
     -30136},
    // Error answer: a 400 naming the token in its text.
    {"BadRequestInvalidToken", kErrorAnswer, true, 400, 0, "error: Invalid token here", -30130},
    {"BadRequestLowerCaseTextIsNoMatch", kErrorAnswer, true, 400, 0, "invalid token", -22400},
    {"OtherStatusWithTextIsPlainHttp", kErrorAnswer, true, 401, 0, "Invalid token", -22401},
    {"UnknownServiceErrorFallsThrough", kErrorAnswer, true, 400, 9999, "Invalid token", -30130},
    {"NegativeServiceErrorFallsThrough", kErrorAnswer, true, 404, -1014, "", -22404},
    // Error answer: the HTTP status.
    {"StatusZeroIsClientResult", kErrorAnswer, true, 0, 0, "", -101 - 20000},
    {"Status1", kErrorAnswer, true, 1, 0, "", -22001},
    {"Status401", kErrorAnswer, true, 401, 0, "", -22401},
    {"Status403", kErrorAnswer, true, 403, 0, "", -22403},
    {"Status404", kErrorAnswer, true, 404, 0, "", -22404},
    {"Status999", kErrorAnswer, true, 999, 0, "", -22999},
    {"Status1000", kErrorAnswer, true, 1000, 0, "", -23000},
    {"Status1200", kErrorAnswer, true, 1200, 0, "", -23000},
    {"StatusHugeIsUnsigned", kErrorAnswer, true, 0x80000000u, 0, "", -23000},
    // Transport failure with a block.
    {"TransportNoStatus", kTransportFailure, true, 0, 0, "", -20000},
    {"Transport502", kTransportFailure, true, 502, 1014, "Invalid token", -20502},
    // No block, or any other result.
    {"ErrorAnswerWithoutBlock", kErrorAnswer, false, 0, 0, "", -20101},
    {"TransportWithoutBlock", kTransportFailure, false, 0, 0, "", -20100},
    {"OtherResultIgnoresBlock", -5, true, 404, 1014, "", -20005},
    {"ClientMinus5", -5, false, 0, 0, "", -20005},
    {"ClientMinus10000", -10000, false, 0, 0, "", -30000},
    {"ClientMinus10001PassesAsWarning", -10001, false, 0, 0, "", -10001},
    {"ClientMinus15000PassesAsWarning", -15000, false, 0, 0, "", -15000},
    {"ClientMinus25000PassesUnchanged", -25000, false, 0, 0, "", -25000},
    {"PositiveResult", 7, false, 0, 0, "", -19993},
};

class ResultMappingTable : public testing::TestWithParam<MappingCase> {};

TEST_P(ResultMappingTable, MapsClientResult) {
    const MappingCase& c = GetParam();
    RestCallData data;
    memset(&data, 0, sizeof(data));
    data.httpStatus = c.httpStatus;
    data.serviceError = c.serviceError;
    strncpy(data.responseText, c.responseText, sizeof(data.responseText) - 1);
    EXPECT_EQ(static_cast<int32_t>(ResultMapping(c.result, c.withBlock ? &data : nullptr)),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(ResultMapping, ResultMappingTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MappingCase>& info) {
                             return std::string(info.param.name);
                         });

// A text that fills the whole field without its NUL is still searched, up to the field's end.
TEST(ResultMapping, UnterminatedResponseTextIsReadWithinItsField) {
    RestCallData data;
    memset(&data, 0, sizeof(data));
    data.httpStatus = 400;
    memset(data.responseText, 'x', sizeof(data.responseText));
    const char words[] = "Invalid token";
    memcpy(data.responseText + sizeof(data.responseText) - (sizeof(words) - 1), words,
           sizeof(words) - 1);
    EXPECT_EQ(ResultMapping(kErrorAnswer, &data), ZAV_ERR_INVALID_TOKEN);

    data.responseText[sizeof(data.responseText) - 1] = 'x';
    EXPECT_EQ(static_cast<int32_t>(ResultMapping(kErrorAnswer, &data)), -22400);
}

}  // namespace
