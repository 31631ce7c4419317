#include "token_store.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <string.h>

#include <algorithm>

namespace varnorv::rest {

namespace {

constexpr size_t kTokenBytes = 32;
// Fewer sign-ins than this are never swept; sweeping a handful would cost more than it frees.
constexpr size_t kSmallestSweep = 64;

bool Digest(const char* text, size_t length, TokenDigest* digest) {
    unsigned int digestLength = 0;
    return EVP_Digest(text, length, digest->data(), &digestLength, EVP_sha256(), nullptr) == 1 &&
           digestLength == digest->size();
}

// The digest of a presented token; false for an empty or null one.
bool DigestOf(const char* token, TokenDigest* digest) {
    return token != nullptr && token[0] != '\0' && Digest(token, strlen(token), digest);
}

// A new token and its digest; false when no random bytes could be had.
bool NewToken(SecretText* token, TokenDigest* digest) {
    *token = RandomHex(kTokenBytes);
    return !token->empty() && Digest(token->c_str(), token->size(), digest);
}

std::string UserKey(const std::string& tenant, const std::string& userName) {
    return tenant + '\n' + userName;
}

}  // namespace

SecretText RandomHex(size_t byteCount) {
    static const char kHex[] = "0123456789abcdef";
    SecretBytes random(byteCount);
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
        return SecretText();
    }
    SecretBytes text(2 * byteCount);
    for (size_t i = 0; i < byteCount; ++i) {
        text.data()[2 * i] = static_cast<uint8_t>(kHex[random.data()[i] >> 4]);
        text.data()[2 * i + 1] = static_cast<uint8_t>(kHex[random.data()[i] & 0x0f]);
    }
    return SecretText(reinterpret_cast<const char*>(text.data()), text.size());
}

size_t TokenStore::DigestHash::operator()(const TokenDigest& digest) const {
    // The digest is uniform already; its first bytes serve as the hash.
    size_t hash = 0;
    memcpy(&hash, digest.data(), sizeof(hash));
    return hash;
}

// Makes both tokens before keeping either, so that a failure keeps nothing.
bool TokenStore::IssuePair(uint64_t signIn, const TokenLifetimes& lifetimes, int64_t now,
                           int64_t sessionExpiry, IssuedTokens* issued, TokenDigest* access,
                           TokenDigest* refresh) {
    IssuedTokens made;
    if (!NewToken(&made.access, access) || !NewToken(&made.refresh, refresh)) {
        return false;
    }
    made.accessExpiry = std::min(now + lifetimes.accessSeconds, sessionExpiry);
    made.refreshExpiry = std::min(now + lifetimes.refreshSeconds, sessionExpiry);
    made.sessionExpiry = sessionExpiry;
    tokens_[*access] = TokenRecord{TokenKind::kAccess, signIn, made.accessExpiry, false};
    tokens_[*refresh] = TokenRecord{TokenKind::kRefresh, signIn, made.refreshExpiry, false};
    *issued = made;
    return true;
}

bool TokenStore::Begin(const std::string& tenant, const std::string& userName,
                       const TokenLifetimes& lifetimes, int64_t now, IssuedTokens* issued) {
    if (signIns_.size() >= sweepAt_) {
        Sweep(now);
    }
    const uint64_t id = ++lastSignIn_;
    SignInRecord signIn;
    signIn.tenant = tenant;
    signIn.userName = userName;
    signIn.sessionExpiry = now + lifetimes.sessionSeconds;
    if (!IssuePair(id, lifetimes, now, signIn.sessionExpiry, issued, &signIn.access,
                   &signIn.refresh)) {
        return false;
    }
    signIns_.emplace(id, std::move(signIn));
    std::deque<uint64_t>& ofUser = byUser_[UserKey(tenant, userName)];
    ofUser.push_back(id);
    if (ofUser.size() > kSignInsKeptPerUser) {
        End(ofUser.front());
    }
    return true;
}

template <class Map>
auto TokenStore::LookUp(Map& map, const char* token) -> decltype(map.begin()) {
    Secret<TokenDigest> wipedDigest;
    TokenDigest& digest = wipedDigest.value();
    if (!DigestOf(token, &digest)) {
        return map.end();
    }
    return map.find(digest);
}

bool TokenStore::Renew(const char* refreshToken, const TokenLifetimes& lifetimes, int64_t now,
                       IssuedTokens* issued) {
    auto used = LookUp(tokens_, refreshToken);
    if (used == tokens_.end()) {
        return false;
    }
    const TokenDigest presented = used->first;
    const uint64_t id = used->second.signIn;
    SignInRecord& signIn = signIns_.at(id);
    TokenDigest access;
    TokenDigest refresh;
    if (!IssuePair(id, lifetimes, now, signIn.sessionExpiry, issued, &access, &refresh)) {
        return false;
    }
    // unordered_map keeps references across insertion, so used still names the presented token.
    used->second.used = true;
    tokens_.erase(signIn.access);
    signIn.usedRefresh.push_back(presented);
    if (signIn.usedRefresh.size() > kUsedRefreshTokensKept) {
        tokens_.erase(signIn.usedRefresh.front());
        signIn.usedRefresh.pop_front();
    }
    signIn.access = access;
    signIn.refresh = refresh;
    return true;
}

const TokenRecord* TokenStore::Find(const char* token) const {
    auto found = LookUp(tokens_, token);
    return found != tokens_.end() ? &found->second : nullptr;
}

const SignInRecord& TokenStore::SignInOf(const TokenRecord& record) const {
    return signIns_.at(record.signIn);
}

void TokenStore::EndSignIn(const TokenRecord& record) { End(record.signIn); }

bool TokenStore::Revoke(const char* token) {
    auto found = LookUp(tokens_, token);
    if (found == tokens_.end()) {
        return false;
    }
    if (found->second.kind == TokenKind::kRefresh) {
        End(found->second.signIn);
    } else {
        tokens_.erase(found);
    }
    return true;
}

bool TokenStore::Expire(const char* token, int64_t now) {
    auto found = LookUp(tokens_, token);
    if (found == tokens_.end()) {
        return false;
    }
    found->second.expiry = now;
    return true;
}

void TokenStore::Clear() {
    tokens_.clear();
    signIns_.clear();
    byUser_.clear();
    sweepAt_ = 0;
}

bool TokenStore::Alive(const SignInRecord& signIn, int64_t now) const {
    if (signIn.sessionExpiry <= now) {
        return false;
    }
    for (const TokenDigest* digest : {&signIn.access, &signIn.refresh}) {
        auto found = tokens_.find(*digest);
        if (found != tokens_.end() && found->second.expiry > now) {
            return true;
        }
    }
    return false;
}

void TokenStore::End(uint64_t id) {
    auto found = signIns_.find(id);
    if (found == signIns_.end()) {
        return;
    }
    const SignInRecord& signIn = found->second;
    tokens_.erase(signIn.access);
    tokens_.erase(signIn.refresh);
    for (const TokenDigest& used : signIn.usedRefresh) {
        tokens_.erase(used);
    }
    auto ofUser = byUser_.find(UserKey(signIn.tenant, signIn.userName));
    if (ofUser != byUser_.end()) {
        std::deque<uint64_t>& ids = ofUser->second;
        ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
        if (ids.empty()) {
            byUser_.erase(ofUser);
        }
    }
    signIns_.erase(found);
}

void TokenStore::Sweep(int64_t now) {
    std::deque<uint64_t> ended;
    for (const auto& entry : signIns_) {
        if (!Alive(entry.second, now)) {
            ended.push_back(entry.first);
        }
    }
    for (uint64_t id : ended) {
        End(id);
    }
    sweepAt_ = std::max(kSmallestSweep, 2 * signIns_.size());
}

}  // namespace varnorv::rest
