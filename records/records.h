#pragma once
// The record layouts of the system, its eleven database files with their
// aliases, the database password, and the creation and opening of the files at
// start-up.
#include <string>
#include <vector>

#include "common/result.h"
#include "engine/record_db.h"

class QWidget;

namespace records {

// Field numbers of the four record layouts (1-based, in creation order).
namespace patient {  // PatientRecord, 个人信息.edb, alias 数据1
enum Field : int { 姓名 = 1, 性别, 年龄, 名族, 婚姻状况, 手机号, 身份证号, 家庭住址, 职业, 病例号, 整段 };
inline constexpr int field_count = 11;
}  // namespace patient

namespace case_record {  // CaseRecord, 病例信息.edb, alias 数据2
enum Field : int {
    诊疗号 = 1,
    主诉,
    现病史,
    体格检查,
    既往史,
    诊断,
    治疗原则,
    处方处置,
    医生批注,
    备注,
    诊疗医师,
    就诊日期,
    病例号,
    年龄
};
inline constexpr int field_count = 14;
}  // namespace case_record

namespace physician {  // PhysicianRecord, 医师信息.edb, alias 数据3
enum Field : int { 姓名 = 1, 性别, 手机号, 工号, 身份证号, 特长 };
inline constexpr int field_count = 6;
}  // namespace physician

namespace phrase {  // PhraseRecord, the eight files of 快捷短语, aliases 数据4 .. 数据11
enum Field : int { id = 1, 部位, 短语 };
inline constexpr int field_count = 3;
}  // namespace phrase

const std::vector<engine::FieldDef>& patient_layout();
const std::vector<engine::FieldDef>& case_record_layout();
const std::vector<engine::FieldDef>& physician_layout();
const std::vector<engine::FieldDef>& phrase_layout();

// Aliases.
inline constexpr const char* patients_alias = "数据1";
inline constexpr const char* cases_alias = "数据2";
inline constexpr const char* physicians_alias = "数据3";

// Phrase kinds 1 .. 8: 主诉, 现病史, 体格检查, 既往史, 诊断, 治疗原则, 处方, 备注.
inline constexpr int phrase_kind_count = 8;
std::string phrase_kind_name(int kind);   // "主诉" .. "备注"; empty for another number
std::string phrase_alias(int kind);       // "数据4" .. "数据11"
std::string phrase_file_name(int kind);   // "主诉.edb" .. "备注.edb"
// "快捷短语" + the kind's name + "数据库未找到，无法添加快捷短语。"
std::string phrase_open_failure_message(int kind);

enum class Folder { CaseData, Phrases };

// One of the eleven database files, with the messages of its creation and
// opening.
struct DatabaseFile {
    const char* alias;
    const char* file_name;
    Folder folder;
    const std::vector<engine::FieldDef>& (*layout)();
    std::string creation_message;  // when creating the file fails
    std::string record_label;      // + "数据库首次打开失败。" / "数据库设置密码失败。"
    std::string open_message;      // when opening it with the password fails
    std::string label;             // the database as messages name it: "个人信息", "快捷短语主诉"
};

// The eleven files in alias order, 数据1 first.
const std::vector<DatabaseFile>& database_files();

// The file of an alias; null for another alias.
const DatabaseFile* database_file(const std::string& alias);

// The path of a file: its folder text (ending in "/") and its name.
std::string database_path(const DatabaseFile& file, const std::string& case_data_folder,
                          const std::string& phrase_folder);

// The one password of all eleven files: the environment variable
// MERVO_DB_PASSWORD when it is set and not empty, else the built-in value.
std::string database_password();

// Creates every missing file with its layout and the password, in alias
// order; a file appears complete with its password or not at all, and a file
// that another copy of the program creates meanwhile is taken as it is.
// First removes what interrupted creations left in the two folders. Shows the
// failure's message with its cause and ends the program at once on any
// failure. Leaves no database open. Folder texts end in "/".
void create_missing_databases(const std::string& case_data_folder, const std::string& phrase_folder);

// Opens the eleven files under their aliases with the password, gives a
// file that has no password the password, and a file of an earlier version the
// indexes of its layout (its records stay as they are); the first failure
// shows that file's message with its cause (a file this user cannot write, one
// another program holds, another password) and ends the program at once.
// Leaves 数据11 current.
void open_all_databases(const std::string& case_data_folder, const std::string& phrase_folder);

// Opens one file under the alias, as open_all_databases does for each: with
// the password, and with the indexes of its layout. A failure to make an
// index is logged and not fatal: the look-ups then read the whole file.
common::Status open_database(const std::string& path, const std::string& alias, const std::string& password,
                             const std::vector<engine::FieldDef>& layout);

// ---- failures in words ----

// The message followed, on a line of its own, by what is wrong in the user's
// words (common::fault_text), when the fault has any.
std::string with_cause(const std::string& message, const common::Failure& failure);
// A database that could not be read: "个人信息数据库读取失败。" and the cause,
// the database named by the file of the failure.
std::string read_failure_message(const common::Failure& failure);
// How messages name the database of a file: its label ("个人信息",
// "快捷短语主诉") for one of the eleven, else its file name.
std::string database_label_of_file(const std::string& path);
// Shows the text titled "错误" with the error icon, over the parent when given.
void show_error(const std::string& text, QWidget* parent = nullptr);

}  // namespace records
