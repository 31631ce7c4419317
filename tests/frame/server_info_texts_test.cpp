// The server-info factory takes only texts that the records can carry: the tenant's ids, address
// and key id become values of every document's records, from the host or the service's answer.
#include <gtest/gtest.h>

#include "frame/server_info.h"
#include "varnorv/varnorv.h"

namespace {

// The tenant's ids, address and key id become values of every document's records.
TEST(ServerInfoTexts, FactoryRefusesTextsTheRecordsCannotCarry) {
    for (const char* bad : {"\x82\xa0", "a\x01", "\xc0\x80"}) {
        SCOPED_TRACE(testing::PrintToString(bad));
        for (int field = 0; field < 4; ++field) {
            const char* texts[4] = {"customer", "domain", "kms.example.test", "key-id"};
            texts[field] = bad;
            ZAVServerInfo* info = nullptr;
            EXPECT_EQ(ZAVCreateServerInfoPtrWithVersionEx(&info, 1700000000, texts[0], texts[1],
                                                          texts[2], "<html>", nullptr, texts[3], 2,
                                                          nullptr, nullptr, nullptr),
                      ZAV_ERR_INVALID_DATA);
            EXPECT_EQ(info, nullptr);
        }
    }
    ZAVServerInfo* info = nullptr;
    ASSERT_EQ(ZAVCreateServerInfoPtrWithVersionEx(&info, 1700000000, "c\xc3\xa9", "domain",
                                                  "kms.example.test", "<html>", nullptr, "key-id",
                                                  2, nullptr, nullptr, nullptr),
              ZAV_OK);
    info->Release();
}

}  // namespace
