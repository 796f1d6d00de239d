/*
 * Loads the committed test publisher key pair from the key fixtures in the source tree and makes
 * detached Ed25519 signatures with it or with a freshly generated key. sign feeds test_private_key
 * into sign_with, which frees whatever key it is given, so a key passed there must not be used or
 * freed again.
 */
#pragma once
// Signing for the tests: the committed test publisher key (trusted by nothing
// but these tests) and throw-away keys.
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QByteArray>
#include <QFile>
#include <stdexcept>
#include <string>

namespace updatetest {

inline QByteArray read_fixture(const std::string& name) {
    QFile file(QString::fromStdString(std::string(MERVO_SOURCE_DIR) + "/tests/updater/keys/" + name));
    // A missing fixture throws instead of yielding empty bytes, so a test stops at once rather
    // than going on with an empty key.
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("missing fixture " + name);
    return file.readAll();
}

inline QByteArray test_public_key() { return read_fixture("test_publisher_public.pem"); }

inline EVP_PKEY* test_private_key() {
    const QByteArray pem = read_fixture("test_publisher_private.pem");
    BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    // The BIO is freed before the null check, so a failed parse leaves nothing allocated behind
    // it.
    BIO_free(bio);
    if (!key) throw std::runtime_error("cannot read the test key");
    return key;
}

inline EVP_PKEY* throw_away_key() { return EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"); }

// The detached Ed25519 signature (64 bytes) of data; takes the key.
inline std::string sign_with(EVP_PKEY* key, const std::string& data) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char signature[64];
    size_t length = sizeof signature;
    const bool ok = EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                    EVP_DigestSign(context, signature, &length,
                                   reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    if (!ok) throw std::runtime_error("signing failed");
    return std::string(reinterpret_cast<const char*>(signature), length);
}

inline std::string sign(const std::string& data) { return sign_with(test_private_key(), data); }

}  // namespace updatetest
