// Out-of-line members of the host's cache interface. Defining the destructor here makes this unit
// the home of its vtable and type information, which the host's implementation links against.
#include "varnorv/cache_provider.h"

ZAVCacheProvider::ZAVCacheProvider() = default;
ZAVCacheProvider::ZAVCacheProvider(const ZAVCacheProvider&) = default;
ZAVCacheProvider::~ZAVCacheProvider() = default;
ZAVCacheProvider& ZAVCacheProvider::operator=(const ZAVCacheProvider&) = default;

void ZAVCacheProvider::Reserved2() {}
void ZAVCacheProvider::Reserved4() {}
void ZAVCacheProvider::Reserved6() {}
