// The secret holder leaves no copy behind: blocks a container outgrows or releases go back to the
// allocator wiped, and the fixed holders and the small-string buffer of a text are wiped where
// they lie when they go. The plain standard types serve as controls, so that a watch that sees
// nothing is known to be able to see something.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "freed_blocks.h"
#include "varnorv/secret.h"

namespace {

using varnorv::Secret;
using varnorv::SecretArray;
using varnorv::SecretBytes;
using varnorv::SecretString;
using varnorv::SecretText;

constexpr char kKey[] = "watched-key-bytes-0123456789abcdef";
constexpr size_t kKeyLength = sizeof(kKey) - 1;
// Short enough that a string keeps it in its own small buffer.
constexpr char kShortKey[] = "short-key";
// Emptying a string writes its terminator over the first character, so the texts' tests look for
// the rest of a key.
constexpr const char* kKeyTail = kKey + 1;
constexpr const char* kShortKeyTail = kShortKey + 1;

// Puts the key into a container, then makes the container move its bytes several times over.
template <typename Bytes>
void GrowWithKey(Bytes* bytes) {
    bytes->assign(kKey, kKey + kKeyLength);
    for (size_t round = 0; round < 6; ++round) {
        bytes->reserve(bytes->capacity() * 2 + 1);
        bytes->push_back('.');
    }
}

template <typename Bytes>
int UnwipedBlocksOfGrowth() {
    freed_blocks::Watch(kKey, kKeyLength);
    {
        Bytes bytes;
        GrowWithKey(&bytes);
    }
    return freed_blocks::StopWatching();
}

TEST(SecretHolder, GrowingBytesLeaveNoUnwipedCopy) {
    EXPECT_GT(UnwipedBlocksOfGrowth<std::vector<uint8_t>>(), 0) << "control";
    EXPECT_EQ(UnwipedBlocksOfGrowth<SecretBytes>(), 0);
    EXPECT_GT(UnwipedBlocksOfGrowth<std::string>(), 0) << "control";
    EXPECT_EQ(UnwipedBlocksOfGrowth<SecretString>(), 0);
}

// Each way a holder gives its block back: reset, a fresh allocation, reassignment, truncation.
TEST(SecretHolder, EveryReleaseOfBytesIsWiped) {
    struct Case {
        const char* name;
        void (*release)(SecretBytes*);
    };
    const Case cases[] = {
        {"Reset", [](SecretBytes* bytes) { bytes->Reset(); }},
        {"Allocate", [](SecretBytes* bytes) { ASSERT_TRUE(bytes->Allocate(4 * kKeyLength)); }},
        {"AssignText", [](SecretBytes* bytes) { ASSERT_TRUE(bytes->AssignText("x", 1)); }},
        {"Assignment", [](SecretBytes* bytes) { *bytes = SecretBytes(4 * kKeyLength); }},
        {"Truncate", [](SecretBytes* bytes) { bytes->Truncate(0); }},
    };
    for (const Case& c : cases) {
        SecretBytes bytes;
        ASSERT_TRUE(bytes.AssignText(kKey, kKeyLength));
        freed_blocks::Watch(kKey, kKeyLength);
        c.release(&bytes);
        const int unwiped = freed_blocks::StopWatching();
        EXPECT_EQ(unwiped, 0) << c.name;
        EXPECT_TRUE(bytes.empty() ||
                    memmem(bytes.data(), bytes.size(), kKey, kKeyLength) == nullptr)
            << c.name;
    }
}

TEST(SecretHolder, AllocationAnswersInsteadOfThrowing) {
    SecretBytes bytes;
    ASSERT_TRUE(bytes.AssignText(kKey, kKeyLength));
    EXPECT_EQ(bytes.size(), kKeyLength + 1);
    EXPECT_STREQ(bytes.chars(), kKey);
    ASSERT_TRUE(bytes.Allocate(3));
    EXPECT_EQ(bytes, SecretBytes(3));
    EXPECT_FALSE(bytes.Allocate(static_cast<size_t>(-1)));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(bytes.AssignText(kKey, static_cast<size_t>(-1)));
    EXPECT_TRUE(bytes.empty());
}

// Makes an object in storage of its own, so that its bytes can be read after it has gone.
template <typename Object>
struct Storage {
    alignas(Object) unsigned char bytes[sizeof(Object)] = {};

    // Tells the compiler that the bytes may have been read and changed here, so that it neither
    // drops stores to them nor takes them for undefined once an object's life ends.
    void Touch() { asm volatile("" : : "r"(bytes) : "memory"); }

    bool Holds(const char* text) const {
        return memmem(bytes, sizeof(bytes), text, strlen(text)) != nullptr;
    }
    bool AllZero() const {
        for (unsigned char byte : bytes) {
            if (byte != 0) {
                return false;
            }
        }
        return true;
    }
};

template <typename Text>
bool TextLeftInObject() {
    Storage<Text> storage;
    Text* text = new (storage.bytes) Text(kShortKey, strlen(kShortKey));
    storage.Touch();
    text->~Text();
    storage.Touch();
    return storage.Holds(kShortKeyTail);
}

TEST(SecretHolder, TextInItsOwnBufferIsWipedOnDestruction) {
    EXPECT_TRUE(TextLeftInObject<std::string>()) << "control";
    EXPECT_FALSE(TextLeftInObject<SecretText>());
}

TEST(SecretHolder, TextOnTheHeapLeavesNoUnwipedBlock) {
    freed_blocks::Watch(kKeyTail, strlen(kKeyTail));
    {
        SecretText text(kKey, kKeyLength);
        SecretText copy(text);
        copy = SecretText("other", 5);
        EXPECT_STREQ(text.c_str(), kKey);
    }
    EXPECT_EQ(freed_blocks::StopWatching(), 0);
}

TEST(SecretHolder, FixedHolderIsZeroWhenMadeAndWipedWhenGone) {
    using Key = SecretArray<kKeyLength>;
    Storage<Key> storage;
    memset(storage.bytes, 0xA5, sizeof(storage.bytes));
    storage.Touch();
    Key* key = new (storage.bytes) Key;
    EXPECT_TRUE(storage.AllZero());
    memcpy(key->value(), kKey, kKeyLength);
    storage.Touch();
    EXPECT_EQ(sizeof(key->value()), kKeyLength);
    key->~Key();
    storage.Touch();
    EXPECT_TRUE(storage.AllZero());

    struct Block {
        uint32_t size;
        char text[16];
    };
    Storage<Secret<Block>> blockStorage;
    memset(blockStorage.bytes, 0xA5, sizeof(blockStorage.bytes));
    blockStorage.Touch();
    auto* block = new (blockStorage.bytes) Secret<Block>;
    EXPECT_TRUE(blockStorage.AllZero());
    strcpy(block->value().text, kShortKey);
    blockStorage.Touch();
    block->~Secret<Block>();
    blockStorage.Touch();
    EXPECT_TRUE(blockStorage.AllZero());
}

}  // namespace
