#pragma once
// Another program that holds a database file locked, as a second copy of the
// program or any SQLite tool would: a real process (the record_db_writer
// helper) that takes SQLite's lock of the file and keeps it until released.
#include <sys/types.h>

#include <string>

namespace testing_support {

class LockHolder {
public:
    enum class Lock {
        Writing,  // others may read the file, not write it
        All,      // others may neither read nor write it
    };
    // Returns once the lock is held (held() tells whether it could be taken).
    LockHolder(const std::string& file, Lock lock);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool held() const { return held_; }
    // Lets the lock go and waits for the process to end.
    void release();

private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool held_ = false;
};

}  // namespace testing_support
