#pragma once
// Shared pieces of the engine tests: a private temporary folder, a few
// layouts and a check run as another user.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/record_db.h"
#include "tests/support/unprivileged.h"

namespace dbtest {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mervo-db-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A text of width 50, an integer, a date-time and a memo.
inline std::vector<engine::FieldDef> mixed_layout() {
    return {{"姓名", engine::FieldType::Text, 50},
            {"年龄", engine::FieldType::Integer, 20},
            {"就诊日期", engine::FieldType::DateTime, 20},
            {"主诉", engine::FieldType::Memo, 20}};
}

// The layout of the second-process helper: a text of width 50 and an integer.
inline std::vector<engine::FieldDef> pair_layout() {
    return {{"名称", engine::FieldType::Text, 50}, {"值", engine::FieldType::Integer, 20}};
}

inline std::vector<engine::Value> mixed_row(const std::string& name, int32_t age,
                                        common::DateTime when = common::DateTime::from_parts(2026, 3, 6, 9, 30, 15),
                                        const std::string& memo = "头痛三天") {
    return {name, age, when, memo};
}

// Opens a database as the tests hold it: null when it does not open.
inline std::unique_ptr<engine::Database> open(const std::string& path, const std::string& password) {
    common::Result<std::unique_ptr<engine::Database>> opened = engine::Database::open(path, password);
    return opened ? std::move(*opened) : nullptr;
}

// Gives a file or folder, with the mode, to the user that the read-only
// checks run as (nobody when this process runs as root).
inline void give(const std::string& path, mode_t mode) {
    if (!testing_support::give_to_unprivileged_user(path)) throw std::runtime_error("chown");
    if (::chmod(path.c_str(), mode) != 0) throw std::runtime_error("chmod");
}

// Runs the check in a child process as that user; true when it held.
inline bool holds_as_other_user(const std::function<bool()>& check) {
    return testing_support::run_unprivileged(check) == std::optional<bool>(true);
}

}  // namespace dbtest
