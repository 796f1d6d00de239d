// The patient list of the main window and the patient search.
#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QTreeView>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "main/frame/app_context.h"
#include "main/frame/hooks.h"
#include "main/shell/main_window.h"
#include "records/records.h"
#include "ui/item_views.h"
#include "engine/record_db.h"
#include "services/services.h"
#include "engine/settings_file.h"
#include "ui/window_base.h"

namespace shell {

namespace {

constexpr int kFirstFillRows = 50;

namespace pf = records::patient;

// The fields a row shows: 姓名, 性别, 手机号, 病例号 (the PatientKey), 整段.
const std::vector<int>& listed_fields() {
    static const std::vector<int> fields = {pf::姓名, pf::性别, pf::手机号, pf::病例号, pf::整段};
    return fields;
}

// A row of the list: 姓名, 性别, 手机号, 病历号, 诊断.
void add_patient_row(ui::TextRows& rows, const engine::RecordView& record) {
    rows.add({record.text(pf::姓名), record.integer(pf::性别) == 1 ? std::string_view("女") : std::string_view("男"),
              record.text(pf::手机号), record.text(pf::病例号), record.text(pf::整段)});
}

// Walks the records from the first on, in record order, and makes a row of
// each one that `wanted` accepts, up to `limit` rows. One pass that reads only
// the listed fields. A listing cut short by the limit leaves its last record
// current; otherwise the first record is current. A failure when the file
// could not be read.
common::Result<ui::TextRows> collect_rows(engine::Database* db,
                                          const std::function<bool(const engine::RecordView&)>& wanted,
                                          int limit = -1) {
    ui::TextRows rows(5);
    if (!db || limit == 0) return rows;
    if (limit > 0) rows.reserve(limit, static_cast<std::size_t>(limit) * 80);
    db->go_to_first();
    int last_listed = 0;
    const common::Status read = db->scan(listed_fields(), [&](int number, const engine::RecordView& record) {
        if (!wanted(record)) return false;
        add_patient_row(rows, record);
        last_listed = number;
        return limit > 0 && rows.size() >= limit;
    });
    if (!read) return read.failure();
    if (limit > 0 && rows.size() >= limit) db->go_to(last_listed);
    return rows;
}

std::string fuzzy_setting_path() { return frame::app().resource_folder + "mervo_setting.ini"; }

// Shows the failure and ends the program at once.
void fail_making_patients_current() {
    services::current().message_box(QStringLiteral("置当前库：数据1错误。"), QStringLiteral("错误"), services::MsgIcon::Error);
    services::current().end_at_once();
}

}  // namespace

void MainWindow::reload_patient_list() {
    auto& dbs = engine::databases();
    if (!dbs.set_current(records::patients_alias)) {
        patient_rows_->clear();
        fail_making_patients_current();
        return;
    }
    // A patient file that cannot be read is said so; the list stays as it was.
    const auto unreadable = [this](const common::Failure& failure) {
        records::show_error(records::read_failure_message(failure), this);
    };
    engine::Database* db = dbs.current();
    db->go_to_first();
    const common::Result<int> count = db->record_count();
    if (!count) return unreadable(count.failure());
    int limit = *count;
    // Only the first fill of a run that meets more than 50 patients is shortened.
    if (*count > kFirstFillRows && frame::app().patient_list_first_load_done == 0) {
        limit = kFirstFillRows;
        frame::app().patient_list_first_load_done = kFirstFillRows + 1;
    }
    common::Result<ui::TextRows> rows = collect_rows(db, [](const engine::RecordView&) { return true; }, limit);
    if (!rows) return unreadable(rows.failure());
    patient_rows_->replace(std::move(*rows));
}

void MainWindow::show_search_result(ui::TextRows rows) {
    patient_rows_->replace(std::move(rows));
    编辑框_搜索->clear();
    列表框_患者信息->setFocus();
    ui::select_row(列表框_患者信息, 0);
}

void MainWindow::patient_search() {
    const std::string pattern = 编辑框_搜索->text().toStdString();
    if (pattern.empty()) {
        reload_patient_list();
        列表框_患者信息->setFocus();
        return;
    }

    if (菜单_姓名或手机号模糊搜索->isChecked() || 菜单_病例号模糊搜索->isChecked()) {
        const bool by_key = !菜单_姓名或手机号模糊搜索->isChecked();
        // Not a failure of its own: without the patients nothing is found.
        engine::Database* db =
            engine::databases().set_current(records::patients_alias) ? engine::databases().current() : nullptr;
        auto found = [&](const engine::RecordView& record, int field) {
            return common::find_text_from(record.text(field), pattern) != -1;
        };
        common::Result<ui::TextRows> rows = collect_rows(db, [&](const engine::RecordView& record) {
            if (by_key) return found(record, pf::病例号);
            return found(record, pf::手机号) || found(record, pf::姓名);
        });
        // A file that cannot be read finds nobody and says so; the list stays.
        if (!rows) return records::show_error(records::read_failure_message(rows.failure()), this);
        show_search_result(std::move(*rows));
        return;
    }

    // Exact search: a short text is a mobile number, a long one a case number.
    const bool by_key = common::text_byte_length(pattern) >= 15;
    const bool current = engine::databases().set_current(records::patients_alias);
    if (by_key && !current) {
        fail_making_patients_current();
        return;
    }
    engine::Database* db = current ? engine::databases().current() : nullptr;
    const int field = by_key ? pf::病例号 : pf::手机号;
    // The first record of that number or key, which becomes current.
    common::Result<ui::TextRows> rows = collect_rows(
        db, [&](const engine::RecordView& record) { return record.text(field) == pattern; }, 1);
    if (!rows) return records::show_error(records::read_failure_message(rows.failure()), this);
    if (rows->empty()) {
        services::current().message_box(QStringLiteral("未找到患者！"), QStringLiteral("信息"), services::MsgIcon::Information,
                                   services::MsgButtons::Ok, this);
        编辑框_搜索->clear();
        编辑框_搜索->setFocus();
        return;
    }
    show_search_result(std::move(*rows));
}

void MainWindow::set_fuzzy_checks(bool name_or_phone, bool case_number) {
    菜单_姓名或手机号模糊搜索->setChecked(name_or_phone);
    菜单_病例号模糊搜索->setChecked(case_number);
}

void MainWindow::toggle_name_or_phone_fuzzy_search() {
    if (!菜单_姓名或手机号模糊搜索->isChecked()) {
        engine::write_setting(fuzzy_setting_path(), "其他设置", "模糊搜索", "1");
        set_fuzzy_checks(true, false);
        services::current().message_box(QStringLiteral("姓名或者手机号模糊搜索功能设置成功！"), QStringLiteral("恭喜"),
                                   services::MsgIcon::Information, services::MsgButtons::Ok, this);
    } else {
        engine::write_setting(fuzzy_setting_path(), "其他设置", "模糊搜索", "0");
        菜单_姓名或手机号模糊搜索->setChecked(false);
        services::current().message_box(QStringLiteral("模糊搜索已关闭。"), QStringLiteral("恭喜"),
                                   services::MsgIcon::Information, services::MsgButtons::Ok, this);
    }
}

void MainWindow::toggle_case_number_fuzzy_search() {
    if (!菜单_病例号模糊搜索->isChecked()) {
        engine::write_setting(fuzzy_setting_path(), "其他设置", "模糊搜索", "2");
        set_fuzzy_checks(false, true);
        services::current().message_box(QStringLiteral("病例号模糊搜索功能设置成功！"), QStringLiteral("恭喜"),
                                   services::MsgIcon::Information, services::MsgButtons::Ok, this);
    } else {
        engine::write_setting(fuzzy_setting_path(), "其他设置", "模糊搜索", "0");
        菜单_病例号模糊搜索->setChecked(false);
        services::current().message_box(QStringLiteral("模糊搜索已关闭。"), QStringLiteral("恭喜"),
                                   services::MsgIcon::Information, services::MsgButtons::Ok, this);
    }
}

void MainWindow::refresh_patient_list() {
    reload_patient_list();
    列表框_患者信息->setFocus();
}

void MainWindow::open_case_view_for_selected_patient() {
    const int row = selected_patient_row();
    if (row < 0) return;
    frame::app().current_patient_key = patient_cell(row, 3).toStdString();
    frame::run_hook(frame::hook::kCaseView);
}

void MainWindow::show_patient_list_menu() {
    if (selected_patient_row() < 0) return;
    // At the mouse cursor, also when opened from the keyboard.
    患者列表框菜单->popup(QCursor::pos());
}

}  // namespace shell
