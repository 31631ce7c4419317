// Fixed RSA key pairs for the tests, so that no test program spends its time making keys. They
// serve every test that does not test key generation itself; they protect nothing and must never
// be used outside the tests. Made once with
//   openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:BITS | openssl pkcs8 -topk8 -nocrypt
// and written, as the library takes keys, as Base64 DER texts: the public key as
// SubjectPublicKeyInfo, the private key as PKCS#8. Free of GoogleTest and OpenSSL, so that any
// program may use it.
#pragma once

#include "support/rsa_keys.h"

namespace varnorv_test {

// The pairs. Each has its own role, so that a test that mixes two keys up sees it.
enum class FixedKey {
    kTenant4096,   // the sample tenant's key
    kTenant2048,   // the key of the version-1 format tenant, whose server header texts stay short
    kSession4096,  // stands in for the library's own key pair
    kOther2048,    // a key of someone else
    kService1024,  // tenants of the in-process key service
};

constexpr char kTenant4096Public[] =
    "MIICIjANBgkqhkiG9w0BAQEFAAOCAg8AMIICCgKCAgEAySR3jocZ6EqdaTUXnrESXwIuCXxoUX4b9ieEN0yruat+Uxs0b6Fd"
    "KkAIT1uYc6NTPI1A3HqijNjQI2QA0Gijk8LO6t6ZrWwi5w5GfkxefQaoR0IsrF1fcvtwvFPjB7Kin/pDftW9ASlT91UnNhbm"
    "IJT8zzABAmCufgC2oStiCi2RXvWiwtjXjyWGrGGFlsBMugUruFOabexFKsHKu8DXvxoB/BDqpJyBv2TlENH3CM9HPErKuM4Z"
    "ZozfKKuXE7A1r3gyDj+S4hSuVfct/AdqhG5ryqF4xI9eBuKUVySHocNNcFcZ2xGiazciSWfnPJvoLGM/gcx6jz/2Gb2YYtNO"
    "afaHvVf5Gs3pkGO52vn/FY0sWFCH+Fjnrh9b96Jsen6yQXgc4x4af3Cc+0z16bFZgJqMrcI3o0qWKKWUn4ffc8M0kU7vz99l"
    "/L+kRSusfJ/C76CGLuCAGk5h0QuxBZAVw481Vu2/Tq4ie/P8sFmy7bSXniKF1AvsP9tJVR9RwZuxAuZT6zIRqURzvAK6jgV6"
    "+LPyZwe3yxHrvjcjynPnnflmHkSXJDcQ57YkmymYIi3a6lhpJkl3IrhH1KpSCuiQK6NB9x0bmwd5ZVA2A6y4deqsjfaqPOJE"
    "0JbmHwoTa7Cs6jKlYb0F1nk8UJAA3iYI6u+K5DyPmZRkL4IDeW3YslcCAwEAAQ==";
constexpr char kTenant4096Private[] =
    "MIIJQQIBADANBgkqhkiG9w0BAQEFAASCCSswggknAgEAAoICAQDJJHeOhxnoSp1pNReesRJfAi4JfGhRfhv2J4Q3TKu5q35T"
    "GzRvoV0qQAhPW5hzo1M8jUDceqKM2NAjZADQaKOTws7q3pmtbCLnDkZ+TF59BqhHQiysXV9y+3C8U+MHsqKf+kN+1b0BKVP3"
    "VSc2FuYglPzPMAECYK5+ALahK2IKLZFe9aLC2NePJYasYYWWwEy6BSu4U5pt7EUqwcq7wNe/GgH8EOqknIG/ZOUQ0fcIz0c8"
    "Ssq4zhlmjN8oq5cTsDWveDIOP5LiFK5V9y38B2qEbmvKoXjEj14G4pRXJIehw01wVxnbEaJrNyJJZ+c8m+gsYz+BzHqPP/YZ"
    "vZhi005p9oe9V/kazemQY7na+f8VjSxYUIf4WOeuH1v3omx6frJBeBzjHhp/cJz7TPXpsVmAmoytwjejSpYopZSfh99zwzSR"
    "Tu/P32X8v6RFK6x8n8LvoIYu4IAaTmHRC7EFkBXDjzVW7b9OriJ78/ywWbLttJeeIoXUC+w/20lVH1HBm7EC5lPrMhGpRHO8"
    "ArqOBXr4s/JnB7fLEeu+NyPKc+ed+WYeRJckNxDntiSbKZgiLdrqWGkmSXciuEfUqlIK6JAro0H3HRubB3llUDYDrLh16qyN"
    "9qo84kTQluYfChNrsKzqMqVhvQXWeTxQkADeJgjq74rkPI+ZlGQvggN5bdiyVwIDAQABAoICAAH0n07yRE+3A1RwW4mY73Sf"
    "WPg8TpKq7GBWc67Knt7Kv+B/TWFfyxVBPcjGZgiLHXY4v1kwE2Aq2XcxSTVoLF2gPBJvgJn9iPyrGFyw/GLbIOFfJNULgVqP"
    "qZcYelwVogbL0EKC7Hf+7AiQZOBd6kswd6Fstjh3h9VvcgHGIglhoQiwewPJnOrmMqrUCzrzJVZ8/Lb+5RZNgOyl/q/C87YG"
    "wt8tq5escocnAXfKOsx0oMeBc1AcUjCQ4mM1q93ZTY77rFeUHvxLYYMyHdnV7p9ZUtChBO4QS287XmAshD8P3t2z6GtHVBzB"
    "EqMZEK1NAhMFvKp+j5sl7uFthPZCV1WkTcNJUZigetEUOW57pf518i//0Zc6MAnV58GrYpvSZAiCKRwISY4joEprWC+pnKm0"
    "s4YYXybekFNSnM57YJs+H9v2re3EdG4eYGXyM0Mb34U2ZkXAmjmHXPpNwry+mPTonKMWrroGIw7bN+/IpYOiBxnwBVd1q+MF"
    "0W6qKd10Bn/+BhG6DSHGyd8eRziGL93T6oWzyCKUoH2E8KvFQ5hYT/SwH/Bvgdm/GB8JVtyJ/nzCGTrt5aeqsQqQiCyAuR/9"
    "2vbMQ2JYgwstCvjRPTtDkHVd/yveco9bDvfFddtWE6f+j8ALMMchkE6i1J5mASso2XsyR/ly3ZaTGrrsMdBtAoIBAQD3+nbm"
    "r2yAJ+ufFahZ8gAggkyMnYaU5L5ufC7GPGqDIb8tKzWLS2q4DO0f+Jbq67m6lgjRO2Lh/H7pWoLpOBJQvp5ZnpdFoklMRS2v"
    "HzfAJQUkXH1FPe4Shfu6ol2gxwTY3R1uMVa61AT6WwD0AS7FgZG/rXkK5Xopb9o2Qp7zsDFtWHEPTHl/HkaOCPghSO2S+fuP"
    "Bn1LVFQKEYX9DONmNb5TaDRPrxgob2VNJ0bT7FK/N0oWZin2p6ixQifpVXXQ+sg7kVZi8IuG45RyF8O50BA0FtZvfm3aHxii"
    "Xl1eY6GNqQC9RqvoBooaSmi/vczZTlfX+PZ6QQc2DXT5FO09AoIBAQDPpiYzU79IJ3iOVH7MDhx6zQXNltse6Fe1Dks/ULlm"
    "S4KvAavw211eufS+DmVnrd3l1LV0za6tXCtmmKAyARAgyrBho87YfxnqOWVTOAjjHS2uZCiVTtfTMVhVqUWQvea6i4E4pdu/"
    "LR6scHdh9WZ1dDZjzerEwR6bO+w9jfvLcgu4kpRFHLWpfBEm4Ve4PqBo8vK/rACHarENDbI+MMyxM5bApqSXg5eYNQ60GmOt"
    "5KWxcKkOM+aaovLByeVy9QydD2iDDIjaWbM/c9aaKhpmixd1WhEW7htfxQR99FnQyFnmgu63f45WxquNYdvwAnar+ff21Y6b"
    "1H/w5xLiJ38jAoIBAAUR/fRhidpk9pBeJP8Rz6bagy4s2l+Y/bvMljg/a/4aZopJ4+JhPGFfAkoxDwTmpPmHr853ZGIyg3XJ"
    "//s8xkMYYqx6baVi2BTTJUf7X2xyVVSU/4q25XNDgg4i27850oOModlq8NcJFsD3s2FJ1Ob86zn8Fgl+/6xxOQj6+70H0Trn"
    "IAisC5/pwo+M52Xm09S5f8dA3rb3lnBOQ2sVJGEmoCmca9VlQx0wieW18+DJaDe4ra8fj6QXcX+OVrqSoMIRHp75LccAHBo5"
    "9QMQMVRPSMWH4gKNlzlqgVpwi4AukVMQLY+xLjqkR5aaBuJEwzd+PpWP5ZpCUh9szwN4xhECggEAMY98ap/Add5F3eK46Mct"
    "cPniOrGY1wWpeWNR/mir94hqRo7llPUmkedcTMhu15Id9i8QqDI3UNVA3pnrEkRCrzDxbDyGsBGWA9tzHauwI1ThhFAPh6Nr"
    "y9JpPPjLy8IngbquOvELQ9PnEE0/kTfbHomAOc36DL/zKCXjOsXapTIxLfp+PQifKzabeWYrY6Q+8Q2bdrf84FVMsMrmEgXf"
    "tSOVBaJAgpE7624udjoeNHDwQyuajfNBRQNDYZFonEl0m0AEN9MUDtl9+NUTEXSfHH5yOOYoUgq+qdsCOXXKwhQvsN7rTwy4"
    "0mlUpMgIkH5mCKH+1wEdqn/LkZn1XdkDdQKCAQBQCImOCttKV6WKGCI7otsOylMV1GkvxRFVKFxOeUF6Zk7DnNapr7IfGjqv"
    "Mf5eJA8GwgWJm6oBs8RCkd7B7RkDz0TspPPwS0/yLqIef9nCZq+yW5c0DufHh7t0BeRM6K3mp/GcZWH6Xt4MluycRcnS9EME"
    "Y16GaLY4fro4J6CC8BKQ+VloIpvV2XAXmUZyyK0ZSd8L3EFCY8LNNPk22AAFyHcvunC0h95twtieEJteDYVj6yj9o6XQmfG3"
    "KxnfNowEK4s7v/xBPV0xf2OPinaK5oXFAicIHwdV1EdTO0ydhsCDoeE0sYJB/C3fWowMd4pl2UzYvTmTDphTprEw4xAL";
constexpr char kTenant2048Public[] =
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAiLhn04dNUW8ahQTaT3YKkRi6BHda99t3vXJlPLLqMh5Piqxgqj/K"
    "8DSbzvOBCUFe28/txutSub2pGuOlkf0ejKSZEgyVFgcOrtMb2iOwB4lcbpYGgG6FSzD+9RuJQm4wgAMeCw2jjnCgC28G2ur8"
    "bVJKS/M7Cfje/TYeLvIQlXcwb73ydvvxbtC1ECbA67hwkle6bH+T5w9/Y1jEGp7zNh939m9d+ET/WoThtDgMBuAnYnLwYEGM"
    "CUh6ojA8jN5K9uPY5oPg/WnV8G2TxQOdUgkCFvo4fYqdygzKbp8aJNnVnpesb+b0BrMwolquC+bM+LiKkm7p3oIERVKhHvSr"
    "oQIDAQAB";
constexpr char kTenant2048Private[] =
    "MIIEvAIBADANBgkqhkiG9w0BAQEFAASCBKYwggSiAgEAAoIBAQCIuGfTh01RbxqFBNpPdgqRGLoEd1r323e9cmU8suoyHk+K"
    "rGCqP8rwNJvO84EJQV7bz+3G61K5vaka46WR/R6MpJkSDJUWBw6u0xvaI7AHiVxulgaAboVLMP71G4lCbjCAAx4LDaOOcKAL"
    "bwba6vxtUkpL8zsJ+N79Nh4u8hCVdzBvvfJ2+/Fu0LUQJsDruHCSV7psf5PnD39jWMQanvM2H3f2b134RP9ahOG0OAwG4Cdi"
    "cvBgQYwJSHqiMDyM3kr249jmg+D9adXwbZPFA51SCQIW+jh9ip3KDMpunxok2dWel6xv5vQGszCiWq4L5sz4uIqSbuneggRF"
    "UqEe9KuhAgMBAAECggEAG/rjUry+s9MBUiZBWGA/vtyY2yejEBUT7ws9kTvLZpjh7e8jtEvsaBbYKTUX3BFLDMDDuIE586XP"
    "OR/MJ3GuIhngcrts+m5U0K4HJfBGSvCPYFlnOLsFn/MFxptNTrFWzyf0Ks5ugczmUBi3hi9vnB7qchsz4rFST29XI4PqJXBL"
    "vzjZ7AV9932rb/sBvX79P4K757BiBzPYgwG98zF5wKF1rOfR19zWP+3iAUZH3qFYkJBYC+Wf6HVpDksapJCQIi71Pr50t7GH"
    "H8BH5zSwROsuxj5WzFaWydiuXkV/RtSZM8JMKPMewaGQrvQzPDS4Y5aVk9fC2HUY6iNVz/Fz7QKBgQC8monxQnWOyLLXr0xQ"
    "lpRHfvhbjDaGnyxnqLQRJf1Gc3ij95hTwOSDgs4tAtupLfvBCo9dKKyA3ToaQfvf9NXVPKJEy/1VqxEpf+zytIjJ3/Nu/f07"
    "BMzVVZ1Qt+1UO5rXcRQIPI05u35jVNmHek/o1ho2aB1T8TAyuw7FwthZJQKBgQC5k5R/Fii8LUsMxfj/aK1eH5CRrEXBVi+I"
    "Oxgef3ec4zDl2Ct2PGJAfviGIIN1k/0ZdSzLqsw7lHmno1q7jHK0O53juKcqKTumhZ1RnC9/3cPBHisPhkuXq2vF8rnHeFHu"
    "bc8TLDE50uAgOxLLnu1lgsFtOSNZN3C98CC1hOxVzQKBgDS6N6pdXCRI88bc2UcGcfnzA1gEwRGt2mo4fe71YfOaQLYGeG2h"
    "1cD2htGKpQKNOn7jhuUSg/ea4a2JmPMprcZppyv4o6CZrLifbQ0Fb+CQXaxAEdW4J9PUlaCFazJLX6SvllwfIZRsWI9In3AC"
    "v+hmQvnG7bwUB9eG+EBNktKJAoGAWkRE6QRYUCAf71ik42eBXNUxtwn67C4F9Nf5xWvvPKrt7/8UNPDuQb0BGgzapOiVJjru"
    "zSqJKTnxau90hOGuMakGBeyds05XK4q2mSnFmQa/30HTZDvIrT++royAfVwzTiyvmv3V+/BtAIB7hfwKMWRGveAbJ5xmBJ22"
    "61R6uMkCgYB9D6HZx/GBvYcM4YBs5Mc6EeSgCbuMsRexyCiS5sDQzgFZdrm9XCKbS0RxJYf8CMvBlNmUhDvzRRyShz+F9UjE"
    "gClQy+XlHmjl6r51yklS3Ash1ZkdeS3Sks1BhvbsYDS2TEIBlraOA7fRV7ymaOXL6pftn0ohZVf+oJaC++tbUw==";
constexpr char kSession4096Public[] =
    "MIICIjANBgkqhkiG9w0BAQEFAAOCAg8AMIICCgKCAgEA1kW0N6KA+UJtscx4m8Qhg1PKsyfQBsv/+olTA4w++oikoYkUedvL"
    "mVlJSkU62trgtWekQ2AE0/cZLOu8qxvpd9/TRiMQGJvJQkEJb+PvfdDemxggDW81Sv0bz1e5MAJp2w9bQ57SWUYi+1vmsWKN"
    "C9WyzZdf4AnzZ3c9zaIVXJv5/bMEIJXdn6UIpHLH4+4Bghlz/fxxSAdL9XUtUTvty7X77gFOs7Dn8vxzzPxMgLye2xu83nxD"
    "2kQ3orbVcvMymDELhmSfrAa8Mu9iB1SkrfYhcCT1V62KLX+0Bc+NjEKIAke5nX8VzWj6neOiPn54GkY5vxHZSoNnMIyU8oFK"
    "RdNliiR4o7w3RheUF53C7hHGcq2Rrjo6/iOsD85yIVxOamXg++ikFJ7+U6CF6qPTSF10dxHh5T+PlkLji4vTKSGhaaRQ1fB7"
    "F0he8NmNs+pLFhwBESe7fRvLU3+XwWzQWtv+RHnQJXbCQrq2lY07f7i7T9nObi5KkI2UEPebQ4oeCJRlsSeAigqK15LFnVRq"
    "sz45iu8kV8AHzOE/OBsuCPkc4dWjQMEQ/0EIGk9yRLYW39uAuR/4fDmE5IVs2f/SZlM0c9SwlToI2d9Wf9xB1W4eSY04IAVh"
    "RbVPFEI/ftgJ6iv0EZyhyAdTzApdTBfm0FWVCuNeG5/rD7/QpCJD1L8CAwEAAQ==";
constexpr char kSession4096Private[] =
    "MIIJQwIBADANBgkqhkiG9w0BAQEFAASCCS0wggkpAgEAAoICAQDWRbQ3ooD5Qm2xzHibxCGDU8qzJ9AGy//6iVMDjD76iKSh"
    "iRR528uZWUlKRTra2uC1Z6RDYATT9xks67yrG+l339NGIxAYm8lCQQlv4+990N6bGCANbzVK/RvPV7kwAmnbD1tDntJZRiL7"
    "W+axYo0L1bLNl1/gCfNndz3NohVcm/n9swQgld2fpQikcsfj7gGCGXP9/HFIB0v1dS1RO+3LtfvuAU6zsOfy/HPM/EyAvJ7b"
    "G7zefEPaRDeittVy8zKYMQuGZJ+sBrwy72IHVKSt9iFwJPVXrYotf7QFz42MQogCR7mdfxXNaPqd46I+fngaRjm/EdlKg2cw"
    "jJTygUpF02WKJHijvDdGF5QXncLuEcZyrZGuOjr+I6wPznIhXE5qZeD76KQUnv5ToIXqo9NIXXR3EeHlP4+WQuOLi9MpIaFp"
    "pFDV8HsXSF7w2Y2z6ksWHAERJ7t9G8tTf5fBbNBa2/5EedAldsJCuraVjTt/uLtP2c5uLkqQjZQQ95tDih4IlGWxJ4CKCorX"
    "ksWdVGqzPjmK7yRXwAfM4T84Gy4I+Rzh1aNAwRD/QQgaT3JEthbf24C5H/h8OYTkhWzZ/9JmUzRz1LCVOgjZ31Z/3EHVbh5J"
    "jTggBWFFtU8UQj9+2AnqK/QRnKHIB1PMCl1MF+bQVZUK414bn+sPv9CkIkPUvwIDAQABAoICAB7kJQuRobcjLOi233soIeNq"
    "v3doDvqxNcdV6EzuTt9ptxUUITVBoIRhi0pqLrECCzwRTsI+jpOh39RKbC8zB/a1+HdNHh3zdRGDNNbCbXLzG5S6kVcT0wLA"
    "+N3B+jssrebcu5NFIMhUGej+d9os/hlYXBModrRjBYoYy8/gmo8jwZJ3g5R7EVzZuyQ86V/inqm1/Qip+LRMsQEYkp76h9mY"
    "SVN9MW6AhlV8Benl7yru2+wff0bdcsl95OjQI80TDhaY7jNtla4vDmToKXbVwiQpBEBvDkaaCKjEl3HwWVTWUVYa0cIeDJ5K"
    "OzoWE6b02WCDAqzu6CfGR/3c1qsbmVcHht5X4DfDGlx83IwY7dNGhZA7zNtHF0tyo5PbJb8GkpwPZAXbTtROu9f7VNcEHfw2"
    "rlOCWvPAzu6IfmoUfdL/TuQRYwBFtwfMcCaVkEN+cbRqnhVorhE/IfmqIjjvroJbetDgOJB32LOS3Q2RvT5gRQ2cIIdsdbU3"
    "2ODlv+1dV4WXKRauqcxTDl33y5JGfCkYztpug5dkkWMB2xYqVI+3kMwS4e/WrJBJOs47lr8LYRc+JyaKV0vfi4IM0Yjj3pxA"
    "JJ3lvVzRhi1uEs5fBgYScQx+VyQL43u4asT8Rj9mjwAGdH8wO2zl+sIjtkpmV15FasoBDkCugqXB2QbehbkhAoIBAQDxo0lj"
    "21jsN04/F7snyHvwNYC6rBKaMUoJVpRH6871G2rbKokApdyuh0erPPqjtpmQDOIuj4vaqzmJ0ShHL7Fa1FeqQFii39YhXekx"
    "lZwdz40+Aynoan7VzUgdsl27NeYRkNGsJZ2xLoZ+ccGgiGEluMWOTlxzQ/i013I2p7DCSzcN2L4E722dq5LEXJyiNEPTNCE7"
    "HL36r7ythB9xyouWTzzTzAoTg+kEneSNiqPGEVvIjv1EEUKNMg5kllbiBv5woZGK34Dvh5z01mCjWpDvH3Ue5fipV/Nmr9ls"
    "9yuzvHTXd6EvT4fGBCAqi2l5oBUiilxeY9X76IMirln8zOdRAoIBAQDjAgdF+j748hkDOOV76gVYbagGSQZ/SG5ocoPAbYjY"
    "iYx4dScj8bFvU9TOfXb6fo7d4bOPDblu70WprvYv8yY1dX1ormghva2QUEW4RnVYwW8L0pGwR4oIF8yJqkafrDFznICaRgkQ"
    "0tYop0KhWGTl9Aw8gQw9W1qrdXnu2svxca+KEpN/U396gAe4qmOwkOzEpI+SW/6F1wXKh0y3qCojc3Ab4OA6rTjnn7yUQoFZ"
    "y7JtLVdscKA40UV6j1CsUTuAZSWePKFUyGrDNOwLgk9d1AWbOg5ZrIFtc5it1dcdzppiHmA9otFx3YABFJ3TYRPsH8k/gkIw"
    "IDzjQH1nWhcPAoIBAQC+46ztmvHTohlJVHkAg6wNZmbskVUcxIVlfSUk8A+NqHww6ZhTj7QXmD0w9LpYLL+BgfwIplPoik2p"
    "Jzd3jSDBzW/3yl97Q/MIZwT6q+Mp1bYR4DPyLHdIdaRb+XV8mKbJB6vsH8dEmqmbKEi7hiGgyCghNJxqXq8SRgUvUigcRYkX"
    "gjsS8QaagVkvkK4YoctXBR6fcSRP7xbRyMeCgGzncG9wLgdjxViG0ikk+/pHVZ05gmRnqm711i5yniXC552H4st0dv6Hu41u"
    "ChFL2xcWILbIkwpu1VEutQrBvz2h/uYa9aG7G0v6TXYPxhSsBZ/Mqpsv4hTArb0y36OtRz4RAoIBAB0RfWzwhm/KUHmhJ4Ge"
    "jeCs6f8kCrjxxXGKeGSDoipYMqyaE9D+egIPcgie+EVLP3AaHqwKzdvut7TquouZTyM5UD2/V4Y6i6cXIFZgb1ZWLqoM5Kr1"
    "/i7bHU3jh/eaTRrIx475uN92oAXEpTuT3he0EH0O6UpSEGI0QNDdI5BfRmMfzdNYFdLR4is7ZliNtkPX7qqHLShmSE+O07wQ"
    "xJSVi52GRjA9TjQauEMj4PxmoQpp6+/u3BVqdsMi5ump3Tyrtw10JhR9NW6ZsEApB5C0PaOK45uIA2rIipx37XvboNk/moNJ"
    "/hfejS2WPj97BtoNl++R9nfDKQjQkT5SwvECggEBANGmavYXWxMLob5+CW78NZdDfXrW2x58OVOHlQTqX3qykvuBVMnWEG7N"
    "00y9+oN0VnCsCYk8krbzqNpYAaYoLLgPwXIsqjTAIDWVSxC2iRtqFSc2ef8A+q/Adaq09IHn/7vOvpyQsWaZeWmmbS7L5/tw"
    "D/PRO3vR4UxBtGZJInpDcpgohyOl1JuJkAG6snVtuU99zjzLghGLk9RsVAm7Sf7VtmoDCCcGp8vof7nk17eWVJtCPL2/ZUd7"
    "sirVfhtNdwQXlNJDLbqREAcydDeTHRIdfNiDgWUu+fAJgFRZHsK4fH3CebFAuU2j1RYJ5LDIdeyxXQ4tBxkoA7KvoPKQuos=";
constexpr char kOther2048Public[] =
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA1iwjhiq6kbNH+kQMD63OKsRHVy22HNK7sGkzwEDdjmEyZjSk0s91"
    "hVr0DjZfYOOmyZ4yhPrE4UWXjMtwmWgf3c6R14ut1H63ntDDrJizOTTXzYB8PNJTveALe05z0H3mFb6Odnnvf903mVRFaki7"
    "GwtaSDaChi/HJqGmm97xHutorjVQUHxkjWGTyfXKJx1/UWK7cWpDNSGur24/ujYAQxjNVEWRNEJw/k0mvf5dsYsU8EZlWWSz"
    "r6m0YibdszyM8QVUV+Cgo1CqD3Sg7U7m+2BHmlM3zP0SG9YMcY3/M69/jcmOuqBwq1nGymPcdI4n8hq3/hwFNq/aQz7LsIKh"
    "XQIDAQAB";
constexpr char kOther2048Private[] =
    "MIIEvgIBADANBgkqhkiG9w0BAQEFAASCBKgwggSkAgEAAoIBAQDWLCOGKrqRs0f6RAwPrc4qxEdXLbYc0ruwaTPAQN2OYTJm"
    "NKTSz3WFWvQONl9g46bJnjKE+sThRZeMy3CZaB/dzpHXi63Ufree0MOsmLM5NNfNgHw80lO94At7TnPQfeYVvo52ee9/3TeZ"
    "VEVqSLsbC1pINoKGL8cmoaab3vEe62iuNVBQfGSNYZPJ9conHX9RYrtxakM1Ia6vbj+6NgBDGM1URZE0QnD+TSa9/l2xixTw"
    "RmVZZLOvqbRiJt2zPIzxBVRX4KCjUKoPdKDtTub7YEeaUzfM/RIb1gxxjf8zr3+NyY66oHCrWcbKY9x0jifyGrf+HAU2r9pD"
    "PsuwgqFdAgMBAAECggEABSpz4ebScLS7EfeFtfQagrAQy3LED35qvgbPk33NCkPgaBQxfI859bE7rUMU+lyLV5YcAFafHJLl"
    "5KS8jsqy6BH1NRZ+px82VRuSeK2HNyRF50RH2ty03eHTTRJXm0oKHHCn9YYb54DhuC5O7VEbSDv2HcNI0y1AV7dy8hQGy1jV"
    "c6Rff5rGeQM5b/imRyZdTNBvKqM8JrT1Hz0DHHheWXKcssqZ5d8M32Gj6MWZarNYORFIG0vFE9UgoG916ZxoX9J4zlFNx+K7"
    "uI5cKzbQchnj646NVXz6UefopeeCoV8G8WZebgJITuUAoKXY3VgxugmyakvLHVmZUusexbpWKQKBgQDz+z4Mnh1muV8Uq/z9"
    "6gL7OjFUIl2KJOR8AG0CMKoA0m1XzmNUShyuU9azlPukbxFqo9mGSVZgzY+FAykzwTAJK8dTuww8I6+SR2UdzIU2lB5a+Mr9"
    "VKn5XhYNrVP4KGzgxMW9LMMuV+8zyLk0LHpU6x7L6J0PA8UchIeyaZvjxQKBgQDguPyBSAHwitFQFHF9cVlw6Uh7/G5z1wNe"
    "nvNBlr+6pEwMO0xnrGm9QGzET4My/w/3PP+6+eOXAaYn1I0iYhC6T1QBswoQAwH2Fv9SSeKQEV7UJRRKfxNxBZ44XpQQsvkL"
    "duWkjWJzaHW0YlA/Y48D243DrdCt3Z3T+DdKXzdouQKBgQDFbI0GGr/ByshUauNZ940YCzu1T+WPDlFQwetzdTtrVNsjzR71"
    "Ks9QhQjb4fdKVJGsUA+JqThbNpsmz6r8dRvQn/s4FshMtbexT1JULZWx12NEy8M+AM9VuLtxr8qdqOCJdNBpRppdmsw1g/vR"
    "axhGNMeDyqOkbbGHZPqE9Q4u3QKBgQCgMz/O6gZ39H5DGE/PnX6lf6isusgCzMUaLzY7C7yi0X1lOuC9B6xZvhPL3uMo96vq"
    "FRI5uOsGO6a3vk7etAo4x1Sb4YbK41oClWJuxz08dyWjFsvgT7cMW3TvunzTasMf6SLMq/4DR/ShI3URu2e42Eu3s7GQQOzC"
    "r7C61CYsAQKBgDJ+04IM39jCwpV4HyeeqpkANT6RPYtZXahhT83+v388WfJO7CJT9VPIs+K30Jf2dfO1/7azw7VaXBS1NmDt"
    "T1WLsJq79GJlMNsbtUiONFy0wmYu/x3OSC5m1rmdyhZRyh12Q4cogpoYWaVWOe3VKIzwE15Bs2x6BjEsXlZr0dWy";
constexpr char kService1024Public[] =
    "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQCmGjJKLKfFSOB4Tvxay8vBQtk6JIqkjGZEbN4uLhMeixSwmr6ra1xzgDIE"
    "p4DobZp/8Valpdc7kbL6CQYgFH5uRT2RUr+rPJP7RBv31lSHcEE6f+p3i9rFy3HCBHMyenNQ+CByuJEiHdC7sza8YoYWM9Cj"
    "/0wsQTxqduK4SGIouQIDAQAB";
constexpr char kService1024Private[] =
    "MIICdgIBADANBgkqhkiG9w0BAQEFAASCAmAwggJcAgEAAoGBAKYaMkosp8VI4HhO/FrLy8FC2TokiqSMZkRs3i4uEx6LFLCa"
    "vqtrXHOAMgSngOhtmn/xVqWl1zuRsvoJBiAUfm5FPZFSv6s8k/tEG/fWVIdwQTp/6neL2sXLccIEczJ6c1D4IHK4kSId0Luz"
    "NrxihhYz0KP/TCxBPGp24rhIYii5AgMBAAECgYAC1BdfI/uHZIJOCipJ8YZ6uASy9MRXoPxs1d3Cs44nyv6DM19j0+QzI0+2"
    "vJN5YcRrwVRUZcqQfR6rG1Q7X533g7avOAqSm5MHwCMsYdR6shx6vNkQv+jzzf5JQ2OMunxdxdmwXXdqSYpYJwABcf6huICr"
    "6KCYuas0l60KhUvMwQJBANeKEHmd5pTYQvSa3U+DbKXt6fWnaYjMLcNDYLOyvgoD7u0FaFNd1gzpa6MzOa2a70ZT3b7Ow0y1"
    "A1iLyxqViQ0CQQDFSGSyLuyJE/X6avaC8u8SFaSmwGT05zRCbPHn9pBqrbfJKiGHM1qHH9A2g94BDwCWsBBGzAKWCS2Rk+Y4"
    "RxtdAkEAyC/mT151m8ckoNT5OfGhxpcrFkrwPOsOke4RcbVQxjKTBbdhBxT/Sqy9mS1po7FkDNi1+pNFVwhEXEgyUrWSPQJA"
    "dy6M5rhCXW2ZpHcKBYINu7cniTWhx/IFODvoyGHETS41YWn6Z1s2zXsCpmxzqeAOUvp6WsrUpR9WUCQxaL5MYQJAQBjKG/xu"
    "CvUSla+cKpHBTLIxvRvu2fSvYLf2K/ytEor7C6PJPG7gdXUSUXkdOZz1dpShm/JRPuCcd4aKIoXSrg==";

inline const KeyPair& FixedKeyPair(FixedKey which) {
    static const KeyPair tenant{kTenant4096Public, kTenant4096Private};
    static const KeyPair smallTenant{kTenant2048Public, kTenant2048Private};
    static const KeyPair session{kSession4096Public, kSession4096Private};
    static const KeyPair other{kOther2048Public, kOther2048Private};
    static const KeyPair service{kService1024Public, kService1024Private};
    switch (which) {
        case FixedKey::kTenant4096:
            return tenant;
        case FixedKey::kTenant2048:
            return smallTenant;
        case FixedKey::kSession4096:
            return session;
        case FixedKey::kOther2048:
            return other;
        case FixedKey::kService1024:
            break;
    }
    return service;
}

}  // namespace varnorv_test
