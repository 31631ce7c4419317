/*
 * Tests the sign-in object that holds a block of tokens and expiry times, a user name and its own
 * server info. The first group constructs ZAVAuthenticationInfoImpl directly from an AuthContext
 * and checks its getters, its validity and time rules, and the wiping on destruction. The second
 * group goes through ZAVCreateAuthenticationInfoPtr, which takes the same block as escaped text,
 * and checks both the returned code and what happens to the out pointer. Both groups start from
 * the default Tokens and change just the fields a test is about.
 */
#include "frame/auth_info.h"

#include <gtest/gtest.h>
#include <string.h>
#include <time.h>

#include <limits>
#include <new>
#include <string>

#include "sign_in_blocks.h"
#include "support/test_clock.h"
#include "varnorv/restclient_backend.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

namespace {

using varnorv_test::MakeContext;
using varnorv_test::Now;
using varnorv_test::Tokens;

class SignInObject : public ::testing::Test {
  protected:
    // The address is passed twice, once with blanks, scheme and slash and once as the bare host,
    // so the first test can tell that GetKmsUrl hands out the bare form.
    SignInObject()
        : server_("customer-1", "domain-1", " https://kms.example.test/ ", "kms.example.test",
                  nullptr, nullptr, nullptr, 1700000000, 2, nullptr, nullptr, nullptr) {}

    ZAVServerInfoImpl server_;
};

TEST_F(SignInObject, CopiesTheBlockAndEmbedsItsOwnServerInfo) {
    const AuthContext context = MakeContext(Tokens());
    ZAVAuthenticationInfoImpl signIn(&server_, "alice", &context);

    // Compares the whole block, so a field later added to AuthContext is covered without a change
    // here.
    EXPECT_EQ(memcmp(&signIn.authContext, &context, sizeof(context)), 0);
    EXPECT_EQ(signIn.refreshed, 0);
    EXPECT_STREQ(signIn.GetUserName(), "alice");
    EXPECT_STREQ(signIn.GetAccessToken(), "access-token");
    EXPECT_STREQ(signIn.GetRefreshToken(), "refresh-token");
    EXPECT_STREQ(signIn.GetUserID(), "user-7");
    EXPECT_EQ(signIn.GetContextValue(), 42);

    // The embedded server info is another object with the same content, so its address must differ
    // from the fixture's.
    EXPECT_NE(signIn.GetServerInfo(), &server_);
    EXPECT_STREQ(signIn.GetCustomerId(), "customer-1");
    EXPECT_STREQ(signIn.GetDomainId(), "domain-1");
    EXPECT_STREQ(signIn.GetKmsUrl(), "kms.example.test");
    EXPECT_EQ(signIn.GetPublicKey(), nullptr);
    EXPECT_EQ(signIn.GetServerInfo()->GetVersion(), 2u);
}

TEST_F(SignInObject, WithoutServerInfoTheEmbeddedOneStaysEmpty) {
    const AuthContext context = MakeContext(Tokens());
    // Both the server info and the user name may be null. The text getters checked below must then
    // return an empty string rather than null.
    ZAVAuthenticationInfoImpl signIn(nullptr, nullptr, &context);
    EXPECT_TRUE(signIn.GetServerInfo()->IsEmpty());
    EXPECT_STREQ(signIn.GetCustomerId(), "");
    EXPECT_STREQ(signIn.GetKmsUrl(), "");
}

TEST_F(SignInObject, UserNameKeepsAtMostItsFieldAndNullIsEmpty) {
    const AuthContext context = MakeContext(Tokens());
    // Of 300 characters the first 254 are kept. The std::string built from the getter reads up to
    // the NUL, so this also shows that the cut name is terminated.
    const std::string longName(300, 'n');
    ZAVAuthenticationInfoImpl named(&server_, longName.c_str(), &context);
    EXPECT_EQ(std::string(named.GetUserName()), longName.substr(0, 254));

    ZAVAuthenticationInfoImpl unnamed(&server_, nullptr, &context);
    ASSERT_NE(unnamed.GetUserName(), nullptr);
    EXPECT_STREQ(unnamed.GetUserName(), "");
}

TEST_F(SignInObject, ZeroedBlockGivesEmptyTokensAndNoUserId) {
    AuthContext context;
    memset(&context, 0, sizeof(context));
    ZAVAuthenticationInfoImpl signIn(&server_, "alice", &context);
    EXPECT_STREQ(signIn.GetAccessToken(), "");
    EXPECT_STREQ(signIn.GetRefreshToken(), "");
    // Unlike the tokens, a missing user ID comes back as null, so callers must check for it before
    // they read the text.
    EXPECT_EQ(signIn.GetUserID(), nullptr);
    EXPECT_FALSE(signIn.IsValid());
}

TEST_F(SignInObject, ValidNeedsBothTokens) {
    struct Case {
        const char* access;
        const char* second;
        bool valid;
    };
    // The four combinations of present and empty show that one missing token is enough to make the
    // sign-in invalid.
    const Case cases[] = {
        {"a", "s", true},
        {"a", "", false},
        {"", "s", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        Tokens tokens;
        tokens.access = c.access;
        tokens.second = c.second;
        const AuthContext context = MakeContext(tokens);
        ZAVAuthenticationInfoImpl signIn(&server_, "alice", &context);
        EXPECT_EQ(signIn.IsValid(), c.valid)
            << "access '" << c.access << "' second '" << c.second << "'";
    }
}

TEST_F(SignInObject, UsableNeedsRefreshAndSessionTimeAheadButNotAccessTime) {
    struct Case {
        const char* what;
        int64_t accessOffset;
        int64_t refreshOffset;
        int64_t sessionOffset;
        bool usable;
    };
    // Offsets are in seconds from now. An offset of 0 counts as expired, so the time left must be
    // above zero. The access token may have run out, as the second case shows, while refresh and
    // session must both still be running.
    const Case cases[] = {
        {"all ahead", 60, 60, 60, true},
        {"access expired", -600, 60, 60, true},
        {"refresh ends this second", 60, 0, 60, false},
        {"refresh ended", 60, -1, 60, false},
        {"session ends this second", 60, 60, 0, false},
        {"session ended", 60, 60, -3600, false},
    };
    for (const Case& c : cases) {
        Tokens tokens;
        // Read again for each case, so a slow run does not eat into the 60 seconds of the later
        // ones.
        const int64_t now = Now();
        tokens.accessExpiry = now + c.accessOffset;
        tokens.refreshExpiry = now + c.refreshOffset;
        tokens.sessionExpiry = now + c.sessionOffset;
        const AuthContext context = MakeContext(tokens);
        ZAVAuthenticationInfoImpl signIn(&server_, "alice", &context);
        EXPECT_EQ(signIn.IsUsable(), c.usable) << c.what;
    }

    // The expiry times keep their defaults, with which an import further down is usable, so the
    // refusal here comes from the empty access token.
    Tokens noTokens;
    noTokens.access = "";
    const AuthContext invalid = MakeContext(noTokens);
    ZAVAuthenticationInfoImpl signIn(&server_, "alice", &invalid);
    EXPECT_FALSE(signIn.IsUsable());
}

TEST_F(SignInObject, SecondsLeftAreSignedAndSaturate) {
    Tokens tokens;
    const int64_t now = Now();
    tokens.accessExpiry = now - 100;
    tokens.refreshExpiry = now + 100;
    // The distance from now to the largest int64_t does not fit the int32_t result, which must
    // stop at its maximum instead of wrapping.
    tokens.sessionExpiry = std::numeric_limits<int64_t>::max();
    const AuthContext context = MakeContext(tokens);
    ZAVAuthenticationInfoImpl signIn(&server_, "alice", &context);

    // This test runs on the real clock, so the bounds leave room for a second or two passing
    // between Now() and the getters.
    EXPECT_LE(signIn.GetAccessSecondsLeft(), -99);
    EXPECT_GE(signIn.GetAccessSecondsLeft(), -102);
    EXPECT_LE(signIn.GetRefreshSecondsLeft(), 100);
    EXPECT_GE(signIn.GetRefreshSecondsLeft(), 98);
    EXPECT_EQ(signIn.GetSessionSecondsLeft(), std::numeric_limits<int32_t>::max());

    // Subtracting the current time from the smallest int64_t would overflow, so the getter has to
    // handle this before or without a plain subtraction. Changing the field of the live object
    // works because the seconds are worked out on each call.
    signIn.authContext.sessionExpiry = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(signIn.GetSessionSecondsLeft(), std::numeric_limits<int32_t>::min());
}

TEST_F(SignInObject, ExpiryIsReadFromThePlatformClock) {
    varnorv_test::TestClock clock;
    // Declared after the clock it installs, so it is destroyed first and the clock outlives its
    // installation.
    varnorv_test::ScopedClock installed(&clock);
    Tokens tokens;
    tokens.accessExpiry = clock.Now() + 100;
    tokens.refreshExpiry = clock.Now() + 200;
    tokens.sessionExpiry = clock.Now() + 300;
    const AuthContext context = MakeContext(tokens);
    ZAVAuthenticationInfoImpl signIn(&server_, "alice", &context);
    EXPECT_EQ(signIn.GetAccessSecondsLeft(), 100);
    // After 200 seconds the three values are 100 - 200 = -100, 200 - 200 = 0 and 300 - 200 = 100.
    // Refresh at exactly 0 already makes the sign-in unusable, although the session goes on.
    clock.Advance(200);
    EXPECT_EQ(signIn.GetAccessSecondsLeft(), -100);
    EXPECT_EQ(signIn.GetRefreshSecondsLeft(), 0);
    EXPECT_EQ(signIn.GetSessionSecondsLeft(), 100);
    EXPECT_FALSE(signIn.IsUsable());
}

TEST_F(SignInObject, RefreshedMarkIsClearedOnRequest) {
    const AuthContext context = MakeContext(Tokens());
    ZAVAuthenticationInfoImpl signIn(&server_, "alice", &context);
    EXPECT_FALSE(signIn.WasRefreshed());
    // Set by hand, since no refresh takes place in this test.
    signIn.refreshed = 1;
    EXPECT_TRUE(signIn.WasRefreshed());
    signIn.ClearRefreshed();
    EXPECT_FALSE(signIn.WasRefreshed());
}

TEST_F(SignInObject, DestructionWipesTokensAndUserName) {
    // The object is built in a local byte array so that its memory can still be inspected after
    // the destructor has run. The array needs the alignment of the type for placement new.
    alignas(ZAVAuthenticationInfoImpl) unsigned char storage[sizeof(ZAVAuthenticationInfoImpl)];
    const AuthContext context = MakeContext(Tokens());
    auto* signIn = new (storage) ZAVAuthenticationInfoImpl(&server_, "alice", &context);
    // The offsets are taken while the object is alive, because its members may not be used once it
    // is destroyed.
    const size_t contextAt =
        static_cast<size_t>(reinterpret_cast<unsigned char*>(&signIn->authContext) - storage);
    const size_t nameAt =
        static_cast<size_t>(reinterpret_cast<unsigned char*>(signIn->userName) - storage);

    // Called by hand because the storage is a local array: delete would try to free memory that
    // did not come from the heap.
    signIn->~ZAVAuthenticationInfoImpl();

    // The same zero block is compared with the user name, so AuthContext must be at least
    // kUserNameFieldSize bytes long.
    const unsigned char zeros[sizeof(AuthContext)] = {};
    EXPECT_EQ(memcmp(storage + contextAt, zeros, sizeof(AuthContext)), 0);
    EXPECT_EQ(memcmp(storage + nameAt, zeros, kUserNameFieldSize), 0);
}

// Sign-in objects from a sign-in text the host obtained elsewhere.
class SignInFromText : public SignInObject {
  protected:
    // Encodes first and escapes second, so the import has to undo the escapes before it reads the
    // block.
    static std::string Escaped(const AuthContext& context) {
        return varnorv::rest::EscapeUrlText(varnorv::rest::EncodeAuthContext(context));
    }

    // A marker the tests compare but do not dereference. It differs from null, so a call that sets
    // the out pointer to null can be told from one that does not write it.
    ZAVAuthenticationInfo* untouched_ = reinterpret_cast<ZAVAuthenticationInfo*>(0x1);
};

TEST_F(SignInFromText, ArgumentFaultsLeaveTheOutPointerAlone) {
    const std::string text = Escaped(MakeContext(Tokens()));
    ZAVAuthenticationInfo* out = untouched_;
    EXPECT_EQ(ZAVCreateAuthenticationInfoPtr(nullptr, "alice", text.c_str(), &out),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVCreateAuthenticationInfoPtr(&server_, "alice", text.c_str(), nullptr),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVCreateAuthenticationInfoPtr(&server_, "alice", nullptr, &out),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVCreateAuthenticationInfoPtr(&server_, "alice", "", &out),
              ZAV_ERR_INVALID_ARGUMENT);
    // Checked once for the three calls that were given out. The second call passed null in its
    // place and had nothing to write to.
    EXPECT_EQ(out, untouched_);
}

TEST_F(SignInFromText, ImportedSignInCarriesTokensAndServerInfo) {
    const std::string text = Escaped(MakeContext(Tokens()));
    ZAVAuthenticationInfo* out = nullptr;
    ASSERT_EQ(ZAVCreateAuthenticationInfoPtr(&server_, "alice", text.c_str(), &out), ZAV_OK);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->IsValid());
    EXPECT_TRUE(out->IsUsable());
    EXPECT_STREQ(out->GetAccessToken(), "access-token");
    EXPECT_STREQ(out->GetRefreshToken(), "refresh-token");
    EXPECT_STREQ(out->GetUserID(), "user-7");
    EXPECT_STREQ(out->GetUserName(), "alice");
    EXPECT_STREQ(out->GetCustomerId(), "customer-1");
    EXPECT_FALSE(out->WasRefreshed());
    // The caller owns the returned object and gives it back through Release, not delete.
    out->Release();
}

TEST_F(SignInFromText, TextWithoutTokensIsRefusedAndNoObjectHandedOut) {
    Tokens tokens;
    tokens.access = "";
    tokens.second = "";
    const std::string text = Escaped(MakeContext(tokens));
    ZAVAuthenticationInfo* out = untouched_;
    // The text decodes, but the block in it has no tokens. By then the out pointer has been set to
    // null, whereas argument faults leave it alone.
    EXPECT_EQ(ZAVCreateAuthenticationInfoPtr(&server_, "alice", text.c_str(), &out),
              ZAV_ERR_INVALID_TOKEN);
    EXPECT_EQ(out, nullptr);
}

TEST_F(SignInFromText, TextTheClientCannotImportIsAnInvalidToken) {
    ZAVAuthenticationInfo* out = untouched_;
    // The escapes are well formed and give plain words, so the failure comes from reading them as
    // a sign-in and not from unescaping.
    EXPECT_EQ(ZAVCreateAuthenticationInfoPtr(&server_, "alice", "not%20a%20sign-in", &out),
              ZAV_ERR_INVALID_TOKEN);
    EXPECT_EQ(out, nullptr);
}

TEST_F(SignInFromText, UndecodableEscapeIsMappedAndLeavesTheOutPointerAlone) {
    ZAVAuthenticationInfo* out = untouched_;
    // "%zz" is not a hex escape. The client's decode error is reported as an offset added to
    // ZAV_ERR_SERVICE_CLIENT, not as an invalid token, and the out pointer keeps its marker.
    EXPECT_EQ(ZAVCreateAuthenticationInfoPtr(&server_, "alice", "abc%zz", &out),
              ZAV_ERR_SERVICE_CLIENT + VARNORV_REST_ERR_DECODE);
    EXPECT_EQ(out, untouched_);
}

}  // namespace
