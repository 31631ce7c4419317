// The three shared libraries as a host's loader sees them: a SONAME of the major version, a
// RUNPATH of their own folder only (so that a copied or installed set never reaches back into the
// build tree), and only the sibling libraries each one really uses.
#include <gtest/gtest.h>
#include <stdio.h>

#include <set>
#include <string>

namespace {

// What readelf -d says of one library.
struct DynamicSection {
    std::string soname;
    std::string runpath;
    std::set<std::string> needed;
};

// The text between the first "[" and the last "]" of a readelf line.
std::string Bracketed(const std::string& line) {
    const size_t open = line.find('[');
    const size_t close = line.rfind(']');
    return open == std::string::npos || close == std::string::npos || close < open
               ? std::string()
               : line.substr(open + 1, close - open - 1);
}

bool ReadDynamicSection(const std::string& path, DynamicSection* section) {
    const std::string command = "readelf -d '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return false;
    }
    char line[4096];
    while (fgets(line, sizeof(line), pipe) != nullptr) {
        const std::string text(line);
        if (text.find("(SONAME)") != std::string::npos) {
            section->soname = Bracketed(text);
        } else if (text.find("(RUNPATH)") != std::string::npos ||
                   text.find("(RPATH)") != std::string::npos) {
            section->runpath = Bracketed(text);
        } else if (text.find("(NEEDED)") != std::string::npos) {
            section->needed.insert(Bracketed(text));
        }
    }
    return pclose(pipe) == 0;
}

struct Library {
    const char* path;
    const char* soname;
    std::set<std::string> siblings;
};

TEST(LibraryLinks, EachLibraryHasAVersionedNameFindsItsSiblingsBesideItAndNeedsOnlyThoseItUses) {
    const Library libraries[] = {
        {VARNORV_LIB_PATH,
         "libVarnOrvLib.so.2",
         {"libVarnOrvCrypt.so.2", "libVarnOrvRestClient.so.2"}},
        {VARNORV_CRYPT_PATH, "libVarnOrvCrypt.so.2", {}},
        // The service client does its own cryptography with OpenSSL.
        {VARNORV_RESTCLIENT_PATH, "libVarnOrvRestClient.so.2", {}},
    };
    for (const Library& library : libraries) {
        DynamicSection section;
        ASSERT_TRUE(ReadDynamicSection(library.path, &section)) << library.path;
        EXPECT_EQ(section.soname, library.soname) << library.path;
        EXPECT_EQ(section.runpath, "$ORIGIN") << library.path;
        std::set<std::string> siblings;
        for (const std::string& needed : section.needed) {
            if (needed.rfind("libVarnOrv", 0) == 0) {
                siblings.insert(needed);
            }
        }
        EXPECT_EQ(siblings, library.siblings) << library.path;
    }
}

}  // namespace
