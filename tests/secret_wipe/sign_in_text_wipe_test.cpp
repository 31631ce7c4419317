// The sign-in texts hold the tokens in clear while they are made and read: no heap block that
// held a token goes back to the allocator unwiped. This program replaces the global operator
// new and delete (for it and the libraries it loads) with ones that look for a marked token in
// every block they free, which is why it is a program of its own.
#include <gtest/gtest.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <new>
#include <string>

#include "varnorv/restclient.h"
#include "varnorv/restclient_backend.h"

namespace {

// The token looked for while it is set, and how many freed blocks still held it.
std::atomic<const char*> watchedToken{nullptr};
std::atomic<int> unwipedBlocks{0};

void LookForToken(void* block) {
    const char* token = watchedToken.load();
    if (block == nullptr || token == nullptr) {
        return;
    }
    if (memmem(block, malloc_usable_size(block), token, strlen(token)) != nullptr) {
        ++unwipedBlocks;
    }
}

}  // namespace

void* operator new(size_t size) {
    void* block = malloc(size != 0 ? size : 1);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}
void operator delete(void* block) noexcept {
    LookForToken(block);
    free(block);
}
void operator delete(void* block, size_t) noexcept {
    LookForToken(block);
    free(block);
}

namespace {

// Long enough that no string keeps it in its own small buffer.
constexpr char kAccessToken[] = "watched-access-token-0123456789-0123456789-0123456789-0123456789";

TEST(SignInTextWipe, TokensLeaveNoUnwipedBlockBehind) {
    AuthContext context = {};
    strcpy(context.userName, "alice@example.test");
    strcpy(context.accessToken, kAccessToken);
    strcpy(context.refreshToken, "refresh-token-0123456789-0123456789-0123456789");
    unwipedBlocks = 0;
    watchedToken = kAccessToken;
    std::string encoded = varnorv::rest::EncodeAuthContext(context);
    AuthContext imported;
    const int32_t result = importAuthContext(encoded.c_str(), &imported);
    watchedToken = nullptr;
    ASSERT_EQ(result, VARNORV_REST_OK);
    EXPECT_STREQ(imported.accessToken, kAccessToken);
    EXPECT_EQ(unwipedBlocks.load(), 0);
}

}  // namespace
