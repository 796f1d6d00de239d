#pragma once
// The check of a downloaded setup program: a detached Ed25519 signature (the
// 64 raw bytes that `openssl pkeyutl -sign -rawin` writes) over the whole file,
// made with the maker's private key and checked against the publisher's
// public key.
#include <QByteArray>
#include <string>

#include "common/result.h"

namespace updater {

// The publisher's public key as configured: MERVO_PUBLISHER_KEY when set,
// otherwise the built-in key. Either form is accepted: a PEM public key, or the
// base64 text of its DER form or of the raw 32-byte key.
QByteArray publisher_key_text();

// True when signature is a valid Ed25519 signature of data under the public
// key given as publisher_key_text() describes. A key that cannot be read, or
// is not an Ed25519 key, verifies nothing.
bool verify_signature(const QByteArray& data, const QByteArray& signature, const QByteArray& public_key);

// The same for a file on disk. A file that cannot be read fails with the
// disk's fault, an empty file or a signature that does not hold as
// Fault::Damaged; each failure is logged once under "mervo.updater".
common::Status verify_file_signature(const std::string& file_path, const QByteArray& signature,
                                     const QByteArray& public_key);

}  // namespace updater
