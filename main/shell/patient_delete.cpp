// Deleting a patient with all his case records, and the copies of patient texts.
#include <QTreeView>
#include <optional>
#include <string>

#include "main/frame/app_context.h"
#include "main/shell/main_window.h"
#include "records/records.h"
#include "engine/record_db.h"
#include "services/services.h"

namespace shell {

namespace {

// Goes to the patient of the key, searching from the first record on (by
// the index of 病例号); false when he is not on file.
common::Result<bool> go_to_patient(engine::Database& db, const std::string& key) {
    db.go_to_first();
    return db.find_equal(records::patient::病例号, key);
}

// Finds the patient of the key from the first record on: his record, or
// nothing when he is not on file.
common::Result<std::optional<engine::Record>> find_patient(const std::string& key) {
    // Not a failure of its own: without the patients nothing is found.
    if (!engine::databases().set_current(records::patients_alias)) return std::optional<engine::Record>();
    engine::Database* db = engine::databases().current();
    const common::Result<bool> found = go_to_patient(*db, key);
    if (!found.ok()) return found.failure();
    if (!*found) return std::optional<engine::Record>();
    common::Result<engine::Record> record = db->current_record();
    if (!record) return record.failure();
    return std::optional<engine::Record>(std::move(*record));
}

QString text_of(const engine::Record& record, int field) { return QString::fromStdString(record.text_copy(field)); }

// Shows the failure with its cause and ends the program at once.
void fail(const char* text, const common::Failure& failure) {
    records::show_error(records::with_cause(text, failure));
    services::current().end_at_once();
}

}  // namespace

QString patient_info_text(const std::string& name, int sex, int age, const std::string& nation,
                          int marital_status, const std::string& phone, const std::string& id_number,
                          const std::string& address, const std::string& occupation) {
    static const char* const marital[] = {"未婚", "已婚", "离异", "丧偶"};
    const char* marital_text = marital_status >= 0 && marital_status <= 3 ? marital[marital_status] : "其他";
    return QStringLiteral("姓名：") + QString::fromStdString(name) + QStringLiteral("\r\n性别：") +
           (sex == 0 ? QStringLiteral("男") : QStringLiteral("女")) + QStringLiteral("\r\n年龄：") +
           QString::number(age) + QStringLiteral("\r\n名族：") + QString::fromStdString(nation) +
           QStringLiteral("\r\n婚姻状况：") + QString::fromUtf8(marital_text) + QStringLiteral("\r\n手机号：") +
           QString::fromStdString(phone) + QStringLiteral("\r\n身份证号：") + QString::fromStdString(id_number) +
           QStringLiteral("\r\n家庭地址：") + QString::fromStdString(address) + QStringLiteral("\r\n职业：") +
           QString::fromStdString(occupation);
}

void MainWindow::delete_patient() {
    const int row = selected_patient_row();
    if (row < 0) {
        services::current().message_box(QStringLiteral("请在列表中选择您要删除的患者。"), QStringLiteral("提示"),
                                   services::MsgIcon::Information, services::MsgButtons::Ok, this);
        列表框_患者信息->setFocus();
        return;
    }
    const std::string key = patient_cell(row, 3).toStdString();
    const common::Result<std::optional<engine::Record>> patient = find_patient(key);
    // A patient file that cannot be read is not a patient deleted elsewhere:
    // said so, and nothing is deleted.
    if (!patient) return records::show_error(records::read_failure_message(patient.failure()), this);
    if (!*patient) return;  // deleted elsewhere meanwhile: nothing to do
    const QString name = text_of(**patient, records::patient::姓名);

    if (services::current().message_box(QStringLiteral("您确定要删除患者 ") + name +
                                       QStringLiteral(" 吗？\r\n此操作将会删除该患者的全部个人信息及其全部的病例信息，且不可恢复。"),
                                   QStringLiteral("删除警告！"), services::MsgIcon::Information, services::MsgButtons::OkCancel,
                                   this) != services::MsgAnswer::Ok)
        return;
    if (services::current().message_box(QStringLiteral("再度确认：\r\n您确定删除患者 ") + name + QStringLiteral(" 吗？"),
                                   QStringLiteral("删除确认！"), services::MsgIcon::Information, services::MsgButtons::OkCancel,
                                   this) != services::MsgAnswer::Ok)
        return;

    // The patient record and all his case records go in one transaction over
    // both files: all of it or nothing, also when the program is killed
    // meanwhile. The patient is looked up again inside it, where no other
    // process can change the files.
    engine::Database* cases = engine::databases().set_current(records::cases_alias) ? engine::databases().current() : nullptr;
    if (!cases) {
        fail("患者病例数据删除失败。", common::Failure{});
        return;
    }
    engine::Database* patients = engine::databases().get(records::patients_alias);
    bool cases_failed = false;
    const auto delete_both = [&]() -> common::Status {
        const common::Result<bool> found = go_to_patient(*patients, key);
        if (!found.ok()) return found.failure();
        if (!*found) return common::Failure{common::Fault::Other, "the patient is no longer on file", patients->path()};
        if (common::Status done = patients->delete_current(); !done) return done;
        if (common::Status done = patients->purge(); !done) return done;
        cases_failed = true;
        if (common::Status done = cases->delete_where([&](const engine::RecordView& record) {
                return record.text(records::case_record::病例号) == key;
            });
            !done)
            return done;
        if (common::Status done = cases->purge(); !done) return done;
        cases_failed = false;
        return {};
    };
    engine::Database* not_taking_part = nullptr;
    const common::Status deleted =
        patients ? engine::Database::in_one_transaction({patients, cases}, delete_both, &not_taking_part)
                 : common::Status(common::Failure{});
    if (!deleted) {
        fail(cases_failed || not_taking_part == cases ? "患者病例数据删除失败。" : "删除个人信息失败。",
             deleted.failure());
        return;
    }

    reload_patient_list();
    services::current().play_sound(QString::fromStdString(frame::app().resource_folder + "音效/删除成功.WAV"));
    services::current().message_box(QStringLiteral("删除成功！"), QStringLiteral("恭喜"), services::MsgIcon::Information,
                               services::MsgButtons::Ok, this);
    列表框_患者信息->setFocus();
}

void MainWindow::copy_selected_cell(int column) {
    if (const int row = selected_patient_row(); row >= 0) frame::copy_text_to_clipboard(patient_cell(row, column));
}

void MainWindow::copy_patient_name() { copy_selected_cell(0); }
void MainWindow::copy_patient_phone() { copy_selected_cell(2); }
void MainWindow::copy_patient_key() { copy_selected_cell(3); }

void MainWindow::copy_patient_info() {
    const int row = selected_patient_row();
    if (row < 0) return;
    const common::Result<std::optional<engine::Record>> patient = find_patient(patient_cell(row, 3).toStdString());
    // A file that cannot be read copies nothing and says so.
    if (!patient) return records::show_error(records::read_failure_message(patient.failure()), this);
    if (!*patient) return;
    const engine::Record& r = **patient;
    namespace pf = records::patient;
    frame::copy_text_to_clipboard(patient_info_text(r.text_copy(pf::姓名), r.integer(pf::性别), r.integer(pf::年龄),
                                                    r.text_copy(pf::名族), r.integer(pf::婚姻状况),
                                                    r.text_copy(pf::手机号), r.text_copy(pf::身份证号),
                                                    r.text_copy(pf::家庭住址), r.text_copy(pf::职业)));
}

}  // namespace shell
