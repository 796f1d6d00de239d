#pragma once
// A database file opened as the tests hold it: the database, or null when it
// does not open (the engine has logged why). Tests of why an opening fails
// call engine::Database::open itself.
#include <memory>
#include <string>

#include "engine/record_db.h"

namespace testing_support {

inline std::unique_ptr<engine::Database> open_database(const std::string& path, const std::string& password) {
    common::Result<std::unique_ptr<engine::Database>> opened = engine::Database::open(path, password);
    return opened ? std::move(*opened) : nullptr;
}

}  // namespace testing_support
