// The databases of the process under their aliases, and which one is current.
#include "engine/record_db.h"
#include "engine/sqlite_support.h"

namespace engine {

namespace {
// Aliases compare without regard to case (Latin letters; the aliases in use
// are "数据1" .. "数据11").
std::string fold(const std::string& alias) {
    // Only ASCII capitals are lowered and every other byte is kept, so "Data1" and "DATA1" both
    // become "data1".
    std::string s = alias;
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
}  // namespace

common::Status DatabaseSet::open(const std::string& path, const std::string& alias, const std::string& password) {
    if (alias.empty()) return detail::failure(common::Fault::Other, "no alias for " + path, path);
    const std::string key = fold(alias);
    // A taken alias is refused before any file is opened, so the database already under it is
    // neither replaced nor closed.
    if (open_.count(key) != 0)
        return detail::failure(common::Fault::Other, "the alias " + alias + " is open already; not for " + path, path);
    common::Result<std::unique_ptr<Database>> db = Database::open(path, password);
    // A failed open leaves the set and the current alias as they were.
    if (!db) return db.failure();
    open_.emplace(key, std::move(*db));
    // Each successful open makes the new alias current.
    current_ = key;
    return {};
}

bool DatabaseSet::set_current(const std::string& alias) {
    const std::string key = fold(alias);
    if (open_.count(key) == 0) return false;
    current_ = key;
    return true;
}

void DatabaseSet::close(const std::string& alias) {
    const std::string key = fold(alias);
    open_.erase(key);
    // Closing an alias that is not open changes nothing; the current alias is cleared only when it
    // was the one closed.
    if (current_ == key) current_.clear();
}

void DatabaseSet::close_all() {
    open_.clear();
    current_.clear();
}

Database* DatabaseSet::current() { return current_.empty() ? nullptr : get(current_); }

Database* DatabaseSet::get(const std::string& alias) {
    const auto it = open_.find(fold(alias));
    return it == open_.end() ? nullptr : it->second.get();
}

DatabaseSet& databases() {
    // A function-local static: one set for the whole process, made on the first call.
    static DatabaseSet set;
    return set;
}

}  // namespace engine
