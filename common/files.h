#pragma once
// File and folder tests and folder creation. Paths are UTF-8 (the file system's
// own encoding here).
#include <cstddef>
#include <string>

namespace common {

bool file_exists_unicode(const std::string& path);  // an existing file; false for a folder
bool folder_exists(const std::string& path);        // an existing folder; false for a file
// Creates the folder with every missing parent; true when it exists afterwards.
// A path of fewer than three characters is only tested, never created.
bool create_folder_tree(const std::string& path);

// The folder of the running executable, without a trailing separator.
std::string program_folder();

// The folder part of a file path: "." without a slash, "/" for a file at the root.
std::string folder_of(const std::string& path);
// Makes the folder's entries (a file created or renamed in it) durable;
// false when the folder cannot be opened or synced.
bool sync_folder(const std::string& folder);

// Writes every byte to the open file, going on after interruptions and short
// writes; false when the system refuses a write.
bool write_all(int fd, const char* data, std::size_t size);

}  // namespace common
