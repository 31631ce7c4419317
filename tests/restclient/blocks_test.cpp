// The blocks cross into the product by byte offset; these checks write through the field names
// and read the bytes back where the product reads them.
#include <gtest/gtest.h>
#include <string.h>

#include "varnorv/restclient.h"

namespace {

template <typename Block>
const uint8_t* Bytes(const Block& block) {
    return reinterpret_cast<const uint8_t*>(&block);
}

}  // namespace

TEST(RecordBlocks, RequestFieldsLieAtTheirByteOffsets) {
    static DocumentRequest request = {};
    strcpy(request.requestText2, "b");
    strcpy(request.requestText1, "a");
    request.clientFlag = 0x5c;
    request.requestListCount = 0x01020304;
    request.editRequest = 1;
    const uint8_t* bytes = Bytes(request);
    EXPECT_EQ(bytes[6529], 'b');
    EXPECT_EQ(bytes[10625], 'a');
    EXPECT_EQ(bytes[4864], 0x5c);
    EXPECT_EQ(bytes[18820], 0x04);  // little-endian
    EXPECT_EQ(bytes[18823], 0x01);
    EXPECT_EQ(bytes[23008], 1);
}

TEST(RecordBlocks, SignInFieldsLieAtTheirByteOffsets) {
    static AuthContext context = {};
    strcpy(context.accessToken, "A");
    strcpy(context.refreshToken, "R");
    context.sessionExpiry = 0x0102030405060708LL;
    strcpy(context.userId, "U");
    const uint8_t* bytes = Bytes(context);
    EXPECT_EQ(bytes[384], 'A');
    EXPECT_EQ(bytes[4480], 'R');
    EXPECT_EQ(bytes[8592], 0x08);
    EXPECT_EQ(bytes[8599], 0x01);
    EXPECT_EQ(bytes[8608], 'U');
}

TEST(RecordBlocks, AnswerFieldsLieAtTheirByteOffsets) {
    UnlockResponse response = {};
    response.validitySeconds = -2;
    strcpy(response.documentKey, "K");
    EXPECT_EQ(Bytes(response)[8], 0xfe);
    EXPECT_EQ(Bytes(response)[11], 0xff);
    EXPECT_EQ(Bytes(response)[12], 'K');

    static ClientSettings settings = {};
    settings.version = 2;
    strcpy(settings.extraText2, "E");
    EXPECT_EQ(Bytes(settings)[3208], 2);
    EXPECT_EQ(Bytes(settings)[3480], 'E');

    DocumentPermission permissions[2] = {};
    permissions[1].permission = 1;
    EXPECT_EQ(Bytes(permissions)[132 + 128], 1);
}
