#include "common/hash.h"

#include <openssl/evp.h>

namespace common {

// Computes the MD5 digest with OpenSSL's EVP_Digest and spells each byte as two hex digits, high
// nibble first.
std::string md5_hex(std::string_view data, bool upper_case, bool short16) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr) != 1 || length != 16)
        return {};
    const char* digits = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0x0F];
    }
    // substr(8, 16) keeps hex characters 8 to 23 counted from zero, that is digest bytes 4 to 11.
    return short16 ? hex.substr(8, 16) : hex;
}

}  // namespace common
