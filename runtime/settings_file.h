#pragma once
// The settings file: a Windows-style INI file in GBK. Values, sections and
// keys are UTF-8 here and GBK on disk. Sections and keys compare without
// regard to ASCII case. Every write replaces the file atomically (temporary
// file + rename) under an exclusive lock on a companion lock file, so two
// programs writing at once never lose each other's keys.
#include <string>

namespace rt {

// The value, or the empty text when the file, section or key is missing or
// any of the three arguments is empty. Values up to 10239 bytes are read whole.
std::string read_setting(const std::string& path, const std::string& section, const std::string& key);

// Writes one value at once, creating the file and the section when missing.
// CR, LF and NUL in the value become blanks so a value can never start a new
// key or section. True on success.
bool write_setting(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value);

}  // namespace rt
