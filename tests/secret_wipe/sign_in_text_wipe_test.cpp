// The sign-in texts hold the tokens in clear while they are made and read: no heap block that
// held a token goes back to the allocator unwiped.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "freed_blocks.h"
#include "varnorv/restclient.h"
#include "varnorv/restclient_backend.h"

namespace {

// Long enough that no string keeps it in its own small buffer.
constexpr char kAccessToken[] = "watched-access-token-0123456789-0123456789-0123456789-0123456789";

TEST(SignInTextWipe, TokensLeaveNoUnwipedBlockBehind) {
    AuthContext context = {};
    strcpy(context.userName, "alice@example.test");
    strcpy(context.accessToken, kAccessToken);
    strcpy(context.refreshToken, "refresh-token-0123456789-0123456789-0123456789");
    freed_blocks::Watch(kAccessToken, strlen(kAccessToken));
    std::string encoded = varnorv::rest::EncodeAuthContext(context);
    AuthContext imported;
    const int32_t result = importAuthContext(encoded.c_str(), &imported);
    const int unwipedBlocks = freed_blocks::StopWatching();
    ASSERT_EQ(result, VARNORV_REST_OK);
    EXPECT_STREQ(imported.accessToken, kAccessToken);
    EXPECT_EQ(unwipedBlocks, 0);
}

}  // namespace
