/*
 * Keeps a password as a PBKDF2-HMAC-SHA256 verifier. write_verifier draws a random 16-byte salt,
 * derives 32 bytes with 20000 iterations and stores salt, verifier and iteration count as three
 * key/value rows of the given meta table. check_password reads those rows from edb_meta, derives
 * again with the stored salt and count, and compares the results in constant time.
 */
#include "engine/password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "engine/sqlite_support.h"

namespace engine::detail {
namespace {

// The count is stored beside each verifier and checks use the stored count, so changing it affects
// only verifiers written afterwards.
constexpr int kKdfIterations = 20000;
constexpr int kSaltBytes = 16;
constexpr int kVerifierBytes = 32;

bool derive(const std::string& password, const std::string& salt, int iterations, std::string& out) {
    out.assign(kVerifierBytes, '\0');
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                             reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                             iterations, EVP_sha256(), kVerifierBytes,
                             reinterpret_cast<unsigned char*>(out.data())) == 1;
}

}  // namespace

int write_verifier(sqlite3* db, const std::string& meta, const std::string& password) {
    std::string salt(kSaltBytes, '\0');
    std::string verifier;
    // A failure here returns SQLITE_ERROR before anything is written.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1 ||
        !derive(password, salt, kKdfIterations, verifier))
        return SQLITE_ERROR;
    Statement st;
    // INSERT OR REPLACE lets a new password overwrite all three rows in one statement.
    if (const int rc = st.prepare(db, "INSERT OR REPLACE INTO " + meta +
                                          "(key,value) VALUES('salt',?1),('verifier',?2),('iterations',?3)");
        rc != SQLITE_OK)
        return rc;
    // SQLITE_STATIC is enough because salt and verifier outlive the run below.
    sqlite3_bind_blob(st.get(), 1, salt.data(), kSaltBytes, SQLITE_STATIC);
    sqlite3_bind_blob(st.get(), 2, verifier.data(), kVerifierBytes, SQLITE_STATIC);
    sqlite3_bind_int(st.get(), 3, kKdfIterations);
    return run(st.get());
}

int check_password(sqlite3* db, const std::string& password, bool& matches) {
    matches = false;
    Statement st;
    // Each subselect yields NULL when its key is missing, so the query gives exactly one row.
    if (const int rc = st.prepare(db,
                                  "SELECT (SELECT value FROM edb_meta WHERE key='salt'),"
                                  "(SELECT value FROM edb_meta WHERE key='verifier'),"
                                  "(SELECT value FROM edb_meta WHERE key='iterations')");
        rc != SQLITE_OK)
        return rc;
    Use use(st.get());
    if (const int rc = sqlite3_step(st.get()); rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
    // A file without a verifier has no password, and any password matches it.
    if (sqlite3_column_type(st.get(), 1) == SQLITE_NULL) {  // no password
        matches = true;
        return SQLITE_OK;
    }
    // Rows of the wrong kind leave matches false but return SQLITE_OK: the password is rejected
    // rather than reported as an error.
    if (sqlite3_column_type(st.get(), 0) != SQLITE_BLOB || sqlite3_column_type(st.get(), 1) != SQLITE_BLOB)
        return SQLITE_OK;
    const auto blob = [&](int col) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st.get(), col));
        return std::string(p == nullptr ? "" : p, static_cast<std::size_t>(sqlite3_column_bytes(st.get(), col)));
    };
    const std::string salt = blob(0);
    const std::string stored = blob(1);
    const int iterations = sqlite3_column_int(st.get(), 2);
    // A count below 1 or a verifier that is not 32 bytes also rejects.
    if (iterations < 1 || stored.size() != kVerifierBytes) return SQLITE_OK;
    std::string derived;
    if (!derive(password, salt, iterations, derived)) return SQLITE_ERROR;
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    matches = CRYPTO_memcmp(derived.data(), stored.data(), kVerifierBytes) == 0;
    return SQLITE_OK;
}

}  // namespace engine::detail
