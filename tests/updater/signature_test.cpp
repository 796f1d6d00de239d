// The setup program's signature check.
#include "updater/signature.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "tests/updater/signing.h"
#include "tests/updater/test_environment.h"

namespace {

using updatetest::read_fixture;

// Drops the PEM armour lines and joins the rest, giving the base64 text of the DER key.
QByteArray der_base64(const QByteArray& pem) {
    QByteArray body;
    for (const QByteArray& line : pem.split('\n'))
        if (!line.startsWith("-----")) body += line.trimmed();
    return body;
}

TEST(SetupSignature, SignatureMadeByTheOpensslCommandLineVerifiesInEveryKeyForm) {
    const QByteArray data = read_fixture("cli_signed.bin");
    const QByteArray signature = read_fixture("cli_signed.bin.sig");
    const QByteArray pem = updatetest::test_public_key();
    const QByteArray der = QByteArray::fromBase64(der_base64(pem));
    const QByteArray raw = der.right(32);  // the DER form ends in the 32 key bytes
    // The key as PEM, as bare base64 DER, as base64 of the raw 32 bytes, and as PEM with extra
    // whitespace around it must all verify the same signature.
    for (const QByteArray& key : {pem, der_base64(pem), raw.toBase64(), "  " + pem + "\n"}) {
        EXPECT_TRUE(updater::verify_signature(data, signature, key)) << key.toStdString();
    }
}

TEST(SetupSignature, AnyChangeOrAnotherKeyFails) {
    const QByteArray data = read_fixture("cli_signed.bin");
    const QByteArray signature = read_fixture("cli_signed.bin.sig");
    const QByteArray key = updatetest::test_public_key();
    QByteArray changed_data = data;
    // Flips the lowest bit of one data byte.
    changed_data[3] = static_cast<char>(changed_data[3] ^ 1);
    QByteArray changed_signature = signature;
    // Flips a single bit inside the signature.
    changed_signature[10] = static_cast<char>(changed_signature[10] ^ 0x40);
    EXPECT_FALSE(updater::verify_signature(changed_data, signature, key));
    EXPECT_FALSE(updater::verify_signature(data, changed_signature, key));
    // Ed25519 signatures are 64 bytes; one byte short here and one byte long on the next line must
    // both be refused.
    EXPECT_FALSE(updater::verify_signature(data, signature.left(63), key));
    EXPECT_FALSE(updater::verify_signature(data, signature + "x", key));
    // An empty signature must fail too.
    EXPECT_FALSE(updater::verify_signature(data, QByteArray(), key));
    // The built-in publisher key is not the test key.
    EXPECT_FALSE(updater::verify_signature(data, signature, "MCowBQYDK2VwAyEAg4m+ZwUxUEVQJdho8tmDN7UJI2XLOIbIYGFW2xyIPhE="));
}

TEST(SetupSignature, UnreadableOrForeignKeysVerifyNothing) {
    const QByteArray data = read_fixture("cli_signed.bin");
    const QByteArray signature = read_fixture("cli_signed.bin.sig");
    // A P-256 public key, valid but not an Ed25519 key.
    const QByteArray ec =
        "-----BEGIN PUBLIC KEY-----\n"
        "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEUuHVVdyeLEk9uPGaNhr4Uxh7Py5n\n"
        "9OK0bj6L/gKZD3lHEBXHLiztWAYYtiFxq6CKWCgnI2VOioGBqBYB1HUehA==\n"
        "-----END PUBLIC KEY-----\n";
    // Empty text, text that is not base64, base64 too short for a key, a valid key of another
    // algorithm, and a PEM block whose body is too short all have to fail.
    for (const QByteArray& key : {QByteArray(), QByteArray("not a key"), QByteArray("AAAA"), ec,
                                  QByteArray("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n")}) {
        EXPECT_FALSE(updater::verify_signature(data, signature, key)) << key.toStdString();
    }
}

TEST(SetupSignature, FileFormChecksTheFileAndRefusesAnEmptyOne) {
    QTemporaryDir folder;
    const std::string file = folder.path().toStdString() + "/setup";
    // An ASSERT inside this lambda returns only from the lambda, so the test goes on after a
    // failed write.
    const auto write = [](const std::string& path, const std::string& bytes) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    };
    write(file, "payload");
    write(file + ".empty", "");
    const QByteArray key = updatetest::test_public_key();
    const QByteArray signature = QByteArray::fromStdString(updatetest::sign("payload"));
    EXPECT_TRUE(updater::verify_file_signature(file, signature, key).ok());
    // Each refused case with the fault it must report.
    const struct {
        std::string file;
        QByteArray signature;
        common::Fault fault;
    } refused[] = {
        {file + ".missing", signature, common::Fault::Missing},
        {file + ".empty", QByteArray::fromStdString(updatetest::sign("")), common::Fault::Damaged},
        {file, QByteArray::fromStdString(updatetest::sign("other payload")), common::Fault::Damaged},
        {file, QByteArray(), common::Fault::Damaged},
    };
    for (const auto& r : refused) {
        const common::Status checked = updater::verify_file_signature(r.file, r.signature, key);
        ASSERT_FALSE(checked.ok()) << r.file << " " << r.signature.size();
        EXPECT_EQ(checked.fault(), r.fault) << r.file << ": " << checked.failure().detail;
    }
}

TEST(SetupSignature, PublisherKeyComesFromTheEnvironmentOrIsBuiltIn) {
    updatetest::ScopedEnvironment environment;
    environment.set("MERVO_PUBLISHER_KEY", "configured");
    // The variable's text is returned as it stands, with no check that it is a key.
    EXPECT_EQ(updater::publisher_key_text(), QByteArray("configured"));
    environment.unset("MERVO_PUBLISHER_KEY");
    // Without the variable the built-in key is used, the same one that AnyChangeOrAnotherKeyFails
    // shows refusing the test signature.
    EXPECT_EQ(updater::publisher_key_text(),
              QByteArray("MCowBQYDK2VwAyEAg4m+ZwUxUEVQJdho8tmDN7UJI2XLOIbIYGFW2xyIPhE="));
}

}  // namespace
