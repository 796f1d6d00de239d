#pragma once
// The database password, kept in the file only as a verifier: PBKDF2-HMAC-
// SHA256 of it with a random salt. A file without a verifier opens with any
// password.
#include <sqlite3.h>

#include <string>

namespace engine::detail {

// Stores the verifier of the password in the meta table (a qualified, fixed
// name); SQLITE_OK or the failing result code (SQLITE_ERROR when no random
// salt or no verifier could be made).
int write_verifier(sqlite3* db, const std::string& meta, const std::string& password);

// Whether the password opens the file, into *matches: it has no verifier, or
// the verifier derived from this password matches. SQLITE_OK or the failing
// result code of the read.
int check_password(sqlite3* db, const std::string& password, bool& matches);

}  // namespace engine::detail
