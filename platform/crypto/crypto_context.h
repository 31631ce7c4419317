// The state behind the opaque CryptoContext of varnorv/crypt.h: one RSA key pair, freed (and its
// private numbers wiped by OpenSSL) with the context. Private to the crypto library; the test
// programs' stand-in for key generation fills it with a fixed pair.
#pragma once

#include "openssl_util.h"

struct CryptoContext {
    varnorv::crypt::Pkey key;
};
