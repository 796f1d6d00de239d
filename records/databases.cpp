#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <filesystem>

#include "common/files.h"
#include "records/records.h"
#include "services/services.h"

namespace records {
namespace {

// Shows the message and ends the program at once (end_at_once does not return).
void fail(const std::string& message) {
    services::current().message_box(QString::fromStdString(message), QStringLiteral("错误"), services::MsgIcon::Error);
    services::current().end_at_once();
}

}  // namespace

void create_missing_databases(const std::string& case_data_folder, const std::string& phrase_folder) {
    // What creations cut off by a crash left behind goes first.
    engine::Database::remove_creation_leftovers(case_data_folder);
    engine::Database::remove_creation_leftovers(phrase_folder);
    const std::string password = database_password();
    for (const DatabaseFile& file : database_files()) {
        const std::string path = database_path(file, case_data_folder, phrase_folder);
        // Anything of that name counts, a folder too; an existing file is
        // never tested further.
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::u8path(path), ec)) continue;
        // The file appears whole, with its password, or not at all.
        if (!engine::Database::create(path, file.layout(), password)) {
            // Another copy of the program starting at the same moment made it.
            if (std::filesystem::exists(std::filesystem::u8path(path), ec)) continue;
            return fail(file.creation_message);
        }
        if (!engine::databases().open(path, file.alias, password))
            return fail(file.record_label + "数据库首次打开失败。");
        engine::Database* db = engine::databases().current();
        if (db == nullptr || !db->has_password()) return fail(file.record_label + "数据库设置密码失败。");
        engine::databases().close(file.alias);
    }
}

std::string opening_failure_text(const std::string& message, const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return message;
    const std::string folder = common::folder_of(path);
    const bool writable = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 &&
                          ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    return writable ? message : message + "\r\n数据文件或其所在文件夹为只读，请检查文件权限。";
}

void open_all_databases(const std::string& case_data_folder, const std::string& phrase_folder) {
    const std::string password = database_password();
    for (const DatabaseFile& file : database_files()) {
        const std::string path = database_path(file, case_data_folder, phrase_folder);
        if (!engine::databases().open(path, file.alias, password)) return fail(opening_failure_text(file.open_message, path));
        // A file left without its password (a first start of an earlier
        // version cut off between creation and password) gets it now.
        engine::Database* db = engine::databases().current();
        if (db == nullptr || (!db->has_password() && !db->set_password(password))) return fail(file.open_message);
    }
}

}  // namespace records
