// The server header must fit a key-service request (3,069 bytes, whose Base64 text and NUL fill
// 4,096): generation and every writer of a server-header field refuse a change past that bound
// with -30010 and leave the header as it was, for both versions.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>

#include "frame/server_info.h"
#include "header/header_v1.h"
#include "support/tenant_fixture.h"
#include "varnorv/restclient_blocks.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

namespace {

// The longest server header whose Base64 text and NUL fit the request's 4,096-byte field.
constexpr size_t kBound = 3069;

struct HeaderRelease {
    void operator()(ZAVDocumentHeader* header) const { header->Release(); }
};
using HeaderPtr = std::unique_ptr<ZAVDocumentHeader, HeaderRelease>;

class ServerHeaderBound : public tenant::WithRecoverySettings {
  protected:
    // The server header text as a request would carry it.
    static size_t ServerHeaderLength(ZAVDocumentHeader* header) {
        char text[VARNORV_REQUEST_SERVER_HEADER_SIZE + 1024] = {};
        uint32_t length = sizeof(text) - 1;
        EXPECT_EQ(header->PrintServerHeader(text, &length), ZAV_OK);
        return strlen(text);
    }

    static ZAVerror Generate(uint32_t version, const std::string& name, HeaderPtr* out) {
        ZAVServerInfoImpl server;
        tenant::InitTenant(&server, version);
        ZAVDocumentHeader* header = nullptr;
        const ZAVerror result = ZAVGenerateHeader(&server, name.c_str(), 1600000000, &header);
        out->reset(header);
        return result;
    }

    // The name that gives a server header of exactly length bytes.
    static std::string NameFor(uint32_t version, size_t length) {
        const std::string probeName(100, 'n');
        HeaderPtr probe;
        EXPECT_EQ(Generate(version, probeName, &probe), ZAV_OK);
        const size_t fixedPart = ServerHeaderLength(probe.get()) - probeName.size();
        return std::string(length - fixedPart, 'n');
    }
};

TEST_F(ServerHeaderBound, GenerationStopsAtTheRequestField) {
    for (const uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        const std::string name = NameFor(version, kBound);
        HeaderPtr fits;
        ASSERT_EQ(Generate(version, name, &fits), ZAV_OK);
        EXPECT_EQ(ServerHeaderLength(fits.get()), kBound);

        HeaderPtr tooLong;
        EXPECT_EQ(Generate(version, name + "n", &tooLong), ZAV_ERR_BUFFER_TOO_SMALL);
        EXPECT_EQ(tooLong, nullptr);
    }
}

// Every writer of a server-header field: at the bound it succeeds, one step past it it answers
// -30010 with the records, signature and field as they were.
TEST_F(ServerHeaderBound, WritersOfServerHeaderFieldsStopAtTheBound) {
    using Change = std::function<ZAVerror(ZAVDocumentHeader*, const std::string&)>;
    using Field = std::function<std::string(ZAVDocumentHeader*)>;
    auto text = [](const char* value) { return std::string(value != nullptr ? value : ""); };
    const struct Case {
        const char* label;
        uint32_t version;
        Change change;
        Field field;
    } cases[] = {
        {"v1 tag", 1,
         [](ZAVDocumentHeader* h, const std::string& t) { return h->SetTag(t.c_str()); },
         [&](ZAVDocumentHeader* h) { return text(h->GetTag()); }},
        {"v2 tag", 2,
         [](ZAVDocumentHeader* h, const std::string& t) { return h->SetTag(t.c_str()); },
         [&](ZAVDocumentHeader* h) { return text(h->GetTag()); }},
        {"owner id", 2,
         [](ZAVDocumentHeader* h, const std::string& t) { return h->SetOwnerId(t.c_str()); },
         [&](ZAVDocumentHeader* h) { return text(h->GetOwnerId()); }},
        {"encryption channel", 2,
         [](ZAVDocumentHeader* h, const std::string& t) {
             return h->SetEncryptionChannel(t.c_str());
         },
         [&](ZAVDocumentHeader* h) { return text(h->GetEncryptionChannel()); }},
        {"signed custom data", 2,
         [](ZAVDocumentHeader* h, const std::string& t) {
             return h->AddCustomData("k", t.c_str(), true);
         },
         [](ZAVDocumentHeader* h) { return std::to_string(h->GetCustomDataCount(true)); }},
        {"unsigned custom data", 2,
         [](ZAVDocumentHeader* h, const std::string& t) {
             return h->AddCustomData("k", t.c_str(), false);
         },
         [](ZAVDocumentHeader* h) { return std::to_string(h->GetCustomDataCount(false)); }},
    };
    // Room for about a hundred more bytes; every change below grows the header by at most a few
    // bytes per character.
    constexpr size_t kRoom = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = NameFor(c.version, kBound - kRoom);
        auto accepted = [&](size_t length) {
            HeaderPtr header;
            EXPECT_EQ(Generate(c.version, name, &header), ZAV_OK);
            return c.change(header.get(), std::string(length, 'x')) == ZAV_OK;
        };
        // The longest text accepted, found by bisection between an accepted and a refused one.
        size_t low = 1;
        size_t high = 256;
        ASSERT_TRUE(accepted(low));
        ASSERT_FALSE(accepted(high));
        while (high - low > 1) {
            const size_t middle = (low + high) / 2;
            (accepted(middle) ? low : high) = middle;
        }

        HeaderPtr header;
        ASSERT_EQ(Generate(c.version, name, &header), ZAV_OK);
        ASSERT_EQ(c.change(header.get(), std::string(low, 'x')), ZAV_OK);
        const size_t length = ServerHeaderLength(header.get());
        EXPECT_LE(length, kBound);
        // Base64 grows the version-1 tag in steps of four characters.
        EXPECT_GE(length, kBound - 4);

        ZAVerror err = ZAV_OK;
        std::unique_ptr<char[]> before(new char[1 << 16]);
        ASSERT_GT(header->GetRecordsXml(before.get(), 1 << 16, &err), 0u);
        const std::string field = c.field(header.get());
        EXPECT_EQ(c.change(header.get(), std::string(high, 'x')), ZAV_ERR_BUFFER_TOO_SMALL);
        std::unique_ptr<char[]> after(new char[1 << 16]);
        ASSERT_GT(header->GetRecordsXml(after.get(), 1 << 16, &err), 0u);
        EXPECT_STREQ(after.get(), before.get());
        EXPECT_EQ(c.field(header.get()), field);
        EXPECT_TRUE(header->IsValid());
        EXPECT_EQ(ServerHeaderLength(header.get()), length);
    }
}

}  // namespace
