// ZAVerror: the result of every exported plain function and of every library operation that
// can fail.
//
// Contract: 0 is success; any value above -20000 counts as success, and the values from -10000 to
// -19999 are warnings whose out-objects are still delivered; -20000 and below are failures.
// Results of the service client are mapped into -20000 .. -30000 and carry no name of their own
// (see ZAV_ERR_SERVICE_CLIENT and ZAV_ERR_HTTP). The type is a plain 32-bit value; it holds no
// state and is safe to pass between threads.
#pragma once

#include <stdint.h>

enum ZAVerror : int32_t {
    // success
    ZAV_OK = 0,

    // the document key is installed, but the cache provider did not keep it
    ZAV_WARN_KEY_NOT_CACHED = -10000,
    // server info delivered, but one of the service's texts could not be allocated
    ZAV_WARN_SETTINGS_NO_MEMORY = -10001,
    // server info delivered, but one of the service's texts was empty or not Base64
    ZAV_WARN_SETTINGS_DECODE = -10002,
    // cached sign-in delivered with an expired access token (offline, or no refresh)
    ZAV_WARN_SESSION_NOT_REFRESHED = -10004,
    // version-1 header without its recovery block
    ZAV_WARN_NO_RECOVERY_BLOCK = -10005,
    // version-1 header delivered although its body checksum differs
    ZAV_WARN_BODY_CRC_MISMATCH = -10006,
    // header delivered without a usable HTML template
    ZAV_WARN_TEMPLATE_UNAVAILABLE = -10008,
    // version-2 envelope whose content, or its end, is not in the data
    ZAV_WARN_CONTENT_NOT_FOUND = -10011,
    // header generated, but its owner could not be set (version 1 has none)
    ZAV_WARN_OWNER_NOT_SET = -10012,
    // document registered, but edit access is not granted or not expressible
    ZAV_WARN_NO_EDIT_ACCESS = -10013,

    // base of the service client's results: -20000 + its code, or -20000 - HTTP status
    // after a transport failure
    ZAV_ERR_SERVICE_CLIENT = -20000,
    // base of error answers: -22000 - HTTP status
    ZAV_ERR_HTTP = -22000,
    // error answer 401: the sign-in or credential is refused
    ZAV_ERR_HTTP_UNAUTHORIZED = -22401,
    // error answer 403: the service refuses this user the document's key
    ZAV_ERR_HTTP_FORBIDDEN = -22403,
    // error answer with an HTTP status of 1000 or more
    ZAV_ERR_HTTP_STATUS_INVALID = -23000,

    // null pointer, empty required text, bad count, or a call not for this version
    ZAV_ERR_INVALID_ARGUMENT = -30001,
    // no cache provider was given to InitZAVLib and nothing else can answer
    ZAV_ERR_NO_CACHE_PROVIDER = -30002,
    // cached server info unusable and the service could not be asked
    ZAV_ERR_CACHED_SERVER_INFO = -30006,
    // an imported key block belongs to another header
    ZAV_ERR_KEY_BLOCK_MISMATCH = -30007,
    // output buffer missing or too small (the needed size is written back), or
    // input shorter than it declares, or a text over its limit
    ZAV_ERR_BUFFER_TOO_SMALL = -30010,
    // required state missing: document key, crypto context, a header not ready to write
    ZAV_ERR_NOT_READY = -30011,
    // memory allocation failed
    ZAV_ERR_OUT_OF_MEMORY = -30012,
    // an internal processing step failed
    ZAV_ERR_PROCESSING_FAILED = -30013,
    // the library runs offline and the call needs the key service
    ZAV_ERR_OFFLINE = -30014,
    // file seek or read failed, or the file is shorter than its content
    ZAV_ERR_FILE_READ = -30020,
    // file write failed
    ZAV_ERR_FILE_WRITE = -30021,
    // XML or HTML text could not be parsed or lacks a required element
    ZAV_ERR_XML_PARSE = -30022,
    // an XML document or node could not be created
    ZAV_ERR_XML_BUILD = -30023,
    // Base64 encoding failed (the text does not fit its field)
    ZAV_ERR_BASE64_ENCODE = -30030,
    // Base64 text could not be decoded, or an unlocked key could not be unwrapped
    ZAV_ERR_BASE64_DECODE = -30031,
    // encryption failed
    ZAV_ERR_ENCRYPT = -30033,
    // decryption failed
    ZAV_ERR_DECRYPT = -30034,
    // a new document key or nonce could not be generated
    ZAV_ERR_KEY_GENERATION = -30035,
    // the header's keyed hash could not be computed
    ZAV_ERR_HMAC = -30036,
    // the input of an encryption is a protected document already
    ZAV_ERR_ALREADY_PROTECTED = -30037,
    // a SHA-1 digest did not have 20 bytes
    ZAV_ERR_DIGEST = -30038,
    // a check value differs from the digest of its data: the file is damaged
    ZAV_ERR_CHECK_MISMATCH = -30039,
    // the content cipher's chunk sizes could not be had
    ZAV_ERR_CHUNK_SIZES = -30040,
    // a content chunk failed its integrity check: the file is damaged
    ZAV_ERR_CHUNK_INTEGRITY = -30041,
    // HTML template malformed or incomplete
    ZAV_ERR_TEMPLATE_INVALID = -30074,
    // data unusable: version above 2, header invalid after parsing, input too short
    ZAV_ERR_INVALID_DATA = -30102,
    // HTML template empty or not available
    ZAV_ERR_NO_TEMPLATE = -30103,
    // the data is not a protected document
    ZAV_ERR_NOT_PROTECTED = -30105,
    // a required element or value is missing (marker, server info, header field)
    ZAV_ERR_MISSING_FIELD = -30107,
    // unsupported header or server-info version
    ZAV_ERR_UNSUPPORTED_VERSION = -30108,
    // header not valid: validity, checksum or signature check failed
    ZAV_ERR_INVALID_HEADER = -30109,
    // nothing usable: expired cached sign-in, no valid cached key offline, no record
    ZAV_ERR_NOT_AVAILABLE = -30110,
    // more than one usable record in a version-1 header
    ZAV_ERR_MULTIPLE_RECORDS = -30111,
    // an object or input of the version-2 envelope is missing
    ZAV_ERR_ENVELOPE_PART_MISSING = -30113,
    // cached server info's template has another version or usage than asked
    ZAV_ERR_TEMPLATE_MISMATCH = -30114,
    // token not valid, or the sign-in is not valid or not usable
    ZAV_ERR_INVALID_TOKEN = -30130,
    // a sign-in test failed without an answer of the service
    ZAV_ERR_NO_SERVER_ANSWER = -30131,
    // no usable sign-in for fetching server info
    ZAV_ERR_NOT_AUTHENTICATED = -30132,
    // document-key data malformed
    ZAV_ERR_INVALID_FEK = -30134,
    // service error 8008, or the sign-in's service is not the document's
    ZAV_ERR_SERVER_MISMATCH = -30135,
    // the access token has expired (service error 1014)
    ZAV_ERR_TOKEN_EXPIRED = -30136,
    // the service sent a wrapped key but the library has no key pair to unwrap it
    ZAV_ERR_NO_SESSION_KEY = -30137,
    // the service's error 1052
    ZAV_ERR_SERVICE_1052 = -30138,
    // edit permission missing, or a change refused without the document key
    ZAV_ERR_EDIT_NOT_PERMITTED = -30150,
    // the document is not unlocked: its key is not available
    ZAV_ERR_NO_FEK = -30151,
    // the key id given is not the public key's
    ZAV_ERR_KEY_ID_MISMATCH = -30152,
    // documents of different tenants in one edit-access request
    ZAV_ERR_MIXED_TENANTS = -30153,

    // operation not supported by this object or for this input
    ZAV_ERR_NOT_SUPPORTED = -40000,
    // unexpected internal failure
    ZAV_ERR_UNEXPECTED = -40001,
};
