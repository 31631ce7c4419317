// Writes version-2 envelopes for the browser test, as a host would make them through the exported
// functions: a tenant whose template is a real page (with and without a form of its own), and
// ids and a tag full of markup. For each case it writes <case>.html (the envelope) and
// <case>.template.html (the template alone, the page the envelope must look like) into the
// output folder, and prints one line per case: the case name, then the tenant ids and the tag as
// the envelope must carry them, separated by tabs.
//
// usage: envelope_pages <output folder>
#include <stdio.h>
#include <time.h>

#include <string>
#include <vector>

#include "support/rsa_keys.h"
#include "varnorv/varnorv.h"

namespace {

// A page as a tenant would publish it: styles, a heading, text, and (in the form variant) a
// search form with a visible field and a submit button that sends to a page beside it.
std::string Page(bool withForm) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"varnorv-template\" content=\"template-details\" "
        "data-varnorv-version=\"v2.0\" data-varnorv-usage=\"default\">\n"
        "<title>Protected document</title>\n"
        "<style>body{font-family:sans-serif;margin:2em;background:#f4f1ea}"
        "h1{color:#37506b}</style>\n</head>\n<body>\n<h1>This document is protected</h1>\n"
        "<p>Only authorised people can read it. Open it with a VarnOrv host.</p>\n";
    if (withForm) {
        page +=
            "<form id=\"ask\" action=\"sent.html\" method=\"get\">\n"
            "  <label>Your address <input type=\"text\" name=\"address\" value=\"robin\"></label>\n"
            "  <button type=\"submit\" id=\"send\">Ask for access</button>\n</form>\n";
    }
    page += "<p>Questions go to the document's owner.</p>\n</body>\n</html>\n";
    return page;
}

// Every character that could end an attribute value or open an element, and an element that
// would run script if it ever reached the DOM.
constexpr char kInjection[] =
    "\"&<>'<img src=x onerror=\"window.varnorvInjected=1\"><script>window.varnorvInjected=2"
    "</script>";

struct Case {
    const char* name;
    bool withForm;
    std::string customerId;
    std::string domainId;
    std::string tag;
};

// The content a person must never see in the page.
constexpr char kSecret[] = "VARNORV-SECRET-CONTENT: the quarterly figures, for the board only.\n";

bool WriteText(const std::string& path, const std::string& text) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    return fclose(file) == 0 && written;
}

// Protects the secret for the case's tenant into <folder>/<name>.html.
bool WriteEnvelope(const std::string& folder, const Case& c, const std::string& publicKey) {
    const std::string page = Page(c.withForm);
    ZAVServerInfo* server = nullptr;
    ZAVerror result = ZAVCreateServerInfoPtrWithVersionEx(
        &server, static_cast<uint64_t>(time(nullptr)), c.customerId.c_str(), c.domainId.c_str(),
        "https://keys.example.test", page.c_str(), publicKey.c_str(), nullptr, 2, nullptr, nullptr,
        nullptr);
    ZAVDocumentHeader* header = nullptr;
    if (result == ZAV_OK) {
        result =
            ZAVGenerateHeader(server, "figures.txt", static_cast<int64_t>(time(nullptr)), &header);
    }
    if (result == ZAV_OK && !c.tag.empty()) {
        result = header->SetTag(c.tag.c_str());
    }
    std::vector<uint8_t> envelope;
    if (result == ZAV_OK) {
        const uint32_t plainLength = static_cast<uint32_t>(sizeof(kSecret) - 1);
        envelope.resize(ZAVGetEncryptBufferSize(header, plainLength));
        uint32_t length = static_cast<uint32_t>(envelope.size());
        result = ZAVEncryptBuffer(header, reinterpret_cast<const uint8_t*>(kSecret), plainLength,
                                  envelope.data(), &length);
        envelope.resize(length);
    }
    if (header != nullptr) {
        header->Release();
    }
    if (server != nullptr) {
        server->Release();
    }
    if (result != ZAV_OK) {
        fprintf(stderr, "%s: the envelope could not be written (%d)\n", c.name, result);
        return false;
    }
    return WriteText(folder + "/" + c.name + ".html",
                     std::string(envelope.begin(), envelope.end())) &&
           WriteText(folder + "/" + c.name + ".template.html", page);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const varnorv_test::KeyPair keys = varnorv_test::MakeKeyPair(2048);
    if (keys.publicKey.empty()) {
        fprintf(stderr, "no tenant key\n");
        return 1;
    }
    const std::string injection = kInjection;
    const std::vector<Case> cases = {
        {"plain-ids", true, "4f1c2b7e-0a35-4d9e-9c61-2d8f0e6a11b3", "contoso.example", ""},
        {"markup-ids-form", true, "c" + injection, "d" + injection, "t" + injection},
        {"markup-ids-no-form", false, injection, injection, injection},
        {"quotes-only", true, "a\"b", "a'b", "a&quot;b\"&amp;"},
        {"angles-only", true, "<b>bold</b>", "x>y<z", "<img src=x onerror=alert(1)>"},
    };
    for (const Case& c : cases) {
        if (!WriteEnvelope(argv[1], c, keys.publicKey)) {
            return 1;
        }
        printf("%s\t%s\t%s\t%s\n", c.name, c.customerId.c_str(), c.domainId.c_str(), c.tag.c_str());
    }
    return 0;
}
