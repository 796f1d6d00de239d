/*
 * Verifies detached Ed25519 signatures with OpenSSL. Key text is parsed as PEM, as base64 of a raw
 * 32-byte key, or as base64 DER, and any key that is not Ed25519 is rejected. verify_signature
 * checks bytes in memory; verify_file_signature first reads the whole file and logs each failure
 * it returns. publisher_key_text lets an environment variable replace the built-in key.
 */
#include "updater/signature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QFile>
#include <memory>

#include "updater/log.h"

namespace updater {

namespace {

// The maker's publishing key. Only its public half is known here.
constexpr const char* kBuiltInPublisherKey = "MCowBQYDK2VwAyEAg4m+ZwUxUEVQJdho8tmDN7UJI2XLOIbIYGFW2xyIPhE=";

// Raw Ed25519 sizes: a public key is 32 bytes and a signature 64.
constexpr int kEd25519KeyBytes = 32;
constexpr int kEd25519SignatureBytes = 64;

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Returns null for empty, malformed or non-Ed25519 text; surrounding whitespace, such as a
// trailing newline, is trimmed first.
Pkey read_public_key(const QByteArray& text) {
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty()) return nullptr;
    Pkey key;
    if (trimmed.contains("-----BEGIN")) {
        BIO* bio = BIO_new_mem_buf(trimmed.constData(), static_cast<int>(trimmed.size()));
        if (!bio) return nullptr;
        key.reset(PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr));
        BIO_free(bio);
    } else {
        // Any invalid base64 character yields no key, never a partly decoded one.
        const auto decoded = QByteArray::fromBase64Encoding(trimmed, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return nullptr;
        const QByteArray& bytes = *decoded;
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
        // Exactly 32 decoded bytes are taken as a raw key; any other length must be one complete
        // DER public key.
        if (bytes.size() == kEd25519KeyBytes) {
            key.reset(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, data, kEd25519KeyBytes));
        } else {
            const unsigned char* cursor = data;
            key.reset(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(bytes.size())));
            // d2i_PUBKEY advances cursor past what it parsed. A 44-byte DER key with one stray
            // byte appended stops at 44 of 45 and is dropped.
            if (key && cursor != data + bytes.size()) key.reset();  // trailing bytes
        }
    }
    // PEM and DER can also carry RSA or EC keys; those are dropped so that only Ed25519 keys ever
    // verify.
    if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) key.reset();
    return key;
}

common::Status read_whole_file(const std::string& path, QByteArray& contents) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        // The fault is Missing only when opening failed and the file is absent; permission and
        // other errors count as Unreadable.
        const common::Fault fault = file.error() == QFileDevice::OpenError && !file.exists() ? common::Fault::Missing
                                                                                             : common::Fault::Unreadable;
        return common::Failure{fault, "cannot read " + path + ": " + file.errorString().toStdString()};
    }
    contents = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return common::Failure{common::Fault::Unreadable, "cannot read " + path + ": " + file.errorString().toStdString()};
    return {};
}

// Logs the failure once and hands it back, so each failing return below is a single expression.
common::Status logged(common::Failure failure) {
    qCWarning(lcUpdater, "setup program not taken: %s", failure.detail.c_str());
    return failure;
}

}  // namespace

QByteArray publisher_key_text() {
    // A set variable wins outright: if its text is not a readable key, nothing verifies, and there
    // is no fallback to the built-in key.
    if (qEnvironmentVariableIsSet("MERVO_PUBLISHER_KEY")) return qgetenv("MERVO_PUBLISHER_KEY");
    return QByteArray(kBuiltInPublisherKey);
}

bool verify_signature(const QByteArray& data, const QByteArray& signature, const QByteArray& public_key) {
    if (signature.size() != kEd25519SignatureBytes) return false;
    const Pkey key = read_public_key(public_key);
    if (!key) return false;
    // Only a return of 1 counts as valid. A mismatch and an OpenSSL error both give false, and the
    // context is freed on either path.
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context) return false;
    // Ed25519 hashes the message itself: no digest is named.
    const bool valid =
        EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()),
                         static_cast<size_t>(signature.size()),
                         reinterpret_cast<const unsigned char*>(data.constData()),
                         static_cast<size_t>(data.size())) == 1;
    EVP_MD_CTX_free(context);
    return valid;
}

common::Status verify_file_signature(const std::string& file_path, const QByteArray& signature,
                                     const QByteArray& public_key) {
    QByteArray data;
    if (common::Status read = read_whole_file(file_path, data); !read) return logged(read.failure());
    // An empty file is rejected before verification, even though Ed25519 can sign an empty
    // message.
    if (data.isEmpty()) return logged(common::Failure{common::Fault::Damaged, file_path + " is empty"});
    if (!verify_signature(data, signature, public_key))
        return logged(common::Failure{common::Fault::Damaged,
                                      "its signature does not hold for " + file_path + " under the publisher's key"});
    return {};
}

}  // namespace updater
