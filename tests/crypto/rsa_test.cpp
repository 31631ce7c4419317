/*
 * Exercises the RSA side of the crypt header: a CryptoContext that generates a pair, exports its
 * public half and unwraps with its private half, and EncryptFEK and DecryptFEK, which carry the
 * key of one FEKContext to another. The KeyPair tests wrap for the generated pair and open with
 * DecryptWithRSAKey, while the KeyWrap tests wrap for a fixed tenant key and open into a second
 * FEKContext. Wrap serves both groups. The generated pair is made once before the first KeyPair
 * test runs, so those tests must leave it as they found it.
 */
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

#include "crypto_test_util.h"
#include "support/fixed_key_pairs.h"
#include "varnorv/crypt.h"

using namespace crypto_test;

namespace {

// A tenant's fixed key pair in the forms the header passes on: DER SubjectPublicKeyInfo and DER
// PKCS#8 or PKCS#1 (its callers Base64-decode the texts they hold).
struct TenantKey {
    Bytes publicDer;
    Bytes privateDer;
    Bytes pkcs1Der;  // the same private key in the traditional form

    // Serialises one private key three ways. The function returns a value, so it can use only the
    // EXPECT macros: a null key is reported, but the code below still runs.
    static TenantKey Make(varnorv_test::FixedKey which) {
        TenantKey key;
        EVP_PKEY* pkey = varnorv_test::PrivateKeyOf(varnorv_test::FixedKeyPair(which));
        EXPECT_NE(pkey, nullptr);
        // The i2d functions allocate the output when *der is null and return its length. With a
        // non-null pointer they write to that address instead, so der has to be reset before each
        // call or the next one would write into freed memory.
        unsigned char* der = nullptr;
        int n = i2d_PUBKEY(pkey, &der);
        key.publicDer.assign(der, der + n);
        OPENSSL_free(der);
        // The PKCS#8 structure is an object of its own and needs its own free, apart from pkey and
        // the encoded bytes.
        PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(pkey);
        der = nullptr;
        n = i2d_PKCS8_PRIV_KEY_INFO(info, &der);
        key.privateDer.assign(der, der + n);
        OPENSSL_free(der);
        PKCS8_PRIV_KEY_INFO_free(info);
        der = nullptr;
        // For an RSA key this writes the bare PKCS#1 structure, without the algorithm identifier
        // that PKCS#8 puts around it.
        n = i2d_PrivateKey(pkey, &der);
        key.pkcs1Der.assign(der, der + n);
        OPENSSL_free(der);
        EVP_PKEY_free(pkey);
        return key;
    }
};

// Wraps the key held by ctx for publicDer and returns a copy of the result. A failed call is
// reported without ending the test, and gives an empty Bytes if the output pointer was left null,
// so callers that depend on the size check it themselves.
Bytes Wrap(FEKContext* ctx, const Bytes& publicDer) {
    uint8_t* wrapped = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(EncryptFEK(ctx, publicDer.data(), static_cast<uint32_t>(publicDer.size()), &wrapped,
                         &length),
              0);
    return wrapped != nullptr ? Bytes(wrapped, wrapped + length) : Bytes();
}

// Made once per test program, on first use.
const TenantKey& Tenant() {
    static const TenantKey key = TenantKey::Make(varnorv_test::FixedKey::kTenant2048);
    return key;
}
const TenantKey& OtherTenant() {
    static const TenantKey key = TenantKey::Make(varnorv_test::FixedKey::kOther2048);
    return key;
}

// Generating RSA-4096 takes seconds, so the suite shares one key pair.
class KeyPair : public ::testing::Test {
  protected:
    // Each ASSERT leaves the function on failure, so no key is generated in a missing context and
    // nothing is exported without a key.
    static void SetUpTestSuite() {
        ASSERT_EQ(InitCryptoContext(&pair_, 0), 0);
        ASSERT_EQ(GenerateNewRSAKey(pair_, 4096), 0);
        // Room for the 736 characters and the NUL of a 4096-bit key. On return length counts the
        // characters without the NUL, so the string built from it has none at its end.
        char text[1024];
        uint32_t length = sizeof(text);
        ASSERT_EQ(ExportRSAPubKey(pair_, text, &length), 0);
        exported_ = new std::string(text, length);
    }
    static void TearDownTestSuite() {
        CleanupCryptoContext(pair_);
        pair_ = nullptr;
        delete exported_;
        exported_ = nullptr;
    }

    // Decodes into a buffer as long as the text, which is enough because four Base64 characters
    // give at most three bytes. The size goes in as capacity and comes back as the decoded length,
    // to which the buffer is then cut.
    static Bytes PairPublicDer() {
        Bytes der(exported_->size());
        uint32_t size = static_cast<uint32_t>(der.size());
        EXPECT_EQ(Base64Decode(exported_->data(), static_cast<uint32_t>(exported_->size()),
                               der.data(), &size),
                  0);
        der.resize(size);
        return der;
    }

    // Static because SetUpTestSuite runs without a fixture object, and gtest builds a new fixture
    // for each test.
    static CryptoContext* pair_;
    static std::string* exported_;
};

CryptoContext* KeyPair::pair_ = nullptr;
std::string* KeyPair::exported_ = nullptr;

}  // namespace

TEST_F(KeyPair, ExportsBase64SubjectPublicKeyInfoWithItsNul) {
    // With exponent 65537 the DER of a 4096-bit public key takes 550 bytes. Base64 turns these
    // into 184 groups of four characters, 183 full ones and one padded, which makes 736.
    EXPECT_EQ(exported_->size(), 736u);
    Bytes der = PairPublicDer();
    // d2i_PUBKEY moves the pointer it is given past the bytes it read, so it gets a copy and der
    // stays usable.
    const unsigned char* p = der.data();
    EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size()));
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(EVP_PKEY_is_a(key, "RSA"));
    EXPECT_EQ(EVP_PKEY_get_bits(key), 4096);
    EVP_PKEY_free(key);

    std::string text(1024, 'x');
    // One short: 736 holds the characters but not the NUL. The refusal must leave length as passed
    // in, and 737 is then just enough.
    uint32_t length = 736;
    EXPECT_EQ(ExportRSAPubKey(pair_, &text[0], &length), VARNORV_CRYPT_ERR_CAPACITY);
    EXPECT_EQ(length, 736u);
    length = 737;
    ASSERT_EQ(ExportRSAPubKey(pair_, &text[0], &length), 0);
    EXPECT_EQ(length, 736u);
    // The string was filled with 'x', so a zero here must have been written by the export.
    EXPECT_EQ(text[736], '\0');
    EXPECT_EQ(text.substr(0, 736), *exported_);
}

TEST_F(KeyPair, UnwrapsKeysWrappedForItsPublicKey) {
    const Bytes fek = RandomBytes(32);
    FekContextPtr ctx = MakeContext(fek, 5, VARNORV_CRYPT_MODE_STREAM);
    const Bytes wrapped = Wrap(ctx.get(), PairPublicDer());
    // An RSA ciphertext is as long as the modulus: 4096 / 8 = 512 bytes.
    ASSERT_EQ(wrapped.size(), 512u);
    // The empty and null names must select the same OAEP padding as the full name, and letter case
    // and the spelling "SHA-1" must not matter.
    const char* const kNames[] = {"RSA/ECB/OAEPWithSHA1AndMGF1Padding", "", nullptr,
                                  "rsa/ecb/oaepwithsha-1andmgf1padding"};
    for (const char* algorithm : kNames) {
        SCOPED_TRACE(algorithm == nullptr ? "null" : algorithm);
        // One byte larger than the key, so the comparison holds only if the call lowers length
        // from 33 to 32.
        uint8_t key[33] = {};
        uint32_t length = sizeof(key);
        ASSERT_EQ(DecryptWithRSAKey(pair_, wrapped.data(), 512, key, &length, algorithm), 0);
        EXPECT_EQ(Bytes(key, key + length), fek);
    }
}

TEST_F(KeyPair, RefusesOtherKeysPaddingsAndShortCapacity) {
    FekContextPtr ctx = MakeContext(RandomBytes(32), 5, VARNORV_CRYPT_MODE_STREAM);
    Bytes wrapped = Wrap(ctx.get(), PairPublicDer());
    uint8_t key[33];
    // Filled once, before the first refusal, so the check at the end covers the failed unwraps in
    // between.
    memset(key, 0xEE, sizeof(key));
    uint32_t length = sizeof(key);

    // Wrapped for a 2048-bit key, so it is 256 bytes long and differs from what the pair expects
    // in length as well as in key.
    Bytes forTenant = Wrap(ctx.get(), Tenant().publicDer);
    EXPECT_EQ(DecryptWithRSAKey(pair_, forTenant.data(), static_cast<uint32_t>(forTenant.size()),
                                key, &length, nullptr),
              VARNORV_CRYPT_ERR_INPUT);
    // Changes one bit in a copy. The intact ciphertext is still needed below, where padding name
    // and capacity must be the sole reason for refusal.
    Bytes altered = wrapped;
    altered[100] ^= 0x10;
    EXPECT_EQ(DecryptWithRSAKey(pair_, altered.data(), 512, key, &length, nullptr),
              VARNORV_CRYPT_ERR_INPUT);
    EXPECT_EQ(DecryptWithRSAKey(pair_, wrapped.data(), 512, key, &length, "RSA/ECB/PKCS1Padding"),
              VARNORV_CRYPT_ERR_ARGUMENT);
    // One byte less than the 32-byte key needs. The length must come back as 31, not as the size
    // required.
    length = 31;
    EXPECT_EQ(DecryptWithRSAKey(pair_, wrapped.data(), 512, key, &length, nullptr),
              VARNORV_CRYPT_ERR_CAPACITY);
    EXPECT_EQ(length, 31u);
    EXPECT_EQ(Bytes(key, key + 33), Bytes(33, 0xEE)) << "no part of the key is handed out";
    EXPECT_EQ(ERR_peek_error(), 0u) << "failures leave no OpenSSL errors behind";
}

TEST(KeyPairContext, RefusesFlagsSmallKeysAndUseWithoutKey) {
    CryptoContext* empty = nullptr;
    EXPECT_EQ(InitCryptoContext(&empty, 1), VARNORV_CRYPT_ERR_ARGUMENT);
    EXPECT_EQ(empty, nullptr);
    EXPECT_EQ(InitCryptoContext(nullptr, 0), VARNORV_CRYPT_ERR_ARGUMENT);
    ASSERT_EQ(InitCryptoContext(&empty, 0), 0);
    char text[1024];
    uint32_t length = sizeof(text);
    EXPECT_EQ(ExportRSAPubKey(empty, text, &length), VARNORV_CRYPT_ERR_STATE);
    // 512 bytes is the right length for a 4096-bit key, so the missing key is what the call has to
    // report.
    uint8_t data[512] = {}, key[33];
    length = sizeof(key);
    EXPECT_EQ(DecryptWithRSAKey(empty, data, 512, key, &length, nullptr), VARNORV_CRYPT_ERR_STATE);
    EXPECT_EQ(GenerateNewRSAKey(empty, 1024), VARNORV_CRYPT_ERR_ARGUMENT);
    CleanupCryptoContext(empty);
    CleanupCryptoContext(nullptr);
}

TEST(KeyWrap, DecryptFekInstallsTheWrappedKey) {
    const Bytes fek = RandomBytes(32);
    FekContextPtr sender = MakeContext(fek, 0x55, VARNORV_CRYPT_MODE_STREAM);
    const Bytes wrapped = Wrap(sender.get(), Tenant().publicDer);
    // 2048 / 8 = 256 bytes, the size of the tenant's modulus.
    EXPECT_EQ(wrapped.size(), 256u);
    EXPECT_NE(Wrap(sender.get(), Tenant().publicDer), wrapped) << "OAEP is randomised";

    // The key service takes a tenant's private key in either form, so both must open here.
    for (const Bytes* privateDer : {&Tenant().pkcs1Der, &Tenant().privateDer}) {
        // Starts without a key but with the sender's nonce. Unwrapping must fill in the key and
        // leave the nonce alone, because the content cipher below depends on both.
        FekContextPtr receiver = MakeContext({}, 0x55, VARNORV_CRYPT_MODE_STREAM);
        ASSERT_EQ(DecryptFEK(receiver.get(), privateDer->data(),
                             static_cast<uint32_t>(privateDer->size()), wrapped.data(),
                             static_cast<uint32_t>(wrapped.size())),
                  0);
        EXPECT_EQ(FekOf(receiver.get()), fek);
        EXPECT_EQ(receiver->nonce, 0x55u);
    }
    FekContextPtr receiver = MakeContext({}, 0x55, VARNORV_CRYPT_MODE_STREAM);
    ASSERT_EQ(DecryptFEK(receiver.get(), Tenant().privateDer.data(),
                         static_cast<uint32_t>(Tenant().privateDer.size()), wrapped.data(),
                         static_cast<uint32_t>(wrapped.size())),
              0);

    // The installed key drives the content cipher like the original.
    Bytes a(1024, 3), b(1024, 3);
    ASSERT_EQ(Encrypt(sender.get(), a.data(), 1024, a.data(), 0), 0);
    ASSERT_EQ(Encrypt(receiver.get(), b.data(), 1024, b.data(), 0), 0);
    EXPECT_EQ(a, b);
}

TEST(KeyWrap, RefusesWrongAndMalformedKeys) {
    FekContextPtr sender = MakeContext(RandomBytes(32), 1, VARNORV_CRYPT_MODE_STREAM);
    const Bytes wrapped = Wrap(sender.get(), Tenant().publicDer);
    FekContextPtr receiver = MakeContext({}, 0, VARNORV_CRYPT_MODE_STREAM);
    // The attempts share one receiver, so the two checks after them show that none of the refused
    // ones installed anything.
    auto unwrap = [&](const Bytes& privateDer, const Bytes& data) {
        return DecryptFEK(receiver.get(), privateDer.data(),
                          static_cast<uint32_t>(privateDer.size()), data.data(),
                          static_cast<uint32_t>(data.size()));
    };
    EXPECT_EQ(unwrap(OtherTenant().privateDer, wrapped), VARNORV_CRYPT_ERR_INPUT);
    for (const Bytes* privateDer : {&Tenant().privateDer, &Tenant().pkcs1Der}) {
        // One zero byte after a complete DER structure must be refused in both forms, so a parser
        // that stops at the end of the structure is not enough.
        Bytes trailing = *privateDer;
        trailing.push_back(0);
        EXPECT_EQ(unwrap(trailing, wrapped), VARNORV_CRYPT_ERR_INPUT);
    }
    Bytes cut(wrapped.begin(), wrapped.end() - 1);
    EXPECT_EQ(unwrap(Tenant().privateDer, cut), VARNORV_CRYPT_ERR_INPUT);
    EXPECT_EQ(receiver->fek, nullptr) << "a key that does not open changes nothing";
    EXPECT_EQ(receiver->fekLength, 0);

    uint8_t* out = nullptr;
    uint32_t length = 0;
    Bytes badPublic = Tenant().publicDer;
    // Half of the encoding, so the outer DER length promises more bytes than follow.
    badPublic.resize(badPublic.size() / 2);
    EXPECT_EQ(EncryptFEK(sender.get(), badPublic.data(), static_cast<uint32_t>(badPublic.size()),
                         &out, &length),
              VARNORV_CRYPT_ERR_INPUT);
    EXPECT_EQ(EncryptFEK(sender.get(), Tenant().privateDer.data(),
                         static_cast<uint32_t>(Tenant().privateDer.size()), &out, &length),
              VARNORV_CRYPT_ERR_INPUT);
    // The receiver still holds no key, as the unwraps above were refused, so there is nothing to
    // wrap.
    EXPECT_EQ(EncryptFEK(receiver.get(), Tenant().publicDer.data(),
                         static_cast<uint32_t>(Tenant().publicDer.size()), &out, &length),
              VARNORV_CRYPT_ERR_STATE);
    EXPECT_EQ(out, nullptr);

    // A well-formed SubjectPublicKeyInfo that parses without error. It must be refused for its key
    // type, not for its encoding.
    EVP_PKEY* ec = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    unsigned char* der = nullptr;
    int n = i2d_PUBKEY(ec, &der);
    Bytes ecPublic(der, der + n);
    OPENSSL_free(der);
    EVP_PKEY_free(ec);
    EXPECT_EQ(EncryptFEK(sender.get(), ecPublic.data(), static_cast<uint32_t>(ecPublic.size()),
                         &out, &length),
              VARNORV_CRYPT_ERR_INPUT);
    EXPECT_EQ(ERR_peek_error(), 0u);
}
