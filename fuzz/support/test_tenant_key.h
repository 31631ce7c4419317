// The fixed RSA-2048 key pair of the fuzz targets' test tenant, as the library and the
// in-process key service take keys: Base64 DER, the public key as SubjectPublicKeyInfo, the
// private key as PKCS#8. Fixed so that no fuzz iteration makes a key and a saved input finds the
// same key when it is replayed. A test key: it protects nothing.
#pragma once

namespace varnorv_fuzz {

constexpr char kTenantPublicKey[] =
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAl/6dE/YmOZKQoeAFMBvKeGHrq9siP8cRHpUJVM3HZ4Vd"
    "JpJKL2soQiiblJSU7bI3HvEyDtdXCS+ND7ubc2aXNJm2fLkePz2UPY+6MgHflIyp58vTbe94kkk2oTOKUA0ZnOBZ"
    "L8ypBl9QnDUb8dzhp+hRFK3BblLYDrVlTepkRWS9+8yEEBmixOWbdn/jN5d0liEtexew8QLJYlJCXs1nGXsqdBIy"
    "AWN3yCpA1BXLfRxh0XyoFDkrf5gMVx3EoAbUgr8fEZV571leU1YinvpXO56cHbCBZ1Rfu1TKwn2yZpd/eNqFPnz+"
    "+lscvWPi7HYpKi/I+4Wn/1RLoNQcdy6svQIDAQAB";

constexpr char kTenantPrivateKey[] =
    "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQCX/p0T9iY5kpCh4AUwG8p4Yeur2yI/xxEelQlU"
    "zcdnhV0mkkovayhCKJuUlJTtsjce8TIO11cJL40Pu5tzZpc0mbZ8uR4/PZQ9j7oyAd+UjKnny9Nt73iSSTahM4pQ"
    "DRmc4FkvzKkGX1CcNRvx3OGn6FEUrcFuUtgOtWVN6mRFZL37zIQQGaLE5Zt2f+M3l3SWIS17F7DxAsliUkJezWcZ"
    "eyp0EjIBY3fIKkDUFct9HGHRfKgUOSt/mAxXHcSgBtSCvx8RlXnvWV5TViKe+lc7npwdsIFnVF+7VMrCfbJml394"
    "2oU+fP76Wxy9Y+LsdikqL8j7haf/VEug1Bx3Lqy9AgMBAAECggEAAb56LvB0H9T+s9zOMm8fM6JsAdzR18mA+Mjd"
    "AowZ7aYqG3cyQrkIDTpKDrpluxSAbWp3GJR/+ysAg12zuu9CbOgWn/e/0RnzyYEMseYzmpDColZEZs6Io6UTa2Yc"
    "AC8mTBaG73V5uwj8883oNC5EqJiR1ZrozUtGD2UldG9sFx+8R23mkuVvhh6VcBRQQUwNuVlmXxBrEJnNbO47uyRb"
    "ZWVDQ0Z0SqdA4PIEUsDqNTH+cDkyOyvrjWxGABGuqAj4fX18mN8Hwzstyxnqq8fFW73DXfW1B3ssuitY6+8BJRfX"
    "WmhJl5qaegB3471cA8rAUohc5iDomNjgYfn/fhXWQQKBgQDGgAmTWkRlD+lnFC79onrshA1RwmSZmur0dGYp2Luj"
    "7S2v6D+ta3hno96EvJY8kTJOgnx8cKdK3Wu4qNvi4OkymgiadMQ63VWqNX0P3ZZ2aBi5h+En8pcR1ubvka+h0C0u"
    "rBewmaV7KNEDurxa2CKVqx6zm5Fc8UIsAwWs//u+qwKBgQDEBem/au+mtaEfDUtWDjKm6YZWHeCqDaCsgnbDoUYB"
    "NvjUPEJTL/IH52Us2czZGMgoV0uXFpUJBv+WSZl28vzF1lZ9AFkzaCl7grZtaWjv+JaHcgo/LdyNb0wfhUFxPDUO"
    "rDPaILCt00KlMeOHr/sGzc/qUFw3ZLfVHP704lIiNwKBgBWDhQYqb2VArzxTzLACry35NfRZjEu1padvAi+g5N1k"
    "dGIvWs9x6W/aK+DZC7NuzTQDInjeQNN1Yhp2eraBR+ULGsmaxDXZDVLQT0ir7IXSzHM3Tejlewgc8ZSfhpiUFoGL"
    "d1nVnUDW8Khl0cpKyJzOGhq/TqbzIwfgH/pbGC7XAoGAC7NuqIZxl7nvzDK29IQUcfIumqVd68i0dpezDyppS1lE"
    "sSaHrv+FqwMc/vhhSfQ4vm+3i2VFsCxCxW3PQ1Jt1EFfGEcVDASDtWOwEAfiw7BLC/q6sdrC945VNOx3Y5L8d8u/"
    "rJ2W7klWCRZZRpgym81dQ9dYKdZRQt9gOK3pyTECgYEAnUpvNqbZEl/kD+UVPqzEpzOLj2IWNVNgnR+VIbw0PEx7"
    "Mbbo95aHWmF3Df0jXu8Kh0Fxog/rs9FFdh53pbSH7RfKEkVuxMf+slbXiZWNpdMOZbPNJRIZ3A0hJPJkeW7k6IBu"
    "52qrQ2jx964Yc1iyu6MoU441rISPtYtX9oa00EU=";

}  // namespace varnorv_fuzz
