/*
 * Defines the field layouts of the four record kinds and builds, once, the table of the eleven
 * database files: three case-data files followed by eight phrase files made from the parallel kind
 * tables. Phrase kinds are 1-based and checked before any of the three arrays is read. A file's
 * path joins the folder text with its file name, and one password serves every file.
 */
#include <cstdlib>
#include <string_view>

#include "records/records.h"

namespace records {
namespace {

using engine::FieldDef;
using engine::FieldType;

// The width is the field's size in the layout; integer, date-time and memo fields all get 20.
FieldDef text(const char* name, int width) { return {name, FieldType::Text, width}; }
// A field the windows look records up by: the file keeps its index.
FieldDef indexed(FieldDef field) {
    field.indexed = true;
    return field;
}
FieldDef integer(const char* name) { return {name, FieldType::Integer, 20}; }
FieldDef date_time(const char* name) { return {name, FieldType::DateTime, 20}; }
FieldDef memo(const char* name) { return {name, FieldType::Memo, 20}; }

constexpr const char* phrase_kind_names[phrase_kind_count] = {
    "主诉", "现病史", "体格检查", "既往史", "诊断", "治疗原则", "处方", "备注"};
constexpr const char* phrase_alias_texts[phrase_kind_count] = {
    "数据4", "数据5", "数据6", "数据7", "数据8", "数据9", "数据10", "数据11"};
constexpr const char* phrase_file_texts[phrase_kind_count] = {
    "主诉.edb", "现病史.edb", "体格检查.edb", "既往史.edb", "诊断.edb", "治疗原则.edb", "处方.edb", "备注.edb"};

// The built-in database password (29 characters).
constexpr std::string_view builtin_password = "mervo#Korvath-Dovik@2017casee";
static_assert(builtin_password.size() == 29);

// Kinds 0 or 9 fail here, so the look-ups below give an empty string instead of reading past the
// arrays; kind 1 reads index 0.
bool valid_kind(int kind) { return kind >= 1 && kind <= phrase_kind_count; }

}  // namespace

const std::vector<FieldDef>& patient_layout() {
    // The order must follow patient::Field in records.h: entry i is field i + 1, so 病例号 at index 9
    // is field 10, the one open_database indexes.
    static const std::vector<FieldDef> layout = {
        text("姓名", 50),      integer("性别"),       integer("年龄"),
        text("名族", 20),      integer("婚姻状况"),   text("手机号", 20),
        text("身份证号", 30),  text("家庭住址", 200), text("职业", 50),
        indexed(text("病例号", 50)), memo("整段"),
    };
    return layout;
}

const std::vector<FieldDef>& case_record_layout() {
    // Fourteen entries matching case_record::Field: 就诊日期 at index 11 is field 12 and 病例号 at index
    // 12 is field 13, both indexed on opening.
    static const std::vector<FieldDef> layout = {
        text("诊疗号", 200),   memo("主诉"),          memo("现病史"),
        memo("体格检查"),      memo("既往史"),        memo("诊断"),
        memo("治疗原则"),      memo("处方处置"),      memo("医生批注"),
        memo("备注"),          text("诊疗医师", 200), indexed(date_time("就诊日期")),
        indexed(text("病例号", 100)), integer("年龄"),
    };
    return layout;
}

const std::vector<FieldDef>& physician_layout() {
    static const std::vector<FieldDef> layout = {
        text("姓名", 20),      integer("性别"),       text("手机号", 20),
        text("工号", 20),      text("身份证号", 20),  text("特长", 510),
    };
    return layout;
}

const std::vector<FieldDef>& phrase_layout() {
    // Matches phrase::Field; all eight phrase files share this layout.
    static const std::vector<FieldDef> layout = {integer("id"), integer("部位"), memo("短语")};
    return layout;
}

std::string phrase_kind_name(int kind) { return valid_kind(kind) ? phrase_kind_names[kind - 1] : ""; }

std::string phrase_alias(int kind) { return valid_kind(kind) ? phrase_alias_texts[kind - 1] : ""; }

std::string phrase_file_name(int kind) { return valid_kind(kind) ? phrase_file_texts[kind - 1] : ""; }

std::string phrase_open_failure_message(int kind) {
    // Kind 1 gives "快捷短语主诉数据库未找到，无法添加快捷短语。"; an invalid kind leaves the name out.
    return "快捷短语" + phrase_kind_name(kind) + "数据库未找到，无法添加快捷短语。";
}

const std::vector<DatabaseFile>& database_files() {
    // The lambda runs once on the first call, so the vector and the pointers that database_file
    // returns into it live for the rest of the program.
    static const std::vector<DatabaseFile> files = [] {
        std::vector<DatabaseFile> list = {
            {"数据1", "个人信息.edb", Folder::CaseData, &patient_layout,
             "个人信息数据库创建失败。\r\n请联系开发者处理。", "个人信息", "个人数据库打开失败。", "个人信息"},
            {"数据2", "病例信息.edb", Folder::CaseData, &case_record_layout,
             "病例数据库创建失败。\r\n请联系开发者处理。", "病例信息", "病例数据库打开失败。", "病例信息"},
            {"数据3", "医师信息.edb", Folder::CaseData, &physician_layout,
             "错误码：7\r\n请联系开发者处理。", "医师信息", "医师数据库打开失败。", "医师信息"},
        };
        // The phrase files: the kind's name makes the file name and the
        // messages.
        for (int kind = 1; kind <= phrase_kind_count; ++kind) {
            const std::string name = phrase_kind_name(kind);
            // Kind 1 gives alias 数据4, file 主诉.edb, record label 主诉信息 and label 快捷短语主诉.
            list.push_back({phrase_alias_texts[kind - 1], phrase_file_texts[kind - 1], Folder::Phrases,
                            &phrase_layout, name + "数据库创建失败。\r\n请联系开发者处理。", name + "信息",
                            phrase_open_failure_message(kind), "快捷短语" + name});
        }
        return list;
    }();
    return files;
}

const DatabaseFile* database_file(const std::string& alias) {
    // A plain linear search over the eleven entries; the first alias that matches wins.
    for (const DatabaseFile& file : database_files())
        if (alias == file.alias) return &file;
    return nullptr;
}

std::string database_path(const DatabaseFile& file, const std::string& case_data_folder,
                          const std::string& phrase_folder) {
    // No separator is added, so the folder text must end in "/"; "data/" with 个人信息.edb gives
    // "data/个人信息.edb".
    return (file.folder == Folder::CaseData ? case_data_folder : phrase_folder) + file.file_name;
}

std::string database_password() {
    const char* value = std::getenv("MERVO_DB_PASSWORD");
    // A variable that is set but empty counts as unset and falls back to the built-in value.
    if (value != nullptr && *value != '\0') return value;
    return std::string(builtin_password);
}

}  // namespace records
