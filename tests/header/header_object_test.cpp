// The version-1 header object: its default state, the simple operations, the key checks of
// SetFEK, the template, the records text and the size operations.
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

class HeaderObject : public tenant::WithRecoverySettings {};

// Lies in the unnamed namespace, so a function of the same name in another test source does not
// collide when they are linked.
std::vector<uint8_t> KeyOf(TestHeader& header) {
    return std::vector<uint8_t>(header.GetFEK(), header.GetFEK() + header.GetFEKLength());
}

// An empty header answers instead of failing, but in two ways: name, algorithm and version string
// are empty texts, while eFEK and template are null. Callers must test the last two before using
// them as text.
TEST_F(HeaderObject, DefaultObjectHoldsNothing) {
    TestHeader header;
    // Starts as ZAV_OK, so the ZAV_ERR_NOT_READY below must have been written by the call.
    ZAVerror err = ZAV_OK;
    char buffer[16];
    EXPECT_EQ(header.GetStatus(), ZAV_ERR_NOT_READY);
    EXPECT_FALSE(header.IsValid());
    EXPECT_EQ(header.GetVersion(), 0u);
    EXPECT_STREQ(header.GetName(), "");
    EXPECT_STREQ(header.GetFEKAlgorithm(), "");
    EXPECT_STREQ(header.GetVersionString(), "");
    EXPECT_EQ(header.GetEncryptedFEK(), nullptr);
    EXPECT_EQ(header.GetHtmlTemplate(), nullptr);
    EXPECT_FALSE(header.HasFEK());
    EXPECT_EQ(header.keyBlock.size, kKeyBlockSize);
    EXPECT_EQ(header.GetRecordsXml(buffer, sizeof(buffer), &err), 0u);
    EXPECT_EQ(err, ZAV_ERR_NOT_READY);
    // The server info is there from the start, so its pointer can be used without a check even on
    // an empty header.
    EXPECT_EQ(header.GetServerInfo()->GetVersion(), 0u);
}

// Getters answer null or 0, the owner and channel setters ZAV_ERR_NOT_SUPPORTED, and the custom
// data calls ZAV_ERR_INVALID_ARGUMENT. The buffers passed are real ones, so the refusal is not
// about them.
TEST_F(HeaderObject, VersionOneAnswersOfTheVersionTwoOperations) {
    TestHeader header;
    char name[8];
    char value[8];
    uint32_t nameLength = sizeof(name);
    uint32_t valueLength = sizeof(value);
    EXPECT_EQ(header.GetCustomData(0, name, &nameLength, value, &valueLength, true),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(header.GetCustomDataCount(true), 0u);
    EXPECT_EQ(header.GetCustomDataCount(false), 0u);
    EXPECT_EQ(header.AddCustomData("n", "v", false), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(header.GetOwnerId(), nullptr);
    EXPECT_EQ(header.SetOwnerId("owner"), ZAV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(header.GetEncryptionChannel(), nullptr);
    EXPECT_EQ(header.SetEncryptionChannel("channel"), ZAV_ERR_NOT_SUPPORTED);
    // These two do not depend on any content and answer on an empty header too.
    EXPECT_EQ(header.GetMaxHeaderSize(), 0x28000u);
    EXPECT_EQ(header.GetPlainChunkSize(), 512u);
}

TEST_F(HeaderObject, ReleaseFreesHeadersOfAnyStatus) {
    ZAVDocumentHeaderImpl* empty = new ZAVDocumentHeaderImpl();
    // Release() frees the object, so the pointer is dead after this line and there is no delete.
    // Only objects made with new may go this way.
    empty->AsInterface()->Release();
    ZAVServerInfoImpl server;
    tenant::InitTenant(&server);
    ZAVDocumentHeaderImpl* generated = new ZAVDocumentHeaderImpl(&server, "a", 1, nullptr);
    ZAVDocumentHeader* asHost = generated->AsInterface();
    // FromInterface must undo AsInterface exactly, since the host holds just the interface pointer
    // and the object is found again from it.
    EXPECT_EQ(ZAVDocumentHeaderImpl::FromInterface(asHost), generated);
    asHost->Release();
}

TEST_F(HeaderObject, ResetWipesTheKeyAndReturnsToTheDefaultState) {
    auto header = GenerateHeader();
    ASSERT_TRUE(header->HasFEK());
    // Gives flags and expiry values first, so that the zero expiry below shows a wipe and not the
    // state after generation.
    header->SetPermissions(1, 1, 1, 1, 1, 1, 5);
    header->Reset();
    const uint8_t zeros[kFekCapacity] = {};
    EXPECT_EQ(memcmp(header->keyBlock.fek, zeros, sizeof(zeros)), 0);
    // The size is the one field of the key block checked here that does not become zero. An empty
    // header has it as well.
    EXPECT_EQ(header->keyBlock.size, kKeyBlockSize);
    EXPECT_EQ(header->keyBlock.expiry, 0);
    EXPECT_FALSE(header->HasFEK());
    EXPECT_EQ(header->GetEncryptedFEK(), nullptr);
    EXPECT_TRUE(header->blob.empty());
    EXPECT_TRUE(header->recordsXml.empty());
    EXPECT_TRUE(header->recoveryData.empty());
    EXPECT_EQ(header->GetHtmlTemplate(), nullptr);
    EXPECT_EQ(header->GetStatus(), ZAV_ERR_NOT_READY);
    EXPECT_STREQ(header->GetName(), "");
    EXPECT_TRUE(header->GetServerInfo()->IsEmpty());
}

// Each row damages one part of a fresh header. A warning status does not make a header invalid,
// and neither does a missing signature, so code that needs a signature has to check for it
// separately, as ExportKeyBlock does.
TEST_F(HeaderObject, ValidityNeedsEveryPartOfTheHeader) {
    const struct {
        const char* what;
        void (*change)(TestHeader&);
        bool valid;
    } cases[] = {
        {"as generated", [](TestHeader&) {}, true},
        {"warning status", [](TestHeader& h) { h.status = ZAV_WARN_NO_RECOVERY_BLOCK; }, true},
        {"failed status", [](TestHeader& h) { h.status = ZAV_ERR_SERVICE_CLIENT; }, false},
        {"no name", [](TestHeader& h) { h.name.clear(); }, false},
        {"no eFEK", [](TestHeader& h) { h.encryptedFek.Reset(); }, false},
        {"no XML length", [](TestHeader& h) { h.containerHeader.xmlLength = 0; }, false},
        {"no records text", [](TestHeader& h) { h.recordsXml.Reset(); }, false},
        {"other XML CRC", [](TestHeader& h) { h.containerHeader.xmlCrc ^= 1; }, false},
        {"no signature", [](TestHeader& h) { h.signature.clear(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto header = GenerateHeader();
        c.change(*header);
        EXPECT_EQ(header->IsValid(), c.valid);
    }
}

TEST_F(HeaderObject, ValidHeaderWithoutKeyCannotDecrypt) {
    auto header = GenerateHeader();
    ZAVerror err = ZAV_OK;
    ASSERT_TRUE(header->CanDecrypt(&err));
    EXPECT_EQ(err, ZAV_OK);
    // The key time is stored although no key comes with it.
    EXPECT_EQ(header->SetFEK(nullptr, 0, 77), ZAV_OK);
    EXPECT_FALSE(header->HasFEK());
    EXPECT_EQ(header->GetKeyTime(), 77u);
    // Validity and possession of a key are two questions. A locked header stays valid, and
    // CanDecrypt adds the test for the key with an error code of its own.
    EXPECT_TRUE(header->IsValid());
    EXPECT_FALSE(header->CanDecrypt(&err));
    EXPECT_EQ(err, ZAV_ERR_NO_FEK);
    // The error pointer is optional.
    EXPECT_FALSE(header->CanDecrypt(nullptr));
}

TEST_F(HeaderObject, WrongKeyStaysInstalledAndMakesTheHeaderInvalid) {
    auto header = GenerateHeader();
    const std::vector<uint8_t> rightKey = KeyOf(*header);
    std::vector<uint8_t> wrongKey = rightKey;
    // One flipped bit gives a key of the right length, so nothing but the comparison with the
    // signature can expose it.
    wrongKey[0] ^= 0x01;

    // SetFEK installs first and checks afterwards. The error leaves the wrong key and its key time
    // in place, and the caller has to set the right key or lock the header.
    EXPECT_EQ(header->SetFEK(wrongKey.data(), 32, 5), ZAV_ERR_INVALID_HEADER);
    EXPECT_TRUE(header->HasFEK());
    EXPECT_EQ(KeyOf(*header), wrongKey);
    EXPECT_EQ(header->GetKeyTime(), 5u);
    EXPECT_FALSE(header->IsValid());

    // The failed attempt harmed neither the records nor the signature, so setting the right key is
    // enough to make the header valid again.
    EXPECT_EQ(header->SetFEK(rightKey.data(), 32, 6), ZAV_OK);
    EXPECT_TRUE(header->IsValid());
    EXPECT_EQ(header->GetKeyTime(), 6u);
}

TEST_F(HeaderObject, SetFEKArgumentFaultsChangeNothing) {
    auto header = GenerateHeader();
    const std::vector<uint8_t> key = KeyOf(*header);
    // A known value, so that the check at the end would notice a key time stored by a refused
    // call.
    header->keyBlock.keyTime = 9;
    EXPECT_EQ(header->SetFEK(nullptr, 5, 1), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(header->SetFEK(key.data(), -1, 1), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(KeyOf(*header), key);
    EXPECT_EQ(header->GetKeyTime(), 9u);
}

TEST_F(HeaderObject, OverlongKeyIsRefusedButTheKeyTimeIsTaken) {
    auto header = GenerateHeader();
    const std::vector<uint8_t> key = KeyOf(*header);
    const uint8_t longKey[33] = {1};
    // The order inside SetFEK shows here. A null key with a length and a negative length are
    // refused before anything is stored, but a key too long for the key area is refused only after
    // the key time was taken, so 4 remains next to the old key.
    EXPECT_EQ(header->SetFEK(longKey, 33, 4), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(KeyOf(*header), key);
    EXPECT_EQ(header->GetKeyTime(), 4u);
}

TEST_F(HeaderObject, CanEncryptNeedsTenantIdsAndATemplate) {
    auto header = GenerateHeader();
    // Starts as an error, so ZAV_OK must have been written by the successful call.
    ZAVerror err = ZAV_ERR_UNEXPECTED;
    EXPECT_TRUE(header->CanEncrypt(&err));
    EXPECT_EQ(err, ZAV_OK);

    // Without its own template the server info's one serves.
    ASSERT_TRUE(header->AssignHtmlTemplate(nullptr));
    EXPECT_TRUE(header->CanEncrypt(&err));

    header->serverInfo.SetHtmlTemplate(nullptr);
    EXPECT_FALSE(header->CanEncrypt(&err));
    EXPECT_EQ(err, ZAV_ERR_NO_TEMPLATE);

    // The template is still missing here, yet the answer changes to ZAV_ERR_NOT_READY. The tenant
    // ids are therefore tested before the template.
    header->serverInfo.customerId.clear();
    EXPECT_FALSE(header->CanEncrypt(&err));
    EXPECT_EQ(err, ZAV_ERR_NOT_READY);

    header->signature.clear();
    EXPECT_FALSE(header->CanEncrypt(&err));
    EXPECT_EQ(err, ZAV_ERR_NOT_READY);
}

// The length is set to 20 whether or not the call succeeds, so only the return value tells whether
// bytes were written: 0 for a null buffer or room for 19, and 20 when there is room for 24.
TEST_F(HeaderObject, IdHashNeedsTwentyBytes) {
    auto header = GenerateHeader();
    uint8_t expected[20];
    uint32_t expectedLength = sizeof(expected);
    ASSERT_EQ(header->serverInfo.GetIdHash(expected, &expectedLength), 20u);

    uint8_t buffer[24] = {};
    uint32_t length = 0;
    EXPECT_EQ(header->GetIdHash(nullptr, &length), 0u);
    EXPECT_EQ(length, 20u);
    length = 19;
    EXPECT_EQ(header->GetIdHash(buffer, &length), 0u);
    EXPECT_EQ(length, 20u);
    length = sizeof(buffer);
    EXPECT_EQ(header->GetIdHash(buffer, &length), 20u);
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(memcmp(buffer, expected, 20), 0);
}

TEST_F(HeaderObject, RecordsXmlNeedsRoomForItsTerminator) {
    auto header = GenerateHeader();
    const std::string text = header->RecordsText();
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.size(), header->containerHeader.xmlLength);

    // Eight bytes longer than the text and filled with 'x', so that whatever the call leaves
    // behind the text can be seen.
    std::vector<char> buffer(text.size() + 8, 'x');
    ZAVerror err = ZAV_OK;
    // Room for the text alone is one byte short, because the terminator needs a place too.
    EXPECT_EQ(header->GetRecordsXml(buffer.data(), static_cast<uint32_t>(text.size()), &err), 0u);
    EXPECT_EQ(err, ZAV_ERR_BUFFER_TOO_SMALL);
    // A null buffer counts as too small and not as a bad argument, whatever length is claimed for
    // it.
    EXPECT_EQ(header->GetRecordsXml(nullptr, 100000, &err), 0u);
    EXPECT_EQ(err, ZAV_ERR_BUFFER_TOO_SMALL);

    EXPECT_EQ(header->GetRecordsXml(buffer.data(), static_cast<uint32_t>(buffer.size()), &err),
              text.size());
    EXPECT_EQ(err, ZAV_OK);
    EXPECT_EQ(std::string(buffer.data()), text);
    // The return value leaves out the terminator, and the call clears the whole rest of the buffer
    // and not just one byte.
    for (size_t i = text.size(); i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], 0) << "byte " << i;
    }
}

// An encrypted document is the content offset, the content and 512 more bytes. 1000 bytes of
// content give 163840 + 1000 + 512 = 165352. Near the top of the range, UINT32_MAX - 100 plus
// 164352 would wrap around to 164251, a size that looks real.
TEST_F(HeaderObject, SizesCountTheContentOffsetAndTheTrailingUnit) {
    auto header = GenerateHeader();
    const uint32_t offset = header->GetContentOffset();
    ASSERT_EQ(offset, 0x28000u);
    EXPECT_EQ(header->GetDecryptedSize(offset + 511), 0u);
    // Exactly the overhead means empty content, and one byte less cannot be a whole document. Both
    // answer 0, so the result alone does not tell them apart.
    EXPECT_EQ(header->GetDecryptedSize(offset + 512), 0u);
    EXPECT_EQ(header->GetDecryptedSize(offset + 513), 1u);
    EXPECT_EQ(header->GetEncryptedSize(0), offset + 512);
    EXPECT_EQ(header->GetEncryptedSize(1000), offset + 1512);
    // A size beyond 32 bits cannot be answered and must not wrap around to a small one.
    EXPECT_EQ(header->GetEncryptedSize(UINT32_MAX - 100), 0u);

    TestHeader empty;
    // Without generated content there is no offset to count with, and 0 stands for "no answer".
    EXPECT_EQ(empty.GetDecryptedSize(offset + 1000), 0u);
    EXPECT_EQ(empty.GetEncryptedSize(1000), 0u);
}

TEST_F(HeaderObject, TemplateBufferIsReusedForShorterTexts) {
    auto header = GenerateHeader();
    ASSERT_TRUE(header->SetHtmlTemplate("<html>a rather long template text</html>"));
    // Kept only to be compared. An equal address and an equal size afterwards show that no new
    // buffer was made.
    const uint8_t* buffer = header->htmlTemplate.data();
    const size_t size = header->htmlTemplate.size();
    ASSERT_TRUE(header->SetHtmlTemplate("<p>"));
    EXPECT_STREQ(header->GetHtmlTemplate(), "<p>");
    EXPECT_EQ(header->htmlTemplate.data(), buffer);
    EXPECT_EQ(header->htmlTemplate.size(), size);
    // The old text behind the new one is gone.
    for (size_t i = 4; i < size; ++i) {
        EXPECT_EQ(header->htmlTemplate.data()[i], 0) << "byte " << i;
    }
    // Three characters and the terminator. The length follows the text and not the larger buffer.
    EXPECT_EQ(header->containerHeader.templateLength, 4u);

    // A text taken from the header itself survives being set again, in the same buffer.
    ASSERT_TRUE(header->SetHtmlTemplate(header->GetHtmlTemplate() + 1));
    EXPECT_STREQ(header->GetHtmlTemplate(), "p>");
    EXPECT_EQ(header->htmlTemplate.data(), buffer);
    for (size_t i = 3; i < size; ++i) {
        EXPECT_EQ(header->htmlTemplate.data()[i], 0) << "byte " << i;
    }
}

TEST_F(HeaderObject, RemovingTheTemplateLaysOutWithTheServerTemplate) {
    auto header = GenerateHeader();
    ASSERT_TRUE(header->SetHtmlTemplate("<p>"));
    // Makes sure that the length belongs to the header's own template first, so the change after
    // the removal can be seen.
    ASSERT_EQ(header->containerHeader.templateLength, 4u);
    ASSERT_TRUE(header->SetHtmlTemplate(nullptr));
    EXPECT_EQ(header->GetHtmlTemplate(), nullptr);
    // With no template of its own the header is laid out for the server's, terminator included.
    // The length therefore does not become 0 although GetHtmlTemplate() is null.
    EXPECT_EQ(header->containerHeader.templateLength,
              strlen(header->serverInfo.GetHtmlTemplate()) + 1);
}

TEST_F(HeaderObject, FailedSerialisationDropsTheRecordsButKeepsTheirLengthAndCrc) {
    auto header = GenerateHeader();
    ASSERT_TRUE(header->IsValid());
    const uint32_t xmlLength = header->containerHeader.xmlLength;
    const uint32_t xmlCrc = header->containerHeader.xmlCrc;
    header->name.clear();
    EXPECT_EQ(header->SerializeRecords(), ZAV_ERR_MISSING_FIELD);
    EXPECT_TRUE(header->recordsXml.empty());
    // Length and CRC describe a text that is gone. They must not be read as a sign that records
    // exist, and IsValid() looks at the text itself for that reason.
    EXPECT_EQ(header->containerHeader.xmlLength, xmlLength);
    EXPECT_EQ(header->containerHeader.xmlCrc, xmlCrc);
    header->name = "report.docx";
    // Putting the name back is not enough, since the records are not rebuilt until
    // SerializeRecords() runs again.
    EXPECT_FALSE(header->IsValid());
    EXPECT_EQ(header->SerializeRecords(), ZAV_OK);
    EXPECT_TRUE(header->IsValid());
}

TEST_F(HeaderObject, SerialisationStoresLengthAndCrcOfTheText) {
    auto header = GenerateHeader();
    const std::string text = header->RecordsText();
    EXPECT_EQ(header->containerHeader.xmlLength, text.size());
    // The CRC starts from 0 and covers the text without its terminator, just as many bytes as
    // xmlLength says.
    EXPECT_EQ(header->containerHeader.xmlCrc,
              CalculateCRC(0, reinterpret_cast<const uint8_t*>(text.data()),
                           static_cast<uint32_t>(text.size())));
    // A changed records text no longer matches its CRC.
    header->recordsXml.data()[10] ^= 0x20;
    // The length still agrees after the flipped bit, so the CRC is what gives the change away.
    EXPECT_FALSE(header->IsValid());
}

// Records which of the implementations' own operations the shared code reaches.
class InstrumentedHeader : public TestHeader {
  public:
    using TestHeader::TestHeader;
    // Member initialisers run after the base constructor, so the counters start at 0 whatever the
    // generation did. Each override counts and then calls the base version, which leaves the
    // behaviour as it is.
    int builds = 0;
    int blobs = 0;
    int signings = 0;
    int recoveries = 0;

    ZAVerror BuildRecordsDocument(xmlDoc** out) override {
        ++builds;
        return TestHeader::BuildRecordsDocument(out);
    }
    void BuildBlob() override {
        ++blobs;
        TestHeader::BuildBlob();
    }
    ZAVerror BuildRecoveryData() override {
        ++recoveries;
        return TestHeader::BuildRecoveryData();
    }
    ZAVerror ComputeSignature(std::string* out, int32_t kind) override {
        ++signings;
        return TestHeader::ComputeSignature(out, kind);
    }
};

TEST_F(HeaderObject, SharedOperationsReachTheOverrides) {
    ZAVServerInfoImpl server;
    tenant::InitTenant(&server);
    // While a base constructor runs, virtual calls go to the base versions, so generating the
    // header does not reach the counting overrides.
    InstrumentedHeader header(&server, "report.docx", 1, nullptr);
    // The constructor ran as the base class; from here on the overrides are in place.
    ASSERT_TRUE(header.HasFEK());

    // Setting a tag changes the blob, so the blob, the records and the signature are each made
    // once. The recovery data is only required to be rebuilt at least once.
    EXPECT_EQ(header.SetTag("tag"), ZAV_OK);
    EXPECT_EQ(header.blobs, 1);
    EXPECT_EQ(header.signings, 1);
    EXPECT_EQ(header.builds, 1);
    EXPECT_GE(header.recoveries, 1);

    EXPECT_TRUE(header.IsValid());
    // IsValid() computes the signature again to compare it with the stored one, so with a key
    // present every check costs one more signing.
    EXPECT_EQ(header.signings, 2);

    EXPECT_EQ(header.WrapFEK(tenant::TenantKeys().publicKey.c_str()), ZAV_OK);
    // Wrapping makes a new eFEK, and the blob that contains it has to be built again.
    EXPECT_EQ(header.blobs, 2);
}

}  // namespace
