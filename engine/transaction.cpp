// Transactions over several databases: the other files are attached to the
// first one's connection, so that SQLite commits all of them through one
// super-journal and a crash leaves all or none.
#include <sys/stat.h>

#include "engine/database_impl.h"

namespace engine {

using detail::exec;
using detail::failure;

namespace {

// The write lock of one file of a transaction (BEGIN takes none): a statement
// that writes nothing still takes it, waiting through the busy timeout while
// another process holds the file.
int lock_for_writing(sqlite3* db, const std::string& meta) {
    return exec(db, "UPDATE " + meta + " SET value=value WHERE 0");
}

// The files of one transaction, joined on the first one's connection. Whatever
// way the transaction ends (committed, failed, or its work throws), the end of
// the scope rolls back what is not committed, takes every other file back to
// its own connection and detaches it, and lets every database work on its own.
class Joint {
public:
    Joint(const std::vector<Database::Impl*>& files) : files_(files), db_(files.front()->db) {}
    ~Joint() {
        if (sqlite3_get_autocommit(db_) == 0) exec(db_, "ROLLBACK");
        for (const Joined& j : joined_) {
            if (j.switched) j.guest->leave();
            exec(db_, "DETACH DATABASE " + j.schema);
        }
        for (Database::Impl* file : files_) {
            file->in_transaction = false;
            file->forget();
            file->version_known = false;
        }
    }
    Joint(const Joint&) = delete;
    Joint& operator=(const Joint&) = delete;

    sqlite3* db() const { return db_; }

    // Attaches the guest under the schema name. The path is bound, never
    // spliced; the file found there must be the one this process has open.
    common::Status join(Database::Impl& guest, const std::string& schema) {
        const std::string path = guest.path.front() == '/' ? guest.path : "./" + guest.path;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || FileId{info.st_dev, info.st_ino} != guest.id)
            return failure(common::Fault::Missing, "cannot join a transaction: " + guest.path + " is not the file open", guest.path);
        detail::Statement attach;
        int rc = attach.prepare(db_, "ATTACH DATABASE ?1 AS " + schema);
        if (rc == SQLITE_OK) rc = sqlite3_bind_text(attach.get(), 1, path.c_str(), -1, SQLITE_TRANSIENT);
        if (rc == SQLITE_OK) rc = detail::run(attach.get());
        if (rc != SQLITE_OK) return failure(db_, rc, "cannot join a transaction:", guest.path);
        joined_.push_back({&guest, schema, false});
        rc = exec(db_, "PRAGMA " + schema + ".journal_mode=DELETE");
        if (rc == SQLITE_OK) rc = exec(db_, "PRAGMA " + schema + ".synchronous=FULL");
        if (rc == SQLITE_OK) {
            joined_.back().switched = true;
            rc = guest.join(db_, schema);
        }
        if (rc != SQLITE_OK) return failure(db_, rc, "cannot join a transaction:", guest.path);
        return {};
    }

private:
    struct Joined {
        Database::Impl* guest;
        std::string schema;
        bool switched;  // works through db_
    };
    std::vector<Database::Impl*> files_;
    sqlite3* db_;
    std::vector<Joined> joined_;
};

}  // namespace

common::Status Database::in_one_transaction(const std::vector<Database*>& databases,
                                            const std::function<common::Status()>& work, Database** failed) {
    if (failed != nullptr) *failed = nullptr;
    if (databases.empty() || !work)
        return failure(common::Fault::Other, "a transaction needs databases and work");
    std::vector<Impl*> files;
    for (std::size_t i = 0; i < databases.size(); ++i) {
        if (databases[i] == nullptr || databases[i]->impl_->in_transaction)
            return failure(common::Fault::Other, "a transaction over a database that is missing or in one already");
        for (std::size_t j = 0; j < i; ++j)
            if (databases[j] == databases[i])
                return failure(common::Fault::Other, "a transaction over one database twice: " + databases[i]->path(), databases[i]->path());
        files.push_back(databases[i]->impl_.get());
    }

    Joint joint(files);
    for (Impl* file : files) {
        file->in_transaction = true;
        file->forget();
    }
    for (std::size_t i = 1; i < files.size(); ++i) {
        if (common::Status joined = joint.join(*files[i], "joint" + std::to_string(i)); !joined) {
            if (failed != nullptr) *failed = databases[i];
            return joined;
        }
    }

    // The write locks file by file, in the order given, so that a file held
    // by another process is known; then the work and the commit of all files.
    sqlite3* db = joint.db();
    if (const int rc = exec(db, "BEGIN"); rc != SQLITE_OK)
        return failure(db, rc, "cannot begin a transaction on", files.front()->path);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (const int rc = lock_for_writing(db, files[i]->table("edb_meta")); rc != SQLITE_OK) {
            if (failed != nullptr) *failed = databases[i];
            return failure(db, rc, "cannot lock for a transaction", files[i]->path);
        }
    }
    if (common::Status done = work(); !done) return done;
    if (const int rc = exec(db, "COMMIT"); rc != SQLITE_OK) {
        std::string names;
        for (const Impl* file : files) names += (names.empty() ? "" : ", ") + file->path;
        common::Failure cut_off = failure(db, rc, "cannot commit a transaction over", names);
        cut_off.file = files.front()->path;
        return cut_off;
    }
    return {};
}

}  // namespace engine
