// Writes the seed corpus of every fuzz target into <directory>/<target>/: real containers and
// envelopes of the test tenant (protected here, with the fixed test key), their mutation layouts,
// templates, and inputs that take the structured targets down each of their roads.
//
//   fuzz_seeds <directory>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <iterator>
#include <string>
#include <vector>

#include "support/fuzz_support.h"
#include "support/layouts.h"

using namespace varnorv_fuzz;

namespace {

using Bytes = std::vector<uint8_t>;

std::string g_root;
int g_failures = 0;

void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
    const std::string folder = g_root + "/" + target;
    mkdir(g_root.c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    FILE* file = fopen((folder + "/" + name).c_str(), "wb");
    if (file == nullptr ||
        (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())) {
        ++g_failures;
    }
    if (file != nullptr) {
        fclose(file);
    }
}

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A protected document of the test tenant; its header gets the extra fields first.
Bytes Protected(uint32_t version, const std::string& plain, bool withFields) {
    HeaderPtr header = Generate(version, withFields ? "Quarterly report.docx" : "a.txt");
    if (!header) {
        ++g_failures;
        return Bytes();
    }
    if (withFields) {
        header->SetTag("tag-value");
        header->AddCustomData("department", "finance", true);
        header->AddCustomData("note", "unsigned entry", false);
        if (version == 2) {
            header->SetOwnerId("owner-1");
            header->SetEncryptionChannel("channel-1");
        }
    }
    Bytes bytes;
    if (!Succeeded(ProtectBuffer(header.get(), reinterpret_cast<const uint8_t*>(plain.data()),
                                 plain.size(), &bytes))) {
        ++g_failures;
    }
    return bytes;
}

// A structured input: the bytes taken whole, then the choice bytes, which the targets' data
// provider reads from the end backwards (the first choice last).
Bytes Choices(std::initializer_list<uint8_t> choices, const std::string& rest) {
    Bytes bytes(rest.begin(), rest.end());
    bytes.insert(bytes.end(), std::rbegin(choices), std::rend(choices));
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_seeds <directory>\n");
        return 2;
    }
    g_root = argv[1];
    Start();
    const std::string shortText = "hello, protected world\n";
    std::string longText;
    for (int i = 0; i < 300; ++i) {
        longText += "line " + std::to_string(i) + " of a longer document\n";
    }
    for (uint32_t version : {1u, 2u}) {
        const std::string v = "v" + std::to_string(version);
        const Bytes plain = Protected(version, shortText, false);
        const Bytes fields = Protected(version, longText, true);
        const Bytes empty = Protected(version, std::string(), false);
        Write("recognition", v + "-short", plain);
        Write("recognition", v + "-fields", fields);
        Write("recognition", v + "-empty", empty);
        int n = 0;
        for (const Bytes* document : {&plain, &fields, &empty}) {
            Bytes input;
            const bool split =
                version == 1 ? SplitV1(*document, &input) : SplitV2(*document, &input);
            // The layout must give the document back, or the target would fuzz something else.
            Bytes laidOut;
            const bool back = version == 1 ? LayOutV1(input.data(), input.size(), &laidOut)
                                           : LayOutV2(input.data(), input.size(), &laidOut);
            if (!split || !back || laidOut != *document) {
                fprintf(stderr,
                        "fuzz_seeds: the version-%u layout does not give its document back\n",
                        version);
                ++g_failures;
                continue;
            }
            Write(version == 1 ? "header_v1" : "envelope_v2", "seed-" + std::to_string(n++), input);
        }
    }
    Write("recognition", "plain-text", Of(shortText));
    Write("recognition", "html", Of(kTemplateV2));

    // content: version, road (0 stream, 1 file and buffer, 2 buffer), plaintext length, ...
    for (uint8_t version : {0, 1}) {
        for (uint8_t road : {0, 1, 2}) {
            Write("content", "v" + std::to_string(version + 1) + "-road" + std::to_string(road),
                  Choices({version, road, 0x40, 0x01}, longText));
        }
    }
    Write("template", "v1", Of(kTemplateV1));
    Write("template", "v2", Of(kTemplateV2));
    Write("template", "no-marker",
          Of("<html><head><title>t</title></head><body>x</body></html>\n"));
    Write("template", "agentless",
          Of("<html><head><meta name=\"varnorv-template\" content=\"template-details\" "
             "data-varnorv-version=\"v2.0\" data-varnorv-usage=\"agentless\"></head><body>"
             "<form></form></body></html>\n"));
    Write("setters", "v1-plain", Choices({0, 0, 0}, ""));
    Write("setters", "v2-plain", Choices({1, 0, 0}, ""));
    Write("setters", "v2-texts", Choices({1, 1, 1}, "tag\\name\\value\\owner\\channel\\texts"));
    Write("setters", "v1-texts", Choices({0, 1, 1}, "a\\b\\c\\d\\e\\f\\g\\h"));
    Write("service", "real-answers", Bytes());
    Write("service", "mixed-answers", Choices({0, 3, 1, 2, 0, 1, 3, 3, 0, 2}, "answer text"));
    if (g_failures != 0) {
        fprintf(stderr, "fuzz_seeds: %d seeds could not be made\n", g_failures);
        return 1;
    }
    return 0;
}
