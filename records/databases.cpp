#include <QString>
#include <filesystem>

#include "records/records.h"
#include "services/services.h"

namespace records {
namespace {

// Shows the message and ends the program at once (end_at_once does not return).
void fail(const std::string& message) {
    show_error(message);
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
        if (common::Status created = engine::Database::create(path, file.layout(), password); !created) {
            // Another copy of the program starting at the same moment made it.
            if (std::filesystem::exists(std::filesystem::u8path(path), ec)) continue;
            return fail(with_cause(file.creation_message, created.failure()));
        }
        if (common::Status opened = engine::databases().open(path, file.alias, password); !opened)
            return fail(with_cause(file.record_label + "数据库首次打开失败。", opened.failure()));
        engine::Database* db = engine::databases().current();
        const common::Result<bool> has_password =
            db != nullptr ? db->has_password() : common::Result<bool>(false);
        if (!has_password.ok()) return fail(with_cause(file.record_label + "数据库设置密码失败。", has_password.failure()));
        if (!*has_password) return fail(file.record_label + "数据库设置密码失败。");
        engine::databases().close(file.alias);
    }
}

common::Status open_database(const std::string& path, const std::string& alias, const std::string& password,
                             const std::vector<engine::FieldDef>& layout) {
    if (common::Status opened = engine::databases().open(path, alias, password); !opened) return opened;
    engine::Database* db = engine::databases().get(alias);
    // Without its indexes a file still works, only its look-ups read it all;
    // the engine has logged why.
    for (std::size_t i = 0; i < layout.size() && i < db->fields().size(); ++i)
        if (layout[i].indexed) (void)db->index_field(static_cast<int>(i + 1));
    return {};
}

void open_all_databases(const std::string& case_data_folder, const std::string& phrase_folder) {
    const std::string password = database_password();
    for (const DatabaseFile& file : database_files()) {
        const std::string path = database_path(file, case_data_folder, phrase_folder);
        if (common::Status opened = open_database(path, file.alias, password, file.layout()); !opened)
            return fail(with_cause(file.open_message, opened.failure()));
        // A file left without its password (a first start of an earlier
        // version cut off between creation and password) gets it now.
        engine::Database* db = engine::databases().get(file.alias);
        const common::Result<bool> has_password = db->has_password();
        if (!has_password.ok()) return fail(with_cause(file.open_message, has_password.failure()));
        if (!*has_password)
            if (common::Status set = db->set_password(password); !set)
                return fail(with_cause(file.open_message, set.failure()));
    }
}

}  // namespace records
