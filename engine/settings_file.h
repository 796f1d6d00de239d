#pragma once
// The settings file: a Windows-style INI file in GBK. Values, sections and
// keys are UTF-8 here and GBK on disk (a character that GBK lacks is written
// as its GB18030 code, so nothing is lost). Sections and keys compare without
// regard to ASCII case and without their surrounding blanks. Every write
// replaces the file as one common::AtomicFile (temporary file beside it,
// synced, renamed, the folder synced; a failure of any step fails the write)
// under an exclusive lock on a companion lock file (path + ".lock"), so two
// programs writing at once never lose each other's keys. A write changes only the
// lines of its keys; other sections, comments and the order of keys stay.
// A file that is read-only (not writable for this user, or without any write
// permission) is never replaced: the write fails, and its cause is logged
// under "mervo.engine". Temporary files that a writer killed in the middle of a
// write left behind are removed by the next write.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// The longest value a read returns; a longer one is cut to this many GBK
// bytes at a character boundary.
inline constexpr std::size_t max_setting_bytes = 10239;

// The value, or the empty text when the file, section or key is missing or
// any of the three arguments is empty. Values up to 10239 bytes are read whole.
// Blanks around the value are not part of it.
std::string read_setting(const std::string& path, const std::string& section, const std::string& key);

// Writes one value at once, creating the file and the section when missing.
// CR, LF and NUL in the value become blanks so a value can never start a new
// key or section. True on success. A section name holding "]" or a key
// holding "=" or beginning with "[" (or either holding CR, LF or NUL, or being
// empty) is refused: false, nothing written.
bool write_setting(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value);

using SettingEntries = std::vector<std::pair<std::string, std::string>>;  // key, value

// Several keys of one section in one atomic replacement, in the given order.
// False, nothing written, when one of the names is refused.
bool write_settings(const std::string& path, const std::string& section, const SettingEntries& entries);

// Removes the temporary files that writers killed in the middle of a write
// left beside the file (common::remove_atomic_leftovers of its folder; a write
// does so too).
void remove_settings_leftovers(const std::string& path);

// Creates the file holding one section with its entries, in order. False, and
// nothing touched, when anything exists at the path already.
bool create_settings_file(const std::string& path, const std::string& section, const SettingEntries& entries);

}  // namespace engine
