// Fixed RSA key pairs for the tests, so that no test program spends its time making keys. They
// serve every test that does not test key generation itself; they protect nothing and must never
// be used outside the tests. Made once with
//   openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:BITS | openssl pkcs8 -topk8 -nocrypt
// and written, as the library takes keys, as Base64 DER texts: the public key as
// SubjectPublicKeyInfo, the private key as PKCS#8. Free of GoogleTest, so that any program may
// use it.
#pragma once

#include "support/rsa_keys.h"

namespace varnorv_test {

// The pairs. Each has its own role, so that a test that mixes two keys up sees it.
enum class FixedKey {
    // The bit count in the name sets how long a result made with the key is, because an RSA
    // ciphertext or signature is as long as the modulus. For 4096 bits that is 512 bytes, or 684
    // characters once written in Base64.
    kTenant4096,   // the sample tenant's key
    // A document key wrapped with this pair comes to 256 bytes, 344 characters in Base64 instead
    // of 684, and that difference is what shortens the header text.
    kTenant2048,   // the key of the version-1 format tenant, whose server header texts stay short
    // GenerateNewRSAKey in fixed_session_key.cpp answers a request for exactly 4096 bits with this
    // pair's private key, so the pair has to keep that size. A shorter key here would leave the
    // context holding a key of another size than its caller asked for.
    kSession4096,  // stands in for the library's own key pair
    // As long as kTenant2048 on purpose or not, it yields ciphertexts of the same 256 bytes, so a
    // mix-up of the two shows only when the key is really used, not in a length check.
    kOther2048,    // a key of someone else
    // The key service fixture provisions its tenant with this pair. OAEP with SHA-1 takes 42 bytes
    // of the modulus for itself, so at most 128 - 42 = 86 bytes can be wrapped, which is enough
    // for the fixture's 32-byte document key.
    kService1024,  // tenants of the in-process key service
};

// Adjacent literals join into one text without line breaks, so the layout has no meaning, but a
// character lost at the end of a line shifts everything decoded after it. Eight lines of 92
// characters make 736, or 184 groups of four; less the two padding signs that is 184 * 3 - 2 = 550
// bytes of DER.
constexpr char kTenant4096Public[] =
    "MIICIjANBgkqhkiG9w0BAQEFAAOCAg8AMIICCgKCAgEAySR3jocZ6EqdaTUXnrESXwIuCXxoUX4b9ieEN0yruat+Uxs0"
    "b6FdKkAIT1uYc6NTPI1A3HqijNjQI2QA0Gijk8LO6t6ZrWwi5w5GfkxefQaoR0IsrF1fcvtwvFPjB7Kin/pDftW9ASlT"
    "91UnNhbmIJT8zzABAmCufgC2oStiCi2RXvWiwtjXjyWGrGGFlsBMugUruFOabexFKsHKu8DXvxoB/BDqpJyBv2TlENH3"
    "CM9HPErKuM4ZZozfKKuXE7A1r3gyDj+S4hSuVfct/AdqhG5ryqF4xI9eBuKUVySHocNNcFcZ2xGiazciSWfnPJvoLGM/"
    "gcx6jz/2Gb2YYtNOafaHvVf5Gs3pkGO52vn/FY0sWFCH+Fjnrh9b96Jsen6yQXgc4x4af3Cc+0z16bFZgJqMrcI3o0qW"
    "KKWUn4ffc8M0kU7vz99l/L+kRSusfJ/C76CGLuCAGk5h0QuxBZAVw481Vu2/Tq4ie/P8sFmy7bSXniKF1AvsP9tJVR9R"
    "wZuxAuZT6zIRqURzvAK6jgV6+LPyZwe3yxHrvjcjynPnnflmHkSXJDcQ57YkmymYIi3a6lhpJkl3IrhH1KpSCuiQK6NB"
    "9x0bmwd5ZVA2A6y4deqsjfaqPOJE0JbmHwoTa7Cs6jKlYb0F1nk8UJAA3iYI6u+K5DyPmZRkL4IDeW3YslcCAwEAAQ==";
// PKCS#8 holds an RSA key's modulus and public exponent beside its private numbers, so this text
// and the public one above can only be replaced together: with halves of different pairs, nothing
// wrapped with the one opens with the other. 34 lines of 92 characters and one of 36 make 3164,
// which without padding is 791 * 3 = 2373 bytes.
constexpr char kTenant4096Private[] =
    "MIIJHQXQKUYMPdqdgheO3l5GZGQRTLFHGNxsnbcwSiQGAnRPSGHLCFqDewjcEa7oBYwmiEQaWc5DzHjWifd3O1S9SXp6"
    "q35TGzRvoV0qQAhPW5hzo1M8jUDceqKM2NAjZADQaKOTws7q3pmtbCLnDkZ+TF59BqhHQiysXV9y+3C8U+MHsqKf+kN+"
    "1b0BKVP3VSc2FuYglPzPMAECYK5+ALahK2IKLZFe9aLC2NePJYasYYWWwEy6BSu4U5pt7EUqwcq7wNe/GgH8EOqknIG/"
    "ZOUQ0fcIz0c8Ssq4zhlmjN8oq5cTsDWveDIOP5LiFK5V9y38B2qEbmvKoXjEj14G4pRXJIehw01wVxnbEaJrNyJJZ+c8"
    "m+gsYz+BzHqPP/YZvZhi005p9oe9V/kazemQY7na+f8VjSxYUIf4WOeuH1v3omx6frJBeBzjHhp/cJz7TPXpsVmAmoyt"
    "wjejSpYopZSfh99zwzSRTu/P32X8v6RFK6x8n8LvoIYu4IAaTmHRC7EFkBXDjzVW7b9OriJ78/ywWbLttJeeIoXUC+w/"
    "20lVH1HBm7EC5lPrMhGpRHO8ArqOBXr4s/JnB7fLEeu+NyPKc+ed+WYeRJckNxDntiSbKZgiLdrqWGkmSXciuEfUqlIK"
    "6JAro0H3HRubB3llUDYDrLh16qyN9qo84kTQluYfChNrsKzqMqVhvQXWeTxQkADeJgjq74rkPI+ZlGQvggN5bdiyVwID"
    "AQABAoICAAH0n07yRE+3A1RwW4mY73SfWPg8TpKq7GBWc67Knt7Kv+B/TWFfyxVBPcjGZgiLHXY4v1kwE2Aq2XcxSTVo"
    "LF2gPBJvgJn9iPyrGFyw/GLbIOFfJNULgVqPqZcYelwVogbL0EKC7Hf+7AiQZOBd6kswd6Fstjh3h9VvcgHGIglhoQiw"
    "ewPJnOrmMqrUCzrzJVZ8/Lb+5RZNgOyl/q/C87YGwt8tq5escocnAXfKOsx0oMeBc1AcUjCQ4mM1q93ZTY77rFeUHvxL"
    "YYMyHdnV7p9ZUtChBO4QS287XmAshD8P3t2z6GtHVBzBEqMZEK1NAhMFvKp+j5sl7uFthPZCV1WkTcNJUZigetEUOW57"
    "pf518i//0Zc6MAnV58GrYpvSZAiCKRwISY4joEprWC+pnKm0s4YYXybekFNSnM57YJs+H9v2re3EdG4eYGXyM0Mb34U2"
    "ZkXAmjmHXPpNwry+mPTonKMWrroGIw7bN+/IpYOiBxnwBVd1q+MF0W6qKd10Bn/+BhG6DSHGyd8eRziGL93T6oWzyCKU"
    "oH2E8KvFQ5hYT/SwH/Bvgdm/GB8JVtyJ/nzCGTrt5aeqsQqQiCyAuR/92vbMQ2JYgwstCvjRPTtDkHVd/yveco9bDvfF"
    "ddtWE6f+j8ALMMchkE6i1J5mASso2XsyR/ly3ZaTGrrsMdBtAoIBAQD3+nbmr2yAJ+ufFahZ8gAggkyMnYaU5L5ufC7G"
    "PGqDIb8tKzWLS2q4DO0f+Jbq67m6lgjRO2Lh/H7pWoLpOBJQvp5ZnpdFoklMRS2vHzfAJQUkXH1FPe4Shfu6ol2gxwTY"
    "3R1uMVa61AT6WwD0AS7FgZG/rXkK5Xopb9o2Qp7zsDFtWHEPTHl/HkaOCPghSO2S+fuPBn1LVFQKEYX9DONmNb5TaDRP"
    "rxgob2VNJ0bT7FK/N0oWZin2p6ixQifpVXXQ+sg7kVZi8IuG45RyF8O50BA0FtZvfm3aHxiiXl1eY6GNqQC9RqvoBooa"
    "Smi/vczZTlfX+PZ6QQc2DXT5FO09AoIBAQDPpiYzU79IJ3iOVH7MDhx6zQXNltse6Fe1Dks/ULlmS4KvAavw211eufS+"
    "DmVnrd3l1LV0za6tXCtmmKAyARAgyrBho87YfxnqOWVTOAjjHS2uZCiVTtfTMVhVqUWQvea6i4E4pdu/LR6scHdh9WZ1"
    "dDZjzerEwR6bO+w9jfvLcgu4kpRFHLWpfBEm4Ve4PqBo8vK/rACHarENDbI+MMyxM5bApqSXg5eYNQ60GmOt5KWxcKkO"
    "M+aaovLByeVy9QydD2iDDIjaWbM/c9aaKhpmixd1WhEW7htfxQR99FnQyFnmgu63f45WxquNYdvwAnar+ff21Y6b1H/w"
    "5xLiJ38jAoIBAAUR/fRhidpk9pBeJP8Rz6bagy4s2l+Y/bvMljg/a/4aZopJ4+JhPGFfAkoxDwTmpPmHr853ZGIyg3XJ"
    "//s8xkMYYqx6baVi2BTTJUf7X2xyVVSU/4q25XNDgg4i27850oOModlq8NcJFsD3s2FJ1Ob86zn8Fgl+/6xxOQj6+70H"
    "0TrnIAisC5/pwo+M52Xm09S5f8dA3rb3lnBOQ2sVJGEmoCmca9VlQx0wieW18+DJaDe4ra8fj6QXcX+OVrqSoMIRHp75"
    "LccAHBo59QMQMVRPSMWH4gKNlzlqgVpwi4AukVMQLY+xLjqkR5aaBuJEwzd+PpWP5ZpCUh9szwN4xhECggEAMY98ap/A"
    "dd5F3eK46MctcPniOrGY1wWpeWNR/mir94hqRo7llPUmkedcTMhu15Id9i8QqDI3UNVA3pnrEkRCrzDxbDyGsBGWA9tz"
    "HauwI1ThhFAPh6Nry9JpPPjLy8IngbquOvELQ9PnEE0/kTfbHomAOc36DL/zKCXjOsXapTIxLfp+PQifKzabeWYrY6Q+"
    "8Q2bdrf84FVMsMrmEgXftSOVBaJAgpE7624udjoeNHDwQyuajfNBRQNDYZFonEl0m0AEN9MUDtl9+NUTEXSfHH5yOOYo"
    "Ugq+qdsCOXXKwhQvsN7rTwy40mlUpMgIkH5mCKH+1wEdqn/LkZn1XdkDdQKCAQBQCImOCttKV6WKGCI7otsOylMV1Gkv"
    "xRFVKFxOeUF6Zk7DnNapr7IfGjqvMf5eJA8GwgWJm6oBs8RCkd7B7RkDz0TspPPwS0/yLqIef9nCZq+yW5c0DufHh7t0"
    "BeRM6K3mp/GcZWH6Xt4MluycRcnS9EMEY16GaLY4fro4J6CC8BKQ+VloIpvV2XAXmUZyyK0ZSd8L3EFCY8LNNPk22AAF"
    "yHcvunC0h95twtieEJteDYVj6yj9o6XQmfG3KxnfNowEK4s7v/xBPV0xf2OPinaK5oXFAicIHwdV1EdTO0ydhsCDoeE0"
    "sYJB/C3fWowMd4pl2UzYvTmTDphTprEw4xAL";
// Four lines of 92 characters and one of 24 make 392, which is 294 bytes of DER. The 4096-bit
// public keys take 550 bytes; the difference of 256 is just the shorter modulus, as the framing
// around it stays the same size.
constexpr char kTenant2048Public[] =
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAiLhn04dNUW8ahQTaT3YKkRi6BHda99t3vXJlPLLqMh5Piqxg"
    "qj/K8DSbzvOBCUFe28/txutSub2pGuOlkf0ejKSZEgyVFgcOrtMb2iOwB4lcbpYGgG6FSzD+9RuJQm4wgAMeCw2jjnCg"
    "C28G2ur8bVJKS/M7Cfje/TYeLvIQlXcwb73ydvvxbtC1ECbA67hwkle6bH+T5w9/Y1jEGp7zNh939m9d+ET/WoThtDgM"
    "BuAnYnLwYEGMCUh6ojA8jN5K9uPY5oPg/WnV8G2TxQOdUgkCFvo4fYqdygzKbp8aJNnVnpesb+b0BrMwolquC+bM+LiK"
    "km7p3oIERVKhHvSroQIDAQAB";
// 17 lines of 92 characters and one of 60 make 1624, or 406 groups of four. Two padding signs end
// the text, so it decodes to 406 * 3 - 2 = 1216 bytes, and code that sizes a buffer from the
// character count alone gets up to two bytes more than the key fills.
constexpr char kTenant2048Private[] =
    "MIIEqVWRSKTYTgsznixY3k6TDMWSJWGFQOEnomCyKxMPPbCYHMUPbFlLk57CtszEQJaQnuaBPUyYt9o737r8qqJ6oybo"
    "Hk+KrGCqP8rwNJvO84EJQV7bz+3G61K5vaka46WR/R6MpJkSDJUWBw6u0xvaI7AHiVxulgaAboVLMP71G4lCbjCAAx4L"
    "DaOOcKALbwba6vxtUkpL8zsJ+N79Nh4u8hCVdzBvvfJ2+/Fu0LUQJsDruHCSV7psf5PnD39jWMQanvM2H3f2b134RP9a"
    "hOG0OAwG4CdicvBgQYwJSHqiMDyM3kr249jmg+D9adXwbZPFA51SCQIW+jh9ip3KDMpunxok2dWel6xv5vQGszCiWq4L"
    "5sz4uIqSbuneggRFUqEe9KuhAgMBAAECggEAG/rjUry+s9MBUiZBWGA/vtyY2yejEBUT7ws9kTvLZpjh7e8jtEvsaBbY"
    "KTUX3BFLDMDDuIE586XPOR/MJ3GuIhngcrts+m5U0K4HJfBGSvCPYFlnOLsFn/MFxptNTrFWzyf0Ks5ugczmUBi3hi9v"
    "nB7qchsz4rFST29XI4PqJXBLvzjZ7AV9932rb/sBvX79P4K757BiBzPYgwG98zF5wKF1rOfR19zWP+3iAUZH3qFYkJBY"
    "C+Wf6HVpDksapJCQIi71Pr50t7GHH8BH5zSwROsuxj5WzFaWydiuXkV/RtSZM8JMKPMewaGQrvQzPDS4Y5aVk9fC2HUY"
    "6iNVz/Fz7QKBgQC8monxQnWOyLLXr0xQlpRHfvhbjDaGnyxnqLQRJf1Gc3ij95hTwOSDgs4tAtupLfvBCo9dKKyA3Toa"
    "Qfvf9NXVPKJEy/1VqxEpf+zytIjJ3/Nu/f07BMzVVZ1Qt+1UO5rXcRQIPI05u35jVNmHek/o1ho2aB1T8TAyuw7FwthZ"
    "JQKBgQC5k5R/Fii8LUsMxfj/aK1eH5CRrEXBVi+IOxgef3ec4zDl2Ct2PGJAfviGIIN1k/0ZdSzLqsw7lHmno1q7jHK0"
    "O53juKcqKTumhZ1RnC9/3cPBHisPhkuXq2vF8rnHeFHubc8TLDE50uAgOxLLnu1lgsFtOSNZN3C98CC1hOxVzQKBgDS6"
    "N6pdXCRI88bc2UcGcfnzA1gEwRGt2mo4fe71YfOaQLYGeG2h1cD2htGKpQKNOn7jhuUSg/ea4a2JmPMprcZppyv4o6CZ"
    "rLifbQ0Fb+CQXaxAEdW4J9PUlaCFazJLX6SvllwfIZRsWI9In3ACv+hmQvnG7bwUB9eG+EBNktKJAoGAWkRE6QRYUCAf"
    "71ik42eBXNUxtwn67C4F9Nf5xWvvPKrt7/8UNPDuQb0BGgzapOiVJjruzSqJKTnxau90hOGuMakGBeyds05XK4q2mSnF"
    "mQa/30HTZDvIrT++royAfVwzTiyvmv3V+/BtAIB7hfwKMWRGveAbJ5xmBJ2261R6uMkCgYB9D6HZx/GBvYcM4YBs5Mc6"
    "EeSgCbuMsRexyCiS5sDQzgFZdrm9XCKbS0RxJYf8CMvBlNmUhDvzRRyShz+F9UjEgClQy+XlHmjl6r51yklS3Ash1Zkd"
    "eS3Sks1BhvbsYDS2TEIBlraOA7fRV7ymaOXL6pftn0ohZVf+oJaC++tbUw==";
// This has the same 736 characters as kTenant4096Public, so a length check cannot tell the session
// key from the tenant's. Nothing here derives it from the private text below; whoever changes one
// has to change the other to match.
constexpr char kSession4096Public[] =
    "MIICIjANBgkqhkiG9w0BAQEFAAOCAg8AMIICCgKCAgEA1kW0N6KA+UJtscx4m8Qhg1PKsyfQBsv/+olTA4w++oikoYkU"
    "edvLmVlJSkU62trgtWekQ2AE0/cZLOu8qxvpd9/TRiMQGJvJQkEJb+PvfdDemxggDW81Sv0bz1e5MAJp2w9bQ57SWUYi"
    "+1vmsWKNC9WyzZdf4AnzZ3c9zaIVXJv5/bMEIJXdn6UIpHLH4+4Bghlz/fxxSAdL9XUtUTvty7X77gFOs7Dn8vxzzPxM"
    "gLye2xu83nxD2kQ3orbVcvMymDELhmSfrAa8Mu9iB1SkrfYhcCT1V62KLX+0Bc+NjEKIAke5nX8VzWj6neOiPn54GkY5"
    "vxHZSoNnMIyU8oFKRdNliiR4o7w3RheUF53C7hHGcq2Rrjo6/iOsD85yIVxOamXg++ikFJ7+U6CF6qPTSF10dxHh5T+P"
    "lkLji4vTKSGhaaRQ1fB7F0he8NmNs+pLFhwBESe7fRvLU3+XwWzQWtv+RHnQJXbCQrq2lY07f7i7T9nObi5KkI2UEPeb"
    "Q4oeCJRlsSeAigqK15LFnVRqsz45iu8kV8AHzOE/OBsuCPkc4dWjQMEQ/0EIGk9yRLYW39uAuR/4fDmE5IVs2f/SZlM0"
    "c9SwlToI2d9Wf9xB1W4eSY04IAVhRbVPFEI/ftgJ6iv0EZyhyAdTzApdTBfm0FWVCuNeG5/rD7/QpCJD1L8CAwEAAQ==";
// Four characters longer than kTenant4096Private although both keys have 4096 bits: 34 * 92 + 40 =
// 3168, with one padding sign, gives 792 * 3 - 1 = 2375 bytes against 2373. DER adds a zero byte
// to a positive integer whose top bit is set and drops needless leading ones, so the length of a
// private key must never be taken as fixed for its bit count.
constexpr char kSession4096Private[] =
    "MIIJBwGFWTHYOuthdsuS2c0FYCRDVEMNSI2fsegpOkVVFqEWHUSVAoE9trL7Bp2ddVpqjCUUM9kuY0PQh//1kLSFiL70"
    "iKShiRR528uZWUlKRTra2uC1Z6RDYATT9xks67yrG+l339NGIxAYm8lCQQlv4+990N6bGCANbzVK/RvPV7kwAmnbD1tD"
    "ntJZRiL7W+axYo0L1bLNl1/gCfNndz3NohVcm/n9swQgld2fpQikcsfj7gGCGXP9/HFIB0v1dS1RO+3LtfvuAU6zsOfy"
    "/HPM/EyAvJ7bG7zefEPaRDeittVy8zKYMQuGZJ+sBrwy72IHVKSt9iFwJPVXrYotf7QFz42MQogCR7mdfxXNaPqd46I+"
    "fngaRjm/EdlKg2cwjJTygUpF02WKJHijvDdGF5QXncLuEcZyrZGuOjr+I6wPznIhXE5qZeD76KQUnv5ToIXqo9NIXXR3"
    "EeHlP4+WQuOLi9MpIaFppFDV8HsXSF7w2Y2z6ksWHAERJ7t9G8tTf5fBbNBa2/5EedAldsJCuraVjTt/uLtP2c5uLkqQ"
    "jZQQ95tDih4IlGWxJ4CKCorXksWdVGqzPjmK7yRXwAfM4T84Gy4I+Rzh1aNAwRD/QQgaT3JEthbf24C5H/h8OYTkhWzZ"
    "/9JmUzRz1LCVOgjZ31Z/3EHVbh5JjTggBWFFtU8UQj9+2AnqK/QRnKHIB1PMCl1MF+bQVZUK414bn+sPv9CkIkPUvwID"
    "AQABAoICAB7kJQuRobcjLOi233soIeNqv3doDvqxNcdV6EzuTt9ptxUUITVBoIRhi0pqLrECCzwRTsI+jpOh39RKbC8z"
    "B/a1+HdNHh3zdRGDNNbCbXLzG5S6kVcT0wLA+N3B+jssrebcu5NFIMhUGej+d9os/hlYXBModrRjBYoYy8/gmo8jwZJ3"
    "g5R7EVzZuyQ86V/inqm1/Qip+LRMsQEYkp76h9mYSVN9MW6AhlV8Benl7yru2+wff0bdcsl95OjQI80TDhaY7jNtla4v"
    "DmToKXbVwiQpBEBvDkaaCKjEl3HwWVTWUVYa0cIeDJ5KOzoWE6b02WCDAqzu6CfGR/3c1qsbmVcHht5X4DfDGlx83IwY"
    "7dNGhZA7zNtHF0tyo5PbJb8GkpwPZAXbTtROu9f7VNcEHfw2rlOCWvPAzu6IfmoUfdL/TuQRYwBFtwfMcCaVkEN+cbRq"
    "nhVorhE/IfmqIjjvroJbetDgOJB32LOS3Q2RvT5gRQ2cIIdsdbU32ODlv+1dV4WXKRauqcxTDl33y5JGfCkYztpug5dk"
    "kWMB2xYqVI+3kMwS4e/WrJBJOs47lr8LYRc+JyaKV0vfi4IM0Yjj3pxAJJ3lvVzRhi1uEs5fBgYScQx+VyQL43u4asT8"
    "Rj9mjwAGdH8wO2zl+sIjtkpmV15FasoBDkCugqXB2QbehbkhAoIBAQDxo0lj21jsN04/F7snyHvwNYC6rBKaMUoJVpRH"
    "6871G2rbKokApdyuh0erPPqjtpmQDOIuj4vaqzmJ0ShHL7Fa1FeqQFii39YhXekxlZwdz40+Aynoan7VzUgdsl27NeYR"
    "kNGsJZ2xLoZ+ccGgiGEluMWOTlxzQ/i013I2p7DCSzcN2L4E722dq5LEXJyiNEPTNCE7HL36r7ythB9xyouWTzzTzAoT"
    "g+kEneSNiqPGEVvIjv1EEUKNMg5kllbiBv5woZGK34Dvh5z01mCjWpDvH3Ue5fipV/Nmr9ls9yuzvHTXd6EvT4fGBCAq"
    "i2l5oBUiilxeY9X76IMirln8zOdRAoIBAQDjAgdF+j748hkDOOV76gVYbagGSQZ/SG5ocoPAbYjYiYx4dScj8bFvU9TO"
    "fXb6fo7d4bOPDblu70WprvYv8yY1dX1ormghva2QUEW4RnVYwW8L0pGwR4oIF8yJqkafrDFznICaRgkQ0tYop0KhWGTl"
    "9Aw8gQw9W1qrdXnu2svxca+KEpN/U396gAe4qmOwkOzEpI+SW/6F1wXKh0y3qCojc3Ab4OA6rTjnn7yUQoFZy7JtLVds"
    "cKA40UV6j1CsUTuAZSWePKFUyGrDNOwLgk9d1AWbOg5ZrIFtc5it1dcdzppiHmA9otFx3YABFJ3TYRPsH8k/gkIwIDzj"
    "QH1nWhcPAoIBAQC+46ztmvHTohlJVHkAg6wNZmbskVUcxIVlfSUk8A+NqHww6ZhTj7QXmD0w9LpYLL+BgfwIplPoik2p"
    "Jzd3jSDBzW/3yl97Q/MIZwT6q+Mp1bYR4DPyLHdIdaRb+XV8mKbJB6vsH8dEmqmbKEi7hiGgyCghNJxqXq8SRgUvUigc"
    "RYkXgjsS8QaagVkvkK4YoctXBR6fcSRP7xbRyMeCgGzncG9wLgdjxViG0ikk+/pHVZ05gmRnqm711i5yniXC552H4st0"
    "dv6Hu41uChFL2xcWILbIkwpu1VEutQrBvz2h/uYa9aG7G0v6TXYPxhSsBZ/Mqpsv4hTArb0y36OtRz4RAoIBAB0RfWzw"
    "hm/KUHmhJ4GejeCs6f8kCrjxxXGKeGSDoipYMqyaE9D+egIPcgie+EVLP3AaHqwKzdvut7TquouZTyM5UD2/V4Y6i6cX"
    "IFZgb1ZWLqoM5Kr1/i7bHU3jh/eaTRrIx475uN92oAXEpTuT3he0EH0O6UpSEGI0QNDdI5BfRmMfzdNYFdLR4is7ZliN"
    "tkPX7qqHLShmSE+O07wQxJSVi52GRjA9TjQauEMj4PxmoQpp6+/u3BVqdsMi5ump3Tyrtw10JhR9NW6ZsEApB5C0PaOK"
    "45uIA2rIipx37XvboNk/moNJ/hfejS2WPj97BtoNl++R9nfDKQjQkT5SwvECggEBANGmavYXWxMLob5+CW78NZdDfXrW"
    "2x58OVOHlQTqX3qykvuBVMnWEG7N00y9+oN0VnCsCYk8krbzqNpYAaYoLLgPwXIsqjTAIDWVSxC2iRtqFSc2ef8A+q/A"
    "daq09IHn/7vOvpyQsWaZeWmmbS7L5/twD/PRO3vR4UxBtGZJInpDcpgohyOl1JuJkAG6snVtuU99zjzLghGLk9RsVAm7"
    "Sf7VtmoDCCcGp8vof7nk17eWVJtCPL2/ZUd7sirVfhtNdwQXlNJDLbqREAcydDeTHRIdfNiDgWUu+fAJgFRZHsK4fH3C"
    "ebFAuU2j1RYJ5LDIdeyxXQ4tBxkoA7KvoPKQuos=";
// The first 44 characters equal those of kTenant2048Public, because the algorithm and the lengths
// are encoded ahead of the modulus. A test that tells the two keys apart has to compare the whole
// text, not its start or its length, which is 392 for both.
constexpr char kOther2048Public[] =
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA1iwjhiq6kbNH+kQMD63OKsRHVy22HNK7sGkzwEDdjmEyZjSk"
    "0s91hVr0DjZfYOOmyZ4yhPrE4UWXjMtwmWgf3c6R14ut1H63ntDDrJizOTTXzYB8PNJTveALe05z0H3mFb6Odnnvf903"
    "mVRFaki7GwtaSDaChi/HJqGmm97xHutorjVQUHxkjWGTyfXKJx1/UWK7cWpDNSGur24/ujYAQxjNVEWRNEJw/k0mvf5d"
    "sYsU8EZlWWSzr6m0YibdszyM8QVUV+Cgo1CqD3Sg7U7m+2BHmlM3zP0SG9YMcY3/M69/jcmOuqBwq1nGymPcdI4n8hq3"
    "/hwFNq/aQz7LsIKhXQIDAQAB";
// This is 1624 characters long like kTenant2048Private but has no padding, so it decodes to 1218
// bytes rather than 1216. Equal text lengths therefore do not mean equal DER lengths, and the
// decoder's own count is the one to pass on.
constexpr char kOther2048Private[] =
    "MIIEpmUFTYMMUphacurU9g2IWTWSRHEAMQdvwiJnFfLKCwKCRYFAHUSFMpjCf6t2JSxStc1baRpALeQz6dwyuDXNGH4N"
    "YTJmNKTSz3WFWvQONl9g46bJnjKE+sThRZeMy3CZaB/dzpHXi63Ufree0MOsmLM5NNfNgHw80lO94At7TnPQfeYVvo52"
    "ee9/3TeZVEVqSLsbC1pINoKGL8cmoaab3vEe62iuNVBQfGSNYZPJ9conHX9RYrtxakM1Ia6vbj+6NgBDGM1URZE0QnD+"
    "TSa9/l2xixTwRmVZZLOvqbRiJt2zPIzxBVRX4KCjUKoPdKDtTub7YEeaUzfM/RIb1gxxjf8zr3+NyY66oHCrWcbKY9x0"
    "jifyGrf+HAU2r9pDPsuwgqFdAgMBAAECggEABSpz4ebScLS7EfeFtfQagrAQy3LED35qvgbPk33NCkPgaBQxfI859bE7"
    "rUMU+lyLV5YcAFafHJLl5KS8jsqy6BH1NRZ+px82VRuSeK2HNyRF50RH2ty03eHTTRJXm0oKHHCn9YYb54DhuC5O7VEb"
    "SDv2HcNI0y1AV7dy8hQGy1jVc6Rff5rGeQM5b/imRyZdTNBvKqM8JrT1Hz0DHHheWXKcssqZ5d8M32Gj6MWZarNYORFI"
    "G0vFE9UgoG916ZxoX9J4zlFNx+K7uI5cKzbQchnj646NVXz6UefopeeCoV8G8WZebgJITuUAoKXY3VgxugmyakvLHVmZ"
    "UusexbpWKQKBgQDz+z4Mnh1muV8Uq/z96gL7OjFUIl2KJOR8AG0CMKoA0m1XzmNUShyuU9azlPukbxFqo9mGSVZgzY+F"
    "AykzwTAJK8dTuww8I6+SR2UdzIU2lB5a+Mr9VKn5XhYNrVP4KGzgxMW9LMMuV+8zyLk0LHpU6x7L6J0PA8UchIeyaZvj"
    "xQKBgQDguPyBSAHwitFQFHF9cVlw6Uh7/G5z1wNenvNBlr+6pEwMO0xnrGm9QGzET4My/w/3PP+6+eOXAaYn1I0iYhC6"
    "T1QBswoQAwH2Fv9SSeKQEV7UJRRKfxNxBZ44XpQQsvkLduWkjWJzaHW0YlA/Y48D243DrdCt3Z3T+DdKXzdouQKBgQDF"
    "bI0GGr/ByshUauNZ940YCzu1T+WPDlFQwetzdTtrVNsjzR71Ks9QhQjb4fdKVJGsUA+JqThbNpsmz6r8dRvQn/s4FshM"
    "tbexT1JULZWx12NEy8M+AM9VuLtxr8qdqOCJdNBpRppdmsw1g/vRaxhGNMeDyqOkbbGHZPqE9Q4u3QKBgQCgMz/O6gZ3"
    "9H5DGE/PnX6lf6isusgCzMUaLzY7C7yi0X1lOuC9B6xZvhPL3uMo96vqFRI5uOsGO6a3vk7etAo4x1Sb4YbK41oClWJu"
    "xz08dyWjFsvgT7cMW3TvunzTasMf6SLMq/4DR/ShI3URu2e42Eu3s7GQQOzCr7C61CYsAQKBgDJ+04IM39jCwpV4Hyee"
    "qpkANT6RPYtZXahhT83+v388WfJO7CJT9VPIs+K30Jf2dfO1/7azw7VaXBS1NmDtT1WLsJq79GJlMNsbtUiONFy0wmYu"
    "/x3OSC5m1rmdyhZRyh12Q4cogpoYWaVWOe3VKIzwE15Bs2x6BjEsXlZr0dWy";
// Two lines of 92 characters and one of 32 make 216, which is 162 bytes of DER. The fixture does
// not read this text directly: it asks the service for the tenant's public key, so the service's
// answer is put to use in each header it builds.
constexpr char kService1024Public[] =
    "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQCmGjJKLKfFSOB4Tvxay8vBQtk6JIqkjGZEbN4uLhMeixSwmr6ra1xz"
    "gDIEp4DobZp/8Valpdc7kbL6CQYgFH5uRT2RUr+rPJP7RBv31lSHcEE6f+p3i9rFy3HCBHMyenNQ+CByuJEiHdC7sza8"
    "YoYWM9Cj/0wsQTxqduK4SGIouQIDAQAB";
// This is the only half that the key service fixture hands over, as the privateKey of its
// TenantSpec; the public half can be worked out from it. Nine lines of 92 characters and one of 20
// make 848, and with two padding signs that is 212 * 3 - 2 = 634 bytes.
constexpr char kService1024Private[] =
    "MIICjqAQGBKFAwgsxtrZ4m3QAMFJQHJCRaChixXlCzYJRzIRFUNoUdsit3KB3BgX/TuNc7BW2RzvnpLPNcTv5u7dVm1S"
    "FLCavqtrXHOAMgSngOhtmn/xVqWl1zuRsvoJBiAUfm5FPZFSv6s8k/tEG/fWVIdwQTp/6neL2sXLccIEczJ6c1D4IHK4"
    "kSId0LuzNrxihhYz0KP/TCxBPGp24rhIYii5AgMBAAECgYAC1BdfI/uHZIJOCipJ8YZ6uASy9MRXoPxs1d3Cs44nyv6D"
    "M19j0+QzI0+2vJN5YcRrwVRUZcqQfR6rG1Q7X533g7avOAqSm5MHwCMsYdR6shx6vNkQv+jzzf5JQ2OMunxdxdmwXXdq"
    "SYpYJwABcf6huICr6KCYuas0l60KhUvMwQJBANeKEHmd5pTYQvSa3U+DbKXt6fWnaYjMLcNDYLOyvgoD7u0FaFNd1gzp"
    "a6MzOa2a70ZT3b7Ow0y1A1iLyxqViQ0CQQDFSGSyLuyJE/X6avaC8u8SFaSmwGT05zRCbPHn9pBqrbfJKiGHM1qHH9A2"
    "g94BDwCWsBBGzAKWCS2Rk+Y4RxtdAkEAyC/mT151m8ckoNT5OfGhxpcrFkrwPOsOke4RcbVQxjKTBbdhBxT/Sqy9mS1p"
    "o7FkDNi1+pNFVwhEXEgyUrWSPQJAdy6M5rhCXW2ZpHcKBYINu7cniTWhx/IFODvoyGHETS41YWn6Z1s2zXsCpmxzqeAO"
    "Uvp6WsrUpR9WUCQxaL5MYQJAQBjKG/xuCvUSla+cKpHBTLIxvRvu2fSvYLf2K/ytEor7C6PJPG7gdXUSUXkdOZz1dpSh"
    "m/JRPuCcd4aKIoXSrg==";

// Gives a reference to a pair that lives until the program ends, so a caller may keep the
// reference and need not copy the long texts. The pairs are const and shared by all callers in the
// process; a test that wants a damaged key has to change a copy of its own.
inline const KeyPair& FixedKeyPair(FixedKey which) {
    // The five pairs are set up no later than the first call, whichever key that call asks for,
    // and the language makes this initialization happen once even when threads arrive together. In
    // each pair the public text comes first and the private one second; both are plain character
    // arrays, so the compiler would not notice a swap.
    static const KeyPair tenant{kTenant4096Public, kTenant4096Private};
    static const KeyPair smallTenant{kTenant2048Public, kTenant2048Private};
    static const KeyPair session{kSession4096Public, kSession4096Private};
    static const KeyPair other{kOther2048Public, kOther2048Private};
    static const KeyPair service{kService1024Public, kService1024Private};
    // There is no default label, so that a compiler that warns about unhandled enumerators can
    // point here when FixedKey grows. A new key needs its two texts, a static pair above and a
    // case of its own; without the case it would quietly get the service pair.
    switch (which) {
        case FixedKey::kTenant4096:
            return tenant;
        case FixedKey::kTenant2048:
            return smallTenant;
        case FixedKey::kSession4096:
            return session;
        case FixedKey::kOther2048:
            return other;
        // Leaves the switch instead of returning, so that the function ends in a return statement
        // and no path runs off its end. For example, kOther2048 returns inside the switch, while
        // kService1024 reaches the last line.
        case FixedKey::kService1024:
            break;
    }
    // Also the answer for a value outside the enumeration, such as one made by a cast.
    return service;
}

}  // namespace varnorv_test
