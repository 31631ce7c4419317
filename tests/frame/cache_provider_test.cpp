#include "varnorv/cache_provider.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <type_traits>
#include <vector>

namespace {

static_assert(std::has_virtual_destructor<ZAVCacheProvider>::value, "virtual destructor first");
static_assert(sizeof(ZAVCacheProvider) == sizeof(void*), "the provider interface holds no data");

// Under the Itanium C++ ABI a pointer to a virtual member holds 1 + the byte offset of its slot.
// The destructor takes slots 0 and 1, so operation n of the table (the destructor being 1) sits
// in slot n.
template <typename Method>
size_t SlotOf(Method method) {
    uintptr_t raw[2];
    static_assert(sizeof(Method) == sizeof(raw), "Itanium member pointer");
    memcpy(raw, &method, sizeof(raw));
    return (raw[0] - 1) / sizeof(void*);
}

// The library calls the host's object by position: an operation that moves calls the wrong one
// in every host built before the move.
TEST(CacheProviderTable, OperationsKeepTheirSlots) {
    using P = ZAVCacheProvider;
    const std::vector<size_t> slots = {
        SlotOf(&P::Reserved2),
        SlotOf(&P::GetServerInfo),
        SlotOf(&P::Reserved4),
        SlotOf(&P::GetDefaultServerInfo),
        SlotOf(&P::Reserved6),
        SlotOf(&P::GetAuthenticationInfo),
        SlotOf(&P::SaveAuthenticationInfo),
        SlotOf(&P::RemoveAuthenticationInfo),
        SlotOf(&P::LoadDocumentKey),
        SlotOf(&P::SaveDocumentKey),
        SlotOf(&P::RemoveDocumentKey),
    };
    EXPECT_EQ(slots, (std::vector<size_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

}  // namespace
