// The encrypt functions refuse a header whose server header no key-service request can carry,
// however it came to be so: such a document could never be registered or unlocked.
#include <gtest/gtest.h>

#include <string>

#include "container/container_fixture.h"
#include "header/header_v2_fixture.h"
#include "header/signature.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

namespace {

using container_test::Bytes;
using container_test::PlainText;

// Each encrypt function, on a header whose server header has grown past the request's field
// behind the writers' back.
void ExpectEveryEncryptRefuses(ZAVDocumentHeader* header) {
    const Bytes plain = PlainText(100);
    for (const auto& encrypter : container_test::kEncrypters) {
        SCOPED_TRACE(encrypter.name);
        Bytes out;
        EXPECT_EQ(container_test::EncryptWith(encrypter, header, plain, &out),
                  ZAV_ERR_BUFFER_TOO_SMALL);
        // Nothing reaches a file.
        EXPECT_TRUE(!encrypter.byFile || out.empty());
    }
}

TEST(ServerHeaderRefusal, EncryptRefusesAVersion1HeaderPastTheBound) {
    std::unique_ptr<tenant::TestHeader> header = tenant::GenerateHeader();
    ASSERT_TRUE(header->CanEncrypt(nullptr));
    header->name.assign(3100, 'n');
    ASSERT_EQ(header->ComputeSignature(&header->signature, kSignatureKindSha384), ZAV_OK);
    ExpectEveryEncryptRefuses(header->AsInterface());
}

TEST(ServerHeaderRefusal, EncryptRefusesAVersion2HeaderPastTheBound) {
    std::unique_ptr<v2::TestHeaderV2> header = v2::Generate();
    ASSERT_TRUE(header->CanEncrypt(nullptr));
    header->ownerId.assign(3100, 'o');
    xmlDoc* built = nullptr;
    ASSERT_EQ(header->BuildRecordsDocument(&built), ZAV_OK);
    header->recordsDoc.reset(built);
    ASSERT_TRUE(header->IsValid());
    ExpectEveryEncryptRefuses(header->AsInterface());
}

}  // namespace
