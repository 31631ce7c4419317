// Records texts crafted against the readers: document type declarations whose entities would
// grow a field without bound or fetch a file, and a declared encoding the bytes do not follow.
// Both records readers (version 1 and 2) refuse each of them.
#pragma once

#include <string>
#include <vector>

namespace hostile_records {

struct Craft {
    const char* label;
    // Goes between the XML declaration and the root element.
    std::string prolog;
    // Goes into the document name's element.
    std::string reference;
};

inline std::string Repeated(const std::string& piece, size_t times) {
    std::string all;
    for (size_t i = 0; i < times; ++i) {
        all += piece;
    }
    return all;
}

// externalPath: a file whose content must never show in a field.
inline std::vector<Craft> DocumentTypeCrafts(const std::string& externalPath) {
    // Six levels of ten references each: 10^6 characters from a few hundred bytes.
    std::string nested = "<!ENTITY e0 \"aaaaaaaaaa\">";
    for (int level = 1; level <= 5; ++level) {
        nested += "<!ENTITY e" + std::to_string(level) + " \"" +
                  Repeated("&e" + std::to_string(level - 1) + ";", 10) + "\">";
    }
    return {
        {"nested internal entities", "<!DOCTYPE records [" + nested + "]>", "&e5;"},
        {"one large entity referenced many times",
         "<!DOCTYPE records [<!ENTITY big \"" + std::string(4000, 'b') + "\">]>",
         Repeated("&big;", 1000)},
        {"external entity",
         "<!DOCTYPE records [<!ENTITY ext SYSTEM \"file://" + externalPath + "\">]>", "&ext;"},
        {"parameter entity", "<!DOCTYPE records [<!ENTITY % p \"<!ENTITY q 'qqqq'>\"> %p;]>",
         "&q;"},
        {"document type without internal subset", "<!DOCTYPE records>", ""},
    };
}

// A declared encoding whose conversion fails on the bytes that follow.
inline std::string MisdeclaredEncoding(const std::string& records) {
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    std::string text = records;
    if (text.compare(0, declaration.size(), declaration) == 0) {
        text.replace(0, declaration.size(), "<?xml version=\"1.0\" encoding=\"SHIFT_JIS\"?>");
    }
    const size_t name = text.find("<name>");
    if (name != std::string::npos) {
        text.insert(name + 6, "\x81\x20\xff\xff");
    }
    return text;
}

}  // namespace hostile_records
