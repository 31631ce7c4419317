// Text edits for tests that derive a broken or varied input from a known good one.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace varnorv_test {

// Replaces the first occurrence of from in text; fails the test when there is none, so that an
// edit that no longer applies cannot pass as the variation it was meant to be.
inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace varnorv_test
