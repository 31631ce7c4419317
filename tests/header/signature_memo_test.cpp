// The remembered outcome of the signature check: every input of the check forgets it, so a
// repeated check answers what a fresh computation would.
#include "header/signature_memo.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "header/header_v2_fixture.h"
#include "header/signature.h"
#include "support/tenant_fixture.h"

using namespace varnorv;

namespace {

using tenant::GenerateHeader;
using tenant::TestHeader;

// Checks that a remembered signature outcome is dropped once something it was computed from
// changes. The tests for the two header versions build tables of changes with their undoings and
// hand them to one template helper, which verifies, changes, compares with a check done anew, and
// undoes. The other tests put the same question to IsValid and SetFEK, where a stale answer would
// let a changed header or a wrong key pass.
class SignatureMemoCheck : public tenant::WithRecoverySettings {};

// Changes one input of a header's signature check and changes it back.
template <typename Header>
struct Change {
    const char* input;
    std::function<void(Header&)> apply;
    std::function<void(Header&)> undo;
};

// After a check has been remembered, each change gives the fresh computation's answer (for every
// signed input a mismatch), forms other inputs for the memo, and its undoing gives 0 again.
template <typename Header>
void ExpectEachChangeForgets(const std::function<std::unique_ptr<Header>()>& make,
                             const std::vector<Change<Header>>& changes) {
    for (const auto& change : changes) {
        SCOPED_TRACE(change.input);
        auto header = make();
        ASSERT_EQ(header->VerifySignature(), ZAV_OK);
        // The first call computes and the second can be answered from memory, so the change below
        // meets a remembered outcome.
        ASSERT_EQ(header->VerifySignature(), ZAV_OK);
        std::string before;
        ASSERT_TRUE(header->SignatureCheckInputs(&before));
        // The key is copied and compared apart from the inputs text, since a change of key need
        // not show up there. A key one byte shorter also counts as different, even though its
        // remaining bytes are equal.
        const std::string fek(reinterpret_cast<const char*>(header->keyBlock.fek),
                              header->keyBlock.fekLength);
        change.apply(*header);
        std::string after;
        ASSERT_TRUE(header->SignatureCheckInputs(&after));
        const std::string changedFek(reinterpret_cast<const char*>(header->keyBlock.fek),
                                     header->keyBlock.fekLength);
        EXPECT_TRUE(after != before || changedFek != fek);
        // The expected value is computed and not written down, because a change need not touch a
        // signed field. The kind is fixed here, so make must give headers signed with SHA-384.
        EXPECT_EQ(header->VerifySignature(), header->CheckSignatureOfKind(kSignatureKindSha384));
        change.undo(*header);
        EXPECT_EQ(header->VerifySignature(), ZAV_OK);
        EXPECT_TRUE(header->IsValid());
    }
}

TEST_F(SignatureMemoCheck, EveryInputOfAVersionOneCheckForgetsTheOutcome) {
    using H = TestHeader;
    // Each apply has an exact inverse: a flip with ^= 1 undoes itself, an appended x is popped,
    // and the blob loses the 5 characters of ;dA== again. The records text is not in the version-1
    // signed input, yet the helper still demands that the memo sees it change.
    const std::vector<Change<H>> changes = {
        {"name", [](H& h) { h.name += "x"; }, [](H& h) { h.name.pop_back(); }},
        {"creation time", [](H& h) { h.creationTime += 1; }, [](H& h) { h.creationTime -= 1; }},
        {"encryption time", [](H& h) { h.encryptionTime += 1; },
         [](H& h) { h.encryptionTime -= 1; }},
        {"UUID", [](H& h) { h.uuid.bytes[15] ^= 1; }, [](H& h) { h.uuid.bytes[15] ^= 1; }},
        {"customer id", [](H& h) { h.serverInfo.customerId += "x"; },
         [](H& h) { h.serverInfo.customerId.pop_back(); }},
        {"domain id", [](H& h) { h.serverInfo.domainId += "x"; },
         [](H& h) { h.serverInfo.domainId.pop_back(); }},
        {"key id", [](H& h) { h.serverInfo.keyId[0] ^= 1; },
         [](H& h) { h.serverInfo.keyId[0] ^= 1; }},
        {"FEK algorithm", [](H& h) { h.fekAlgorithm += "x"; },
         [](H& h) { h.fekAlgorithm.pop_back(); }},
        {"blob", [](H& h) { h.blob += ";dA=="; }, [](H& h) { h.blob.resize(h.blob.size() - 5); }},
        {"signature", [](H& h) { h.signature[0] ^= 1; }, [](H& h) { h.signature[0] ^= 1; }},
        {"key", [](H& h) { h.keyBlock.fek[0] ^= 1; }, [](H& h) { h.keyBlock.fek[0] ^= 1; }},
        {"key length", [](H& h) { h.keyBlock.fekLength -= 1; },
         [](H& h) { h.keyBlock.fekLength += 1; }},
        {"nonce", [](H& h) { h.containerHeader.nonce ^= 1; },
         [](H& h) { h.containerHeader.nonce ^= 1; }},
        {"records", [](H& h) { h.recordsXml.data()[0] ^= 1; },
         [](H& h) { h.recordsXml.data()[0] ^= 1; }},
    };
    ExpectEachChangeForgets<H>([] { return GenerateHeader(); }, changes);
}

TEST_F(SignatureMemoCheck, SignedFieldsAndKeyOfAVersionOneHeaderTurnItInvalidAfterACheck) {
    const std::vector<std::function<void(TestHeader&)>> changes = {
        [](TestHeader& h) { h.name += "x"; },
        [](TestHeader& h) { h.serverInfo.customerId += "x"; },
        [](TestHeader& h) { h.signature[0] ^= 1; },
        [](TestHeader& h) { h.keyBlock.fek[0] ^= 1; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        auto header = GenerateHeader();
        ASSERT_TRUE(header->IsValid());
        // IsValid is the sole call before and after the change, so it has to notice by itself that
        // its earlier answer no longer holds.
        changes[i](*header);
        EXPECT_FALSE(header->IsValid());
    }
}

TEST_F(SignatureMemoCheck, EveryInputOfAVersionTwoCheckForgetsTheOutcome) {
    using H = v2::TestHeaderV2;
    constexpr ZAVerror kMismatch = ZAV_ERR_INVALID_HEADER;
    // The signed fields of version 2 reach the check through the records document.
    auto reparsed = [](const std::string& from, const std::string& to, ZAVerror expected) {
        // The strings are captured by value because the returned function runs after the arguments
        // of reparsed are gone. The new text must be installed before ParseRecords, which reads
        // what the header holds.
        return [from, to, expected](H& h) {
            const std::string text = v2::Replaced(h.RecordsText(), from, to);
            varnorv::SecretBytes buffer;
            ASSERT_TRUE(buffer.AssignText(text.data(), text.size()));
            h.ReplaceRecordsXml(std::move(buffer));
            ASSERT_EQ(h.ParseRecords(), ZAV_OK);
            EXPECT_EQ(h.VerifySignature(), expected);
        };
    };
    // The blob gets four Base64 characters in front, one whole group, and loses them again. The
    // key flip hits byte 31, the last of 32, where the version-1 table flips the first.
    const std::vector<Change<H>> changes = {
        {"records name", reparsed("<name>report.docx<", "<name>report.doc<", kMismatch),
         reparsed("<name>report.doc<", "<name>report.docx<", ZAV_OK)},
        {"records blob", reparsed("<blob>", "<blob>QUJD", kMismatch),
         reparsed("<blob>QUJD", "<blob>", ZAV_OK)},
        {"signature", [](H& h) { h.signature[0] ^= 1; }, [](H& h) { h.signature[0] ^= 1; }},
        {"key", [](H& h) { h.keyBlock.fek[31] ^= 1; }, [](H& h) { h.keyBlock.fek[31] ^= 1; }},
        {"nonce", [](H& h) { h.containerHeader.nonce ^= 1; },
         [](H& h) { h.containerHeader.nonce ^= 1; }},
    };
    ExpectEachChangeForgets<H>([] { return v2::Generate(); }, changes);
}

TEST_F(SignatureMemoCheck, KeysInstalledOneAfterAnotherAreEachChecked) {
    auto header = v2::Generate();
    const std::string fek = header->Fek();
    const uint8_t wrong[32] = {1};
    EXPECT_EQ(header->SetFEK(reinterpret_cast<const uint8_t*>(fek.data()), 32, 0), ZAV_OK);
    // SetFEK answers with the outcome of the check. The key has the right length but is 1 followed
    // by 31 zero bytes, so an outcome kept from the good key before it would wrongly be success.
    EXPECT_EQ(header->SetFEK(wrong, 32, 0), ZAV_ERR_INVALID_HEADER);
    EXPECT_FALSE(header->IsValid());
    EXPECT_EQ(header->SetFEK(reinterpret_cast<const uint8_t*>(fek.data()), 32, 0), ZAV_OK);
    EXPECT_TRUE(header->IsValid());
}

}  // namespace
