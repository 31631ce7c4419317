// Out-of-line members of the four interface classes. Defining the destructors here makes this
// unit the home of their vtables and type information, which the host links against.
#include "varnorv/interfaces.h"

ZAVServerInfo::ZAVServerInfo() = default;
ZAVServerInfo::ZAVServerInfo(const ZAVServerInfo&) = default;
ZAVServerInfo::~ZAVServerInfo() = default;
ZAVServerInfo& ZAVServerInfo::operator=(const ZAVServerInfo&) = default;

ZAVAuthenticationInfo::ZAVAuthenticationInfo() = default;
ZAVAuthenticationInfo::ZAVAuthenticationInfo(const ZAVAuthenticationInfo&) = default;
ZAVAuthenticationInfo::~ZAVAuthenticationInfo() = default;
ZAVAuthenticationInfo& ZAVAuthenticationInfo::operator=(const ZAVAuthenticationInfo&) = default;

const char* ZAVAuthenticationInfo::GetUserID() const { return nullptr; }

ZAVClientDetails::ZAVClientDetails() = default;
ZAVClientDetails::ZAVClientDetails(const ZAVClientDetails&) = default;
ZAVClientDetails::~ZAVClientDetails() = default;
ZAVClientDetails& ZAVClientDetails::operator=(const ZAVClientDetails&) = default;

ZAVDocumentHeader::ZAVDocumentHeader() = default;
ZAVDocumentHeader::ZAVDocumentHeader(const ZAVDocumentHeader&) = default;
ZAVDocumentHeader::~ZAVDocumentHeader() = default;
ZAVDocumentHeader& ZAVDocumentHeader::operator=(const ZAVDocumentHeader&) = default;
