// 窗口_病例高级查询: controls, the query over 数据2 and the commands on the
// selected case.
#include "main/cases/advanced_query_window.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/cases/case_common.h"
#include "main/cases/case_info_window.h"
#include "main/cases/case_report.h"
#include "main/cases/case_text.h"
#include "main/cases/edit_case_window.h"
#include "records/records.h"
#include "main/frame/app_context.h"
#include "main/frame/hooks.h"
#include "ui/controls.h"
#include "ui/item_views.h"
#include "engine/record_db.h"
#include "services/services.h"
#include "engine/settings_file.h"

namespace cases {

namespace {

constexpr int64_t kDay = 24 * 60 * 60;
// The print-date box has no limit of its own.
constexpr int kPrintDateMaxChars = 0;

// Columns of 列表框_病例信息.
enum Column : int { kName = 0, kVisit = 1, kDiagnosis = 2, kMobile = 3, kKey = 4 };

int64_t day_start(int year, int month, int day) { return common::DateTime::from_parts(year, month, day).seconds(); }

// The first second after the month (also for December of the year 9999).
int64_t month_end(int year, int month) {
    int last = 31;
    while (last > 28 && !common::DateTime::valid_parts(year, month, last, 0, 0, 0)) --last;
    return day_start(year, month, last) + kDay;
}

ui::LineBox* make_date_box(QWidget* parent, const char* name, int max_chars, int x, int y, int w, int h) {
    ui::LineBox* box = make_line_box(parent, name, 0, max_chars);
    box->setGeometry(x, y, w, h);
    return box;
}

QString text_of(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string settings_path() { return frame::app().resource_folder + "mervo_setting.ini"; }

engine::Database* cases_database() {
    engine::databases().set_current(records::cases_alias);  // not tested, as everywhere in this window
    return engine::databases().get(records::cases_alias);
}

// A row's case: its patient key and visit.
struct RowCase {
    std::string key;
    common::DateTime visit;
};

// The patient keys of the listed cases, each kept once in one buffer and
// numbered in the order of first appearance, with an open-addressing table
// for looking them up: a slot holds where its key lies, so that a look-up
// touches the table and the key's bytes only.
class KeyTable {
public:
    int size() const { return static_cast<int>(spans_.size()); }
    std::string_view key(int number) const {
        if (number < 0 || number >= size()) return {};
        const Span& span = spans_[static_cast<std::size_t>(number)];
        return std::string_view(bytes_).substr(span.offset, span.length);
    }

    // The number of the key; -1 when it is not in the table.
    int find(std::string_view key) const {
        if (slots_.empty()) return -1;
        const std::size_t hash = std::hash<std::string_view>{}(key);
        for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
            const Slot& slot = slots_[at];
            if (slot.number == 0) return -1;
            if (holds(slot, hash, key)) return slot.number - 1;
        }
    }

    // Forgets every key and keeps the memory for the next ones.
    void clear() {
        bytes_.clear();
        spans_.clear();
        std::fill(slots_.begin(), slots_.end(), Slot{});
    }

    // The number of the key, added when it is new.
    int add(std::string_view key) {
        if ((size() + 1) * 2 > static_cast<int>(slots_.size())) grow();
        const std::size_t hash = std::hash<std::string_view>{}(key);
        for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
            Slot& slot = slots_[at];
            if (slot.number == 0) {
                const Span span{static_cast<uint32_t>(bytes_.size()), static_cast<uint32_t>(key.size())};
                bytes_.append(key);
                spans_.push_back(span);
                slot = {static_cast<uint32_t>(hash), size(), span};
                return size() - 1;
            }
            if (holds(slot, hash, key)) return slot.number - 1;
        }
    }

private:
    struct Span {
        uint32_t offset = 0, length = 0;
    };
    struct Slot {
        uint32_t hash = 0;
        int number = 0;  // key number + 1; 0: empty
        Span span;
    };
    std::size_t mask() const { return slots_.size() - 1; }
    bool holds(const Slot& slot, std::size_t hash, std::string_view key) const {
        return slot.hash == static_cast<uint32_t>(hash) && slot.span.length == key.size() &&
               std::string_view(bytes_).substr(slot.span.offset, slot.span.length) == key;
    }
    void grow() {
        std::vector<Slot> table(std::max<std::size_t>(64, slots_.size() * 2));
        const std::size_t new_mask = table.size() - 1;
        for (const Slot& slot : slots_) {
            if (slot.number == 0) continue;
            std::size_t at = std::hash<std::string_view>{}(key(slot.number - 1)) & new_mask;
            while (table[at].number != 0) at = (at + 1) & new_mask;
            table[at] = slot;
        }
        slots_ = std::move(table);
    }

    std::string bytes_;
    std::vector<Span> spans_;  // by key number
    std::vector<Slot> slots_;
};

// Finds the first case record of the key at the visit; it becomes current.
common::Result<bool> find_row_case(engine::Database& db, const RowCase& wanted) {
    return find_case_record(db, wanted.key, wanted.visit);
}

}  // namespace

// ---- the result rows ----

// The rows of the last query. A listed case keeps its visit as a date-time
// and its diagnosis as stored; it shares the key, name and mobile number of
// its patient with the other rows of that patient. Display texts are made only
// for the rows a view shows.
class CaseResultModel : public QAbstractTableModel {
public:
    struct Row {
        common::DateTime visit;
        int patient = 0;              // the number of its key
        uint32_t diagnosis_end = 0;   // its diagnosis ends here in `diagnoses`
    };
    struct Results {
        std::vector<Row> rows;
        std::string diagnoses;        // row after row
        KeyTable keys;                // the patients' keys
        std::vector<int> patient_of_key;  // by key number: the row in `patients`, -1 without a patient record
        ui::TextRows patients{2};     // 姓名, 手机号

        void add(const common::DateTime& visit, std::string_view key, std::string_view diagnosis) {
            diagnoses.append(diagnosis);
            rows.push_back({visit, keys.add(key), static_cast<uint32_t>(diagnoses.size())});
        }
        std::string_view diagnosis(std::size_t row) const {
            const uint32_t begin = row == 0 ? 0 : rows[row - 1].diagnosis_end;
            return std::string_view(diagnoses).substr(begin, rows[row].diagnosis_end - begin);
        }
        std::string_view patient_cell(int key, int column) const {
            return patients.cell(patient_of_key[static_cast<std::size_t>(key)], column);
        }
        // Drops every row and keeps the memory for the next ones.
        void clear() {
            rows.clear();
            diagnoses.clear();
            keys.clear();
            patient_of_key.clear();
            patients.clear();
        }
    };

    // Empty results for the next query: the memory of results that no window
    // shows any more, filled again rather than tens of megabytes of fresh
    // memory taken (and their pages faulted in) at every query.
    static Results take_spare_results() {
        Results results = std::move(spare());
        spare() = Results();
        results.clear();
        return results;
    }

    explicit CaseResultModel(QObject* parent) : QAbstractTableModel(parent) {}
    ~CaseResultModel() override { keep_as_spare(std::move(results_)); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(results_.rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 5; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return cell(index.row(), index.column());
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char* const captions[] = {"姓名", "就诊日期", "诊断", "手机号", "病历号"};
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 5) return {};
        return QString::fromUtf8(captions[section]);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    }

    QString cell(int row, int column) const {
        if (row < 0 || row >= rowCount()) return {};
        const Row& r = results_.rows[static_cast<std::size_t>(row)];
        switch (column) {
        case kName: return text_of(results_.patient_cell(r.patient, 0));
        case kVisit: return QString::fromStdString(common::date_time_text(r.visit));
        case kDiagnosis: return text_of(results_.diagnosis(static_cast<std::size_t>(row)));
        case kMobile: return text_of(results_.patient_cell(r.patient, 1));
        case kKey: return text_of(results_.keys.key(r.patient));
        default: return {};
        }
    }

    // Replaces all rows at once.
    void replace(Results results) {
        beginResetModel();
        std::swap(results_, results);
        endResetModel();
        keep_as_spare(std::move(results));
    }

private:
    static Results& spare() {
        static Results results;
        return results;
    }
    // Keeps the larger of the two for the next query.
    static void keep_as_spare(Results&& results) {
        if (results.rows.capacity() <= spare().rows.capacity()) return;
        results.clear();
        spare() = std::move(results);
    }

    Results results_;
};

namespace {

// The row's patient key (column 4) and visit (column 1 read back as a date-time).
RowCase row_case(const CaseResultModel& results, int row) {
    return {results.cell(row, kKey).toStdString(), common::parse_date_time(results.cell(row, kVisit).toStdString())};
}

}  // namespace

// ---- periods ----

PeriodRange::PeriodRange(QueryPeriod period, const common::DateTime& now, const common::DateTime& start,
                         const common::DateTime& end) {
    const common::DateParts today = now.parts();
    const int64_t today_start = day_start(today.year, today.month, today.day);
    switch (period) {
    case QueryPeriod::Today:
    case QueryPeriod::Yesterday:
    case QueryPeriod::DayBeforeYesterday: {
        first_ = today_start - kDay * static_cast<int>(period);
        last_ = first_ + kDay - 1;
        break;
    }
    case QueryPeriod::ThisMonth:
        first_ = day_start(today.year, today.month, 1);
        last_ = month_end(today.year, today.month) - 1;
        break;
    case QueryPeriod::LastMonth: {
        const int year = today.month == 1 ? today.year - 1 : today.year;
        const int month = today.month == 1 ? 12 : today.month - 1;
        if (year < 100) break;  // no month before the first one: nothing is listed
        first_ = day_start(year, month, 1);
        last_ = month_end(year, month) - 1;
        break;
    }
    case QueryPeriod::Custom:
        first_ = start.seconds();
        last_ = end.seconds();
        break;
    }
}

// ---- opening ----

void open_advanced_query_window() {
    AdvancedQueryWindow window;
    services::current().run_modal(&window);
}

void install_advanced_query_window() {
    frame::set_hook(frame::hook::kAdvancedQuery, [] { open_advanced_query_window(); });
}

// ---- the window ----

AdvancedQueryWindow::AdvancedQueryWindow(QWidget* parent)
    : ui::WindowBase(QStringLiteral("窗口_病例高级查询"), parent) {
    setWindowTitle(QStringLiteral("病例高级查询"));
    resize(1620, 753);
    run_edit_case_window = [] { cases::open_edit_case_window(); };
    run_case_info_window = [] { cases::open_case_info_window(); };
    run_print_selected_case = [this] {
        std::optional<SelectedCaseRow> row;
        if (const int selected = selected_case_row(); selected >= 0)
            row = SelectedCaseRow{result_cell(selected, kKey).toStdString(), result_cell(selected, kVisit).toStdString()};
        print_or_export_selected_case(row, box_text_utf8(编辑框_打印日期),
                                      [this] { 列表框_病例信息->setFocus(); }, this);
    };
    build_controls();
    connect_handlers();
    init_advanced_query();
}

AdvancedQueryWindow::~AdvancedQueryWindow() = default;

void AdvancedQueryWindow::build_controls() {
    // The group boxes lie behind their controls: made first.
    分组框1 = ui::make_group_box(this, "分组框1", QStringLiteral("查询日期"), 216, 24, 40, 16);
    分组框21 = ui::make_group_box(this, "分组框21", QStringLiteral("开始日期"), 648, 24, 40, 16);
    分组框2 = ui::make_group_box(this, "分组框2", QStringLiteral("结束日期"), 1032, 24, 40, 16);
    分组框4 = ui::make_group_box(this, "分组框4", QStringLiteral("病例"), 384, 232, 72, 72);
    分组框5 = ui::make_group_box(this, "分组框5", QStringLiteral("打印日期"), 536, 656, 80, 24);

    透明标签1 = ui::make_label(this, "透明标签1", QStringLiteral("查询日期："), 8, 8, 152, 56);
    组合框_查询日期 = ui::make_list(this, "组合框_查询日期", 152, 16, 200, 36);
    组合框_查询日期->setEditable(false);
    ui::fill_combo(组合框_查询日期,
                   {QStringLiteral("当日"), QStringLiteral("昨日"), QStringLiteral("前日"), QStringLiteral("本月"),
                    QStringLiteral("上月"), QStringLiteral("自定义时间段")},
                   0);
    透明标签1->setBuddy(组合框_查询日期);

    透明标签2 = ui::make_label(this, "透明标签2", QStringLiteral("开始日期："), 376, 8, 152, 56);
    编辑框_开始日期 = make_date_box(this, "编辑框_开始日期", 11, 512, 16, 240, 38);
    透明标签2->setBuddy(编辑框_开始日期);

    透明标签3 = ui::make_label(this, "透明标签3", QStringLiteral("截止日期："), 768, 8, 152, 56);
    编辑框_结束日期 = make_date_box(this, "编辑框_结束日期", 11, 896, 16, 240, 38);
    透明标签3->setBuddy(编辑框_结束日期);

    按钮_查询 = ui::make_button(this, "按钮_查询", QStringLiteral("查询"), 1168, 8, 160, 56, ui::EnterKey::ignored);

    results_ = new CaseResultModel(this);
    列表框_病例信息 = ui::make_report_list(this, "列表框_病例信息", results_, {300, 350, 450, 350, 350});
    列表框_病例信息->setGeometry(8, 80, 1600, 528);
    列表框_病例信息->setAccessibleName(分组框4->title());

    按钮_打印选中病例 =
        ui::make_button(this, "按钮_打印选中病例", QStringLiteral("打印/导出选中病例"), 24, 632, 272, 72, ui::EnterKey::ignored);
    透明标签4 = ui::make_label(this, "透明标签4", QStringLiteral("打印日期："), 320, 640, 136, 40);
    编辑框_打印日期 = make_date_box(this, "编辑框_打印日期", kPrintDateMaxChars, 456, 640, 296, 40);
    透明标签4->setBuddy(编辑框_打印日期);
    按钮_编辑选中病例 = ui::make_button(this, "按钮_编辑选中病例", QStringLiteral("编辑选中病例"), 792, 632, 224, 72, ui::EnterKey::ignored);
    按钮_删除选中病例 = ui::make_button(this, "按钮_删除选中病例", QStringLiteral("删除选中病例"), 1040, 632, 224, 72, ui::EnterKey::ignored);

    // Screen readers announce a box by its label; the caption of the group
    // box behind it describes it.
    组合框_查询日期->setAccessibleDescription(分组框1->title());
    编辑框_开始日期->setAccessibleDescription(分组框21->title());
    编辑框_结束日期->setAccessibleDescription(分组框2->title());
    编辑框_打印日期->setAccessibleDescription(分组框5->title());

    // Tab order follows the visual order.
    QWidget* order[] = {组合框_查询日期, 编辑框_开始日期,   编辑框_结束日期,   按钮_查询,       列表框_病例信息,
                        按钮_打印选中病例, 编辑框_打印日期, 按钮_编辑选中病例, 按钮_删除选中病例};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    ui::name_controls_from_captions(this);
}

void AdvancedQueryWindow::connect_handlers() {
    connect(组合框_查询日期, &QComboBox::currentIndexChanged, this, [this] { choose_query_period(); });
    ui::on_key(组合框_查询日期, Qt::Key_Return, [this] { query_cases_by_period(); });

    check_date_box_on_focus_loss(编辑框_开始日期, DateBoxForm::Date);
    check_date_box_on_focus_loss(编辑框_结束日期, DateBoxForm::Date);
    check_date_box_on_focus_loss(编辑框_打印日期, DateBoxForm::DateAndTime);

    connect(按钮_查询, &QPushButton::clicked, this, [this] { query_cases_by_period(); });
    ui::enter_as_click(按钮_查询);

    connect(列表框_病例信息, &QAbstractItemView::doubleClicked, this, [this] { show_selected_case_info(); });
    ui::on_key(列表框_病例信息, Qt::Key_Return, [this] { show_selected_case_info(); });

    connect(按钮_打印选中病例, &QPushButton::clicked, this, [this] {
        if (run_print_selected_case) run_print_selected_case();
    });
    ui::enter_as_click(按钮_打印选中病例);
    connect(按钮_编辑选中病例, &QPushButton::clicked, this, [this] { edit_selected_case(); });
    ui::enter_as_click(按钮_编辑选中病例);
    // 删除选中病例 has no key handler: only a click deletes.
    connect(按钮_删除选中病例, &QPushButton::clicked, this, [this] { delete_selected_case(); });
}

QueryPeriod AdvancedQueryWindow::selected_period() const {
    return static_cast<QueryPeriod>(组合框_查询日期->currentIndex());
}

int AdvancedQueryWindow::selected_case_row() const {
    const QModelIndexList rows = 列表框_病例信息->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QString AdvancedQueryWindow::result_cell(int row, int column) const { return results_->cell(row, column); }

void AdvancedQueryWindow::init_advanced_query() {
    const frame::CharFormat& format = frame::app().entry_text_format;
    for (ui::LineBox* box : {编辑框_打印日期, 编辑框_结束日期, 编辑框_开始日期}) apply_default_char_format(box, format);

    const common::DateTime now = services::current().now();
    set_box_text(编辑框_打印日期, date_box_text(now, DateBoxForm::DateAndTime));
    const QString today = date_box_text(now, DateBoxForm::Date);
    set_box_text(编辑框_开始日期, today);
    set_box_text(编辑框_结束日期, today);

    编辑框_打印日期->setReadOnly(engine::read_setting(settings_path(), "打印内容", "自定义打印日期") == "0");
    apply_default_char_format(编辑框_打印日期, format);

    choose_query_period();
}

void AdvancedQueryWindow::choose_query_period() {
    services::current().play_sound(QString::fromStdString(frame::app().resource_folder + "音效/加载.wav"));
    const bool custom = selected_period() == QueryPeriod::Custom;
    编辑框_开始日期->setEnabled(custom);
    编辑框_结束日期->setEnabled(custom);
}

void AdvancedQueryWindow::query_cases_by_period() {
    const QueryPeriod period = selected_period();
    common::DateTime start, end;
    if (period == QueryPeriod::Custom) {
        start = common::parse_date_time(box_text_utf8(编辑框_开始日期));
        end = common::parse_date_time(box_text_utf8(编辑框_结束日期));
    }
    const PeriodRange range(period, services::current().now(), start, end);

    // The case records of the period, found through the index of the visit and
    // listed in record order, reading only the visit, the key and the
    // diagnosis; then, for each listed key, the first patient record of that
    // key: looked up by the index when the keys are few, else found in one
    // pass over the patients. The list takes all rows at once. A file that
    // cannot be read is said so, and the list stays as it was.
    namespace cf = records::case_record;
    namespace pf = records::patient;
    const auto unreadable = [this](const common::Failure& failure) {
        records::show_error(records::read_failure_message(failure), this);
    };
    CaseResultModel::Results results = CaseResultModel::take_spare_results();
    if (engine::Database* db = cases_database(); db != nullptr && !range.empty()) {
        db->go_to_first();
        // Reserved, not yet used: pages are taken only as rows come.
        const common::Result<int> records = db->record_count();
        if (!records) return unreadable(records.failure());
        results.rows.reserve(static_cast<std::size_t>(*records));
        results.diagnoses.reserve(static_cast<std::size_t>(*records) * 48);
        const common::Status read = db->scan_between(
            cf::就诊日期, range.first(), range.last(), {cf::就诊日期, cf::病例号, cf::诊断},
            [&](int, const engine::RecordView& record) {
                results.add(record.date_time(cf::就诊日期), record.text(cf::病例号), record.text(cf::诊断));
                return false;
            });
        if (!read) return unreadable(read.failure());
    }

    const int keys = results.keys.size();
    results.patient_of_key.assign(static_cast<std::size_t>(keys), -1);
    if (keys > 0) {
        engine::databases().set_current(records::patients_alias);
        if (engine::Database* people = engine::databases().get(records::patients_alias)) {
            people->go_to_first();
            const common::Result<int> count = people->record_count();
            if (!count) return unreadable(count.failure());
            const auto take = [&](int key, const engine::RecordView& record) {
                results.patient_of_key[static_cast<std::size_t>(key)] = results.patients.size();
                results.patients.add({record.text(pf::姓名), record.text(pf::手机号)});
            };
            if (static_cast<int64_t>(keys) * 8 < *count) {
                for (int key = 0; key < keys; ++key) {
                    const common::Status read = people->scan_equal(
                        pf::病例号, std::string(results.keys.key(key)), {pf::姓名, pf::手机号},
                        [&](int, const engine::RecordView& record) {
                            take(key, record);
                            return true;
                        });
                    if (!read) return unreadable(read.failure());
                }
            } else {
                int found = 0;
                const common::Status read =
                    people->scan({pf::病例号, pf::姓名, pf::手机号}, [&](int, const engine::RecordView& record) {
                        const int key = results.keys.find(record.text(pf::病例号));
                        if (key < 0 || results.patient_of_key[static_cast<std::size_t>(key)] >= 0) return false;
                        take(key, record);
                        return ++found == keys;
                    });
                if (!read) return unreadable(read.failure());
            }
        }
        engine::databases().set_current(records::cases_alias);
    }

    列表框_病例信息->setUpdatesEnabled(false);
    results_->replace(std::move(results));
    列表框_病例信息->setUpdatesEnabled(true);
    列表框_病例信息->setFocus();
}

void AdvancedQueryWindow::edit_selected_case() {
    const int row = selected_case_row();
    if (row < 0) {
        services::current().message_box(QStringLiteral("请选中您要编辑的病例。"), QStringLiteral("提示"),
                                   services::MsgIcon::Information, services::MsgButtons::Ok, this);
        列表框_病例信息->setFocus();
        return;
    }
    const RowCase wanted = row_case(*results_, row);
    frame::app().current_patient_key = wanted.key;
    engine::Database* db = cases_database();
    const common::Result<bool> found = db ? find_row_case(*db, wanted) : false;
    const common::Result<int> number = found.ok() && *found ? db->current_record_number() : 0;
    if (!found.ok() || !number) {
        records::show_error(records::read_failure_message(!found.ok() ? found.failure() : number.failure()), this);
        return;
    }
    if (*found) {
        frame::app().selected_case_record_no = *number;
        if (run_edit_case_window) run_edit_case_window();
    }
    query_cases_by_period();
}

void AdvancedQueryWindow::delete_selected_case() {
    const int row = selected_case_row();
    engine::Database* db = cases_database();
    const auto show = [this](const char* text, const char* title, services::MsgIcon icon) {
        services::current().message_box(QString::fromUtf8(text), QString::fromUtf8(title), icon, services::MsgButtons::Ok, this);
    };

    // A patient keeps at least one case record; with no row selected there is
    // nothing to delete.
    int count = 0;
    const RowCase wanted = row >= 0 ? row_case(*results_, row) : RowCase{};
    if (row >= 0 && db) {
        const common::Status read =
            db->scan_equal(records::case_record::病例号, wanted.key, {}, [&count](int, const engine::RecordView&) {
                return ++count >= 2;
            });
        if (!read) return records::show_error(records::read_failure_message(read.failure()), this);
    }
    if (count < 2) {
        show("该患者只有一条病例数据，无法删除。\r\n如想删除，请到患者列表中删除该患者。", "提示",
             services::MsgIcon::Information);
        return;
    }

    if (services::current().message_box(QStringLiteral("是否删除本条患者病例？"), QStringLiteral("提示"),
                                   services::MsgIcon::Question, services::MsgButtons::YesNo, this) != services::MsgAnswer::Yes)
        return;

    const common::Result<bool> found = find_row_case(*db, wanted);
    if (!found.ok()) return records::show_error(records::read_failure_message(found.failure()), this);
    if (!*found) {
        show("为查询到病例，无法删除。", "错误", services::MsgIcon::Error);
        return;
    }
    common::Status deleted = db->delete_current();
    if (deleted) deleted = db->purge();
    if (!deleted) {
        records::show_error(records::with_cause("患者病例删除失败。", deleted.failure()), this);
        services::current().end_at_once();
    }
    show("患者病例删除成功。", "恭喜", services::MsgIcon::Information);
    query_cases_by_period();
    列表框_病例信息->setFocus();
}

void AdvancedQueryWindow::show_selected_case_info() {
    const int row = selected_case_row();
    if (row < 0) return;
    const RowCase wanted = row_case(*results_, row);
    frame::app().current_patient_key = wanted.key;
    frame::app().selected_visit_time = wanted.visit;
    if (run_case_info_window) run_case_info_window();
}

}  // namespace cases
