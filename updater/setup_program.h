#pragma once
// Fetching the setup program of a new version so that nothing unverified ever
// lies under its name: the bytes stay in a temporary beside it until the
// publisher's signature holds for them, and only then are they made
// executable and placed. An updater killed on the way leaves a temporary
// (common::remove_atomic_leftovers takes it), never a setup program.
#include <QByteArray>
#include <string>

#include "common/progress_counter.h"
#include "common/result.h"

namespace updater {

// The signature's address: the setup program's address with ".sig" added to
// its path (a query stays behind it).
std::string signature_address(const std::string& setup_address);

// Downloads the setup program at address and its signature, and places the
// program at setup_path, executable by its owner, once the signature holds
// under public_key. Any failure leaves setup_path as it was. progress counts
// both downloads; its `cancelled` stops them (Fault::Cancelled).
common::Status fetch_setup_program(const std::string& address, const std::string& setup_path,
                                   const QByteArray& public_key, common::ProgressCounter* progress);

// Removes what updaters before this one could leave at setup_path: they
// placed the setup program before its signature had been fetched and made it
// executable only once it held, so a file there that its owner may not execute
// was never verified (killed meanwhile). Their signature file goes as well. A
// verified setup program stays: it may be running.
void remove_unverified_setup_program(const std::string& setup_path);

}  // namespace updater
