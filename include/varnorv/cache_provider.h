// ZAVCacheProvider: the host's cache, through which the library keeps tenant descriptions,
// sign-ins and document keys between calls without files of its own.
//
// Contract: the host implements this class and passes one object to InitZAVLib; the library keeps
// the pointer until CleanupZAVLib and never creates, copies or deletes the object. Without a
// provider none of these operations is called. The library calls them synchronously, on the
// caller's thread, holding no lock of its own. Results follow ZAVerror: above -20000 is success
// (0 or a warning), -20000 and below failure; a failing Get means that nothing is cached.
//
// Ownership: an object a Get stores through its out-pointer passes to the library (which releases
// what it rejects and hands the rest to the host), so each Get hands out an object of its own.
// Server infos and sign-ins handed out must be objects the library made (the ZAVCreateServerInfo
// factories, ZAVGetAuthenticationInfo, ZAVCreateAuthenticationInfoPtr): the library reads their
// fields directly and refreshes sign-ins in place. Sign-ins and headers passed to Save, Remove and
// Load stay the caller's; the provider copies what it keeps and never releases them.
//
// Table order (the ABI; it never changes): the destructor, then the operations as declared. The
// three reserved slots are the host's own: the library never calls them, and their bodies here do
// nothing, so a host need not override them.
#pragma once

#include "varnorv/export.h"
#include "varnorv/interfaces.h"
#include "varnorv/zav_error.h"

class VARNORV_API ZAVCacheProvider {
  public:
    ZAVCacheProvider();
    ZAVCacheProvider(const ZAVCacheProvider& other);
    virtual ~ZAVCacheProvider();
    ZAVCacheProvider& operator=(const ZAVCacheProvider& other);

    virtual void Reserved2();
    // The tenant's cached server info. Success without an object ends the library's look-up.
    virtual ZAVerror GetServerInfo(const char* customerId, const char* domainId,
                                   ZAVServerInfo** out) = 0;
    virtual void Reserved4();
    virtual ZAVerror GetDefaultServerInfo(ZAVServerInfo** out) = 0;
    virtual void Reserved6();
    // The cached sign-in of userName with server's tenant; a null userName asks for the current
    // sign-in.
    virtual ZAVerror GetAuthenticationInfo(ZAVServerInfo* server, const char* userName,
                                           ZAVAuthenticationInfo** out) = 0;
    // Offered after every refresh; only a result of exactly 0 counts as saved.
    virtual ZAVerror SaveAuthenticationInfo(ZAVAuthenticationInfo* signIn) = 0;
    // Called just before the library releases a sign-in it gives up; the result is not used.
    virtual ZAVerror RemoveAuthenticationInfo(ZAVAuthenticationInfo* signIn) = 0;
    // Fills the header's key block (document key, permissions, expiry) from the cache.
    virtual ZAVerror LoadDocumentKey(ZAVAuthenticationInfo* signIn, ZAVDocumentHeader* header) = 0;
    virtual ZAVerror SaveDocumentKey(ZAVAuthenticationInfo* signIn, ZAVDocumentHeader* header) = 0;
    // The result is not used.
    virtual ZAVerror RemoveDocumentKey(ZAVAuthenticationInfo* signIn,
                                       ZAVDocumentHeader* header) = 0;
};
