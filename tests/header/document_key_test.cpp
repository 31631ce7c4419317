// The document key of a header: generation, wrapping, unwrapping, installation, the records'
// blob value, and the export and import of the key block.
#include "header/document_key.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "header/header_v1.h"
#include "support/tenant_fixture.h"
#include "varnorv/crypt.h"

using namespace varnorv;

namespace {

using tenant::GenerateHeader;
using tenant::TestHeader;

// Two empty fixtures over the same base. The suite name alone separates the key tests from the
// export and import tests, so either group can be picked with a test filter.
class DocumentKey : public tenant::WithRecoverySettings {};
class KeyExport : public tenant::WithRecoverySettings {};

// Returns a copy, so a test can lock or change the header and still compare with the earlier key.
// Only GetFEKLength() bytes are taken, which makes keys of different length unequal even when one
// begins with the other.
std::vector<uint8_t> KeyOf(TestHeader& header) {
    return std::vector<uint8_t>(header.GetFEK(), header.GetFEK() + header.GetFEKLength());
}

std::string Base64Of(const std::string& text) {
    // The vector starts zero-filled and is one byte longer than the reported length, so the string
    // built from out.data() finds a terminator. "my tag", for example, has 6 bytes and becomes 8
    // characters.
    std::vector<char> out(
        static_cast<size_t>(Base64GetEncodeLength(static_cast<uint32_t>(text.size()))) + 1);
    Base64Encode(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
                 out.data());
    return std::string(out.data());
}

// Exports in two calls: the first has no buffer and learns the record length, the second fills a
// buffer of exactly that size. The checks are EXPECT and not ASSERT because ASSERT can only be
// used in a function that returns void.
std::vector<uint8_t> Export(TestHeader& header) {
    uint32_t length = 0;
    EXPECT_EQ(header.ExportKeyBlock(nullptr, &length), ZAV_ERR_BUFFER_TOO_SMALL);
    std::vector<uint8_t> record(length);
    EXPECT_EQ(header.ExportKeyBlock(record.data(), &length), ZAV_OK);
    return record;
}

TEST_F(DocumentKey, GeneratedKeyFillsTheKeyBlockAndTheNonce) {
    auto header = GenerateHeader();
    EXPECT_EQ(header->GetFEKLength(), 32u);
    EXPECT_NE(header->GetNonce(), 0u);
    EXPECT_STREQ(header->GetFEKAlgorithm(), "RSA/ECB/OAEPWithSHA1AndMGF1Padding");
    EXPECT_NE(header->GetEncryptedFEK(), nullptr);
    // Without a tag the blob is the eFEK text alone, with no semicolon behind it.
    EXPECT_EQ(header->blob, header->GetEncryptedFEK());

    const std::vector<uint8_t> first = KeyOf(*header);
    const uint64_t firstNonce = header->GetNonce();
    // A second call replaces both the key and the nonce, which is why the old values were copied
    // out first.
    EXPECT_EQ(header->GenerateFEK(), ZAV_OK);
    EXPECT_NE(KeyOf(*header), first);
    EXPECT_NE(header->GetNonce(), firstNonce);
}

TEST_F(DocumentKey, WrappedKeyOpensWithTheTenantsPrivateKey) {
    auto header = GenerateHeader();
    const std::vector<uint8_t> key = KeyOf(*header);
    // A null key with length 0 is the accepted way to lock a header. The plain key goes and the
    // eFEK stays, so there is still something to unwrap.
    ASSERT_EQ(header->SetFEK(nullptr, 0, 0), ZAV_OK);

    EXPECT_EQ(header->UnwrapFEK(tenant::TenantKeys().privateKey.c_str()), ZAV_OK);
    EXPECT_EQ(KeyOf(*header), key);
    // IsValid() is asked last because it also rejects an installed key that does not fit the
    // signature.
    EXPECT_TRUE(header->IsValid());
}

// With a key installed, UnwrapFEK returns ZAV_OK without judging its argument. The same two
// arguments fail on a locked header, so ZAV_OK here does not show that a private key is usable.
TEST_F(DocumentKey, UnwrapWithAKeyPresentChangesNothing) {
    auto header = GenerateHeader();
    const std::vector<uint8_t> key = KeyOf(*header);
    EXPECT_EQ(header->UnwrapFEK(nullptr), ZAV_OK);
    EXPECT_EQ(header->UnwrapFEK("not base64!"), ZAV_OK);
    EXPECT_EQ(KeyOf(*header), key);
}

// The failures run on one header, so each of them has to leave it locked. A key that slipped in
// would make the next call return ZAV_OK at once.
TEST_F(DocumentKey, UnwrapFailuresOfALockedHeader) {
    auto header = GenerateHeader();
    ASSERT_EQ(header->SetFEK(nullptr, 0, 0), ZAV_OK);
    EXPECT_EQ(header->UnwrapFEK(nullptr), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(header->UnwrapFEK("not base64!"), ZAV_ERR_BASE64_DECODE);
    // This private key is readable but belongs to another pair, so the fault shows only when the
    // eFEK is decrypted and not when the text is decoded.
    EXPECT_EQ(header->UnwrapFEK(tenant::OtherKeys().privateKey.c_str()), ZAV_ERR_DECRYPT);
    EXPECT_FALSE(header->HasFEK());

    // The eFEK is dropped last because the cases above need it. Without it even the right private
    // key has nothing to open.
    header->ClearEncryptedFEK();
    EXPECT_EQ(header->UnwrapFEK(tenant::TenantKeys().privateKey.c_str()), ZAV_ERR_NOT_READY);
}

TEST_F(DocumentKey, UnwrappedKeyThatMissesTheSignatureStaysInstalled) {
    auto header = GenerateHeader();
    const std::vector<uint8_t> key = KeyOf(*header);
    ASSERT_EQ(header->SetFEK(nullptr, 0, 0), ZAV_OK);
    // The name is changed directly and the records are not signed again, so the stored signature
    // still belongs to the old name.
    header->name = "renamed.docx";
    // The key is installed before the header is checked. A caller that gets ZAV_ERR_INVALID_HEADER
    // therefore holds an unlocked header and has to lock it if the key must not remain.
    EXPECT_EQ(header->UnwrapFEK(tenant::TenantKeys().privateKey.c_str()), ZAV_ERR_INVALID_HEADER);
    EXPECT_TRUE(header->HasFEK());
    EXPECT_EQ(KeyOf(*header), key);
}

TEST_F(DocumentKey, RewrapKeepsTheOldEncryptedKeyWhenThePublicKeyIsUnreadable) {
    auto header = GenerateHeader();
    // Both texts are copied into strings, since a pointer into the header could change together
    // with it and would then prove nothing.
    const std::string efek = header->GetEncryptedFEK();
    const std::string blob = header->blob;
    EXPECT_EQ(header->WrapFEK(nullptr), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(header->WrapFEK("not base64!"), ZAV_ERR_BASE64_DECODE);
    EXPECT_EQ(header->WrapFEK(""), ZAV_ERR_BASE64_DECODE);
    EXPECT_EQ(header->GetEncryptedFEK(), efek);
    EXPECT_EQ(header->blob, blob);

    ASSERT_EQ(header->SetFEK(nullptr, 0, 0), ZAV_OK);
    // The public key is good this time, but a locked header has no plain key to wrap. The old eFEK
    // must survive this refusal too, or the document key would be lost for good.
    EXPECT_EQ(header->WrapFEK(tenant::TenantKeys().publicKey.c_str()), ZAV_ERR_NOT_READY);
    EXPECT_EQ(header->GetEncryptedFEK(), efek);
}

TEST_F(DocumentKey, RewrapCarriesTheTagInTheBlob) {
    auto header = GenerateHeader();
    ASSERT_EQ(header->SetTag("label"), ZAV_OK);
    ASSERT_EQ(header->WrapFEK(tenant::TenantKeys().publicKey.c_str()), ZAV_OK);
    // The expected text is put together after the wrap because OAEP padding is random: wrapping
    // the same key again gives a different eFEK. The blob has to hold the new one, then a
    // semicolon and the tag in Base64.
    EXPECT_EQ(header->blob, std::string(header->GetEncryptedFEK()) + ";" + Base64Of("label"));
}

TEST_F(DocumentKey, CopyRefusesMoreThanTheKeyArea) {
    auto header = GenerateHeader();
    const std::vector<uint8_t> key = KeyOf(*header);
    // One byte more than the largest key, so the refused call with length 33 still names memory
    // that exists.
    uint8_t bytes[33];
    memset(bytes, 0xab, sizeof(bytes));
    EXPECT_EQ(header->CopyFEK(bytes, 33), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(header->CopyFEK(nullptr, 4), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(header->CopyFEK(bytes, 0), ZAV_ERR_INVALID_ARGUMENT);
    // Checked once after the three refusals, as none of them may touch the installed key.
    EXPECT_EQ(KeyOf(*header), key);

    EXPECT_EQ(header->CopyFEK(bytes, 32), ZAV_OK);
    EXPECT_EQ(header->GetFEKLength(), 32u);
    // A shorter key leaves nothing of the longer one behind it.
    EXPECT_EQ(header->CopyFEK(bytes, 16), ZAV_OK);
    EXPECT_EQ(header->GetFEKLength(), 16u);
    // Bytes 16 and up held 0xab after the 32-byte copy, so zeros here can only come from clearing
    // the rest of the key area.
    for (size_t i = 16; i < kFekCapacity; ++i) {
        EXPECT_EQ(header->keyBlock.fek[i], 0) << "byte " << i;
    }
}

TEST_F(DocumentKey, ForgettingTheKeyKeepsSizeAndKeyTime) {
    auto header = GenerateHeader();
    // Flags and expiry get values other than zero first, or the comparisons below would pass
    // without anything being cleared. The expiry lies ahead, so the key cache is not invalid
    // merely because time ran out.
    header->SetPermissions(1, 1, 1, 1, 1, 1, time(nullptr) + 100);
    header->keyBlock.keyTime = 42;
    header->ClearDocumentKey();
    const KeyBlock zero = {};
    EXPECT_EQ(memcmp(header->keyBlock.permissionFlags, zero.permissionFlags, 6), 0);
    EXPECT_EQ(memcmp(header->keyBlock.fek, zero.fek, kFekCapacity), 0);
    EXPECT_EQ(header->keyBlock.expiry, 0);
    // The size has to stay, because ImportKeyBlock refuses a record whose key block gives another
    // size.
    EXPECT_EQ(header->keyBlock.size, kKeyBlockSize);
    EXPECT_EQ(header->GetKeyTime(), 42u);
    EXPECT_FALSE(header->HasFEK());
    EXPECT_FALSE(header->IsKeyCacheValid());
}

// efek and tag are read for successful cases only. After a failure the loop compares with what the
// header held before the call.
struct BlobCase {
    const char* label;
    std::string blob;
    ZAVerror result;
    const char* efek;  // expected eFEK on success
    const char* tag;   // expected tag on success, null for none
};

// ParseBlob splits the text at the semicolon and takes either both parts or nothing. It does not
// test whether the eFEK can be opened: "AAAA" is just three bytes in Base64, far too short for an
// RSA result, and is accepted.
TEST_F(DocumentKey, BlobValues) {
    const std::string tagBase64 = Base64Of("my tag");
    const BlobCase cases[] = {
        {"eFEK alone", "AAAA", ZAV_OK, "AAAA", nullptr},
        {"eFEK and tag", "AAAA;" + tagBase64, ZAV_OK, "AAAA", "my tag"},
        {"empty tag part", "AAAA;", ZAV_OK, "AAAA", nullptr},
        {"no eFEK before the tag", ";" + tagBase64, ZAV_ERR_INVALID_FEK, nullptr, nullptr},
        {"empty text", "", ZAV_ERR_INVALID_FEK, nullptr, nullptr},
        {"tag part not Base64", "AAAA;***", ZAV_ERR_BASE64_DECODE, nullptr, nullptr},
    };
    for (const BlobCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto header = GenerateHeader();
        // The old tag serves both outcomes: a good blob without a tag must remove it, and a
        // refused blob must leave it alone.
        ASSERT_EQ(header->SetTag("old"), ZAV_OK);
        const std::string oldEfek = header->GetEncryptedFEK();
        const std::string oldBlob = header->blob;

        EXPECT_EQ(header->ParseBlob(c.blob.c_str()), c.result);
        if (c.result == ZAV_OK) {
            EXPECT_STREQ(header->GetEncryptedFEK(), c.efek);
            // The text is kept as it was given, so "AAAA;" keeps its semicolon although no tag
            // comes out of it.
            EXPECT_EQ(header->blob, c.blob);
            if (c.tag == nullptr) {
                EXPECT_EQ(header->GetTag(), nullptr);
                EXPECT_TRUE(header->tagBase64.empty());
            } else {
                EXPECT_STREQ(header->GetTag(), c.tag);
                EXPECT_EQ(header->tagBase64, tagBase64);
            }
        } else {
            // "AAAA;***" has a good first part and fails on the second. The tag must therefore be
            // decoded before the eFEK is replaced, or the header would be left with a new key text
            // and an old tag.
            EXPECT_EQ(header->GetEncryptedFEK(), oldEfek);
            EXPECT_EQ(header->blob, oldBlob);
            EXPECT_STREQ(header->GetTag(), "old");
        }
    }
    TestHeader header;
    EXPECT_EQ(header.ParseBlob(nullptr), ZAV_ERR_INVALID_ARGUMENT);
}

// The record is the container header (72), the key block (72), the signature length (4), the
// signature and one closing zero byte. With 64 signature characters that makes 72 + 72 + 4 + 64 +
// 1 = 213.
TEST_F(KeyExport, RecordLengthIsTheSignatureLengthAnd149) {
    auto header = GenerateHeader();
    ASSERT_EQ(header->signature.size(), 64u);
    uint32_t length = 0;
    EXPECT_EQ(header->ExportKeyBlock(nullptr, &length), ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 213u);
    // One byte too small and filled with 0xee, so a write before the size check would show in the
    // first byte.
    std::vector<uint8_t> small(212, 0xee);
    length = 212;
    EXPECT_EQ(header->ExportKeyBlock(small.data(), &length), ZAV_ERR_BUFFER_TOO_SMALL);
    // On this failure the length is an output: 212 went in and the 213 that are needed come back.
    EXPECT_EQ(length, 213u);
    EXPECT_EQ(small[0], 0xee);

    std::vector<uint8_t> record(240, 0xee);
    length = static_cast<uint32_t>(record.size());
    ASSERT_EQ(header->ExportKeyBlock(record.data(), &length), ZAV_OK);
    EXPECT_EQ(length, 213u);
    EXPECT_EQ(memcmp(record.data(), &header->containerHeader, 72), 0);
    EXPECT_EQ(memcmp(record.data() + 72, &header->keyBlock, 72), 0);
    uint32_t signatureLength = 0;
    memcpy(&signatureLength, record.data() + 144, 4);
    EXPECT_EQ(signatureLength, 64u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()) + 148, 64),
              header->signature);
    // Byte 212 is the record's own closing zero. Bytes 213 to 239 are spare room, which the export
    // clears as well although the reported length does not count them.
    for (size_t i = 212; i < record.size(); ++i) {
        EXPECT_EQ(record[i], 0) << "byte " << i;
    }
}

TEST_F(KeyExport, HeaderWithoutSignatureExportsNothing) {
    auto header = GenerateHeader();
    header->signature.clear();
    uint8_t buffer[300];
    uint32_t length = sizeof(buffer);
    // 300 bytes would be enough for any record of this header, so size is not the reason. The
    // missing signature is noticed before the buffer is looked at, hence the same answer for a
    // null buffer and an untouched length.
    EXPECT_EQ(header->ExportKeyBlock(buffer, &length), ZAV_ERR_NOT_READY);
    EXPECT_EQ(header->ExportKeyBlock(nullptr, &length), ZAV_ERR_NOT_READY);
    EXPECT_EQ(length, sizeof(buffer));
}

TEST_F(KeyExport, OwnRecordPutsTheExportedKeyBlockBack) {
    auto header = GenerateHeader();
    header->SetPermissions(1, 0, 1, 0, 1, 0, 1234);
    header->keyBlock.keyTime = 99;
    const std::vector<uint8_t> record = Export(*header);
    const KeyBlock exported = header->keyBlock;

    // Permissions, expiry, key and key time all change after the export, so each has to come back
    // from the record for the comparison of the whole block to hold.
    header->SetPermissions(0, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(header->SetFEK(nullptr, 0, 1), ZAV_OK);
    EXPECT_EQ(header->ImportKeyBlock(record.data(), static_cast<uint32_t>(record.size())), ZAV_OK);
    EXPECT_EQ(memcmp(&header->keyBlock, &exported, sizeof(KeyBlock)), 0);
    EXPECT_TRUE(header->HasFEK());
    EXPECT_TRUE(header->IsValid());
}

// The import ends with a rebuild of the recovery block, and the outcome of that decides what
// stays. An error puts the earlier key block back, while a warning keeps the imported one, so a
// result other than ZAV_OK does not mean that the key was refused.
TEST_F(KeyExport, ImportFollowsTheRecoveryBlockRebuild) {
    const struct {
        const char* what;
        void (*prepare)(TestHeader&);
        ZAVerror result;
        bool installed;
    } cases[] = {
        // A failed rebuild puts the header's own key block back.
        {"nothing a block could be built for", [](TestHeader& h) { h.containerHeader.nonce = 0; },
         ZAV_ERR_NOT_READY, false},
        // Without recovery settings the header carries no block, and the key still comes in.
        {"no recovery settings", [](TestHeader&) { v1_formats::UseRecoverySettings(nullptr); },
         ZAV_WARN_NO_RECOVERY_BLOCK, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One case takes the recovery settings away for every header, so they are set again on
        // each pass and the order of the cases does not matter.
        v1_formats::UseValidRecoverySettings();
        auto header = GenerateHeader();
        const std::vector<uint8_t> record = Export(*header);
        const KeyBlock exported = header->keyBlock;
        ASSERT_EQ(header->SetFEK(nullptr, 0, 3), ZAV_OK);
        const KeyBlock locked = header->keyBlock;
        // Runs after the export, so the record itself is good and only the header or the settings
        // are disturbed.
        c.prepare(*header);
        EXPECT_EQ(header->ImportKeyBlock(record.data(), static_cast<uint32_t>(record.size())),
                  c.result);
        const KeyBlock& expected = c.installed ? exported : locked;
        EXPECT_EQ(memcmp(&header->keyBlock, &expected, sizeof(KeyBlock)), 0);
        EXPECT_EQ(header->HasFEK(), c.installed);
    }
}

TEST_F(KeyExport, RecordThatDoesNotMatchTheHeaderIsRefusedWithoutChange) {
    auto header = GenerateHeader();
    const std::vector<uint8_t> good = Export(*header);
    // apply edits a copy of a good record, and shorten then cuts the last byte, 213 to 212,
    // without telling the record's contents.
    struct Fault {
        const char* label;
        void (*apply)(std::vector<uint8_t>*);
        bool shorten;
    };
    // The offsets follow the record layout: 68 is in the container header, 72 starts the key
    // block, 104 is 32 bytes into it, and 144 starts the signature length. 148 + 63 = 211 is the
    // last signature character, which shows that the comparison runs to the end.
    const Fault faults[] = {
        {"one byte short", [](std::vector<uint8_t>*) {}, true},
        {"other XML CRC", [](std::vector<uint8_t>* r) { (*r)[68] ^= 1; }, false},
        {"key block size not 72", [](std::vector<uint8_t>* r) { (*r)[72] = 71; }, false},
        {"other signature length", [](std::vector<uint8_t>* r) { (*r)[144] = 63; }, false},
        {"other signature text", [](std::vector<uint8_t>* r) { (*r)[148 + 63] ^= 1; }, false},
        {"FEK length above 32", [](std::vector<uint8_t>* r) { (*r)[104] = 33; }, false},
    };
    // The header is locked first. A record accepted by mistake would bring the key back and differ
    // from this snapshot.
    ASSERT_EQ(header->SetFEK(nullptr, 0, 5), ZAV_OK);
    const KeyBlock before = header->keyBlock;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.label);
        // Each pass starts from the good record, so one fault cannot hide behind another.
        std::vector<uint8_t> record = good;
        fault.apply(&record);
        if (fault.shorten) {
            record.pop_back();
        }
        // An exact-size copy, so that a read past the given length would be caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[record.size()]);
        memcpy(exact.get(), record.data(), record.size());
        EXPECT_EQ(header->ImportKeyBlock(exact.get(), static_cast<uint32_t>(record.size())),
                  ZAV_ERR_KEY_BLOCK_MISMATCH);
        EXPECT_EQ(memcmp(&header->keyBlock, &before, sizeof(KeyBlock)), 0);
    }
}

// This record is whole and undamaged and the headers differ only in what they were generated with,
// so the refusal comes from comparing the record with the header and not from its form.
TEST_F(KeyExport, RecordOfAnotherHeaderIsRefused) {
    auto first = GenerateHeader("a.docx");
    auto second = GenerateHeader("b.docx");
    const std::vector<uint8_t> record = Export(*first);
    EXPECT_EQ(second->ImportKeyBlock(record.data(), static_cast<uint32_t>(record.size())),
              ZAV_ERR_KEY_BLOCK_MISMATCH);
    EXPECT_EQ(second->ImportKeyBlock(nullptr, 300), ZAV_ERR_INVALID_ARGUMENT);
}

}  // namespace
