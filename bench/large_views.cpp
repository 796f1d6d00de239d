// The large views of the main program over a clinic's worth of records:
// 100,000 patients and 300,000 case records, one patient with 1,000 visits
// spread over the whole case file. Plain figures (median of several runs),
// printed; nothing is asserted.
//
//   case view open:     窗口_病例查看 built for the patient with 1,000 visits
//                       (date list, all-records text), in process; and the
//                       same with the window shown and painted
//   choose one visit:   a visit chosen in the date list (first, middle, last)
//   advanced query:     自定义时间段 over the 300,000 case records, for a week,
//                       a month, a year and all of them
//   patient list:       刷新 of 100,000 patients
//
// The case view is also measured over a case file that holds only that
// patient's 1,000 visits. Each figure is given as wall time and as the CPU
// time of the thread: on a busy machine the second shows the work itself.
//
// With an AT client: the program runs again in a desktop session of its own
// with the accessibility bus on and a client listening as a screen reader
// does (bench/at_session.sh, bench/at_client.h). There the three views are
// taken as the user meets them, each ending once the client has handled every
// event the work sent (with Orca: when Orca spoke the last it says of it):
//
//   case view opened:   窗口_病例查看 made, shown modal and active (the focus
//                       in its date list), from the main window
//   query:              自定义时间段 over all 300,000 case records, run from
//                       按钮_查询; the focus goes to the result list
//   刷新:               100,000 patients, run from 按钮_刷新; the focus goes to
//                       the list
//
// Arguments name the figures to take (case_view, query, patient_list); none
// takes all. --no-at leaves out the column with an AT client, --at-only
// takes only that one; AT_CLIENT=orca takes it with Orca instead of the
// listener (bench/at_listener.py). MERVO_BENCH_TRACE_EVENTS=1 writes the
// accessibility events of each piece of work, timed, to standard error, and
// AT_SESSION_LOGS=DIR keeps the client's log (Orca's says what it did with
// each event, and when).
#include <stdlib.h>
#include <time.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QPushButton>
#include <QTreeView>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/cases/advanced_query_window.h"
#include "main/cases/case_view_window.h"
#include "main/frame/app_context.h"
#include "records/records.h"
#include "records/settings_defaults.h"
#include "main/shell/main_window.h"
#include "main/shell/startup.h"
#include "common/process_memory.h"
#include "engine/record_db.h"
#include "ui/window_base.h"
#include "bench/at_client.h"
#include "bench/support.h"

namespace {

using bench::listed_rows;
using bench::median;
using bench::phrase_text;
using bench::thread_cpu_ms;

constexpr int kPatients = 100000;
constexpr int kCases = 300000;
constexpr int kVisits = 1000;
constexpr int kRuns = 7;
const std::string kBusyKey = "2025-1-1-9-0-012345";  // the patient with 1,000 visits

std::string patient_key(int i) {
    char key[40];
    std::snprintf(key, sizeof key, "2025-%d-%d-%d-%d-%d%d", 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60,
                  1000 + i % 98000);
    return key;
}

std::vector<engine::Value> case_values(int i, const std::string& key) {
    std::vector<engine::Value> v;
    v.emplace_back("No." + std::to_string(i));
    for (int f = 0; f < 9; ++f) v.emplace_back(phrase_text(i + f, 3 + (i + f) % 6));
    v.emplace_back(std::string("王医师"));
    v.emplace_back(common::DateTime::from_parts(2020 + i % 6, 1 + i % 12, 1 + i % 28, 8 + i % 10, i % 60, 0));
    v.emplace_back(key);
    v.emplace_back(int32_t{20 + i % 60});
    return v;
}

void fail(const char* what) {
    std::fprintf(stderr, "bench_large_views: %s\n", what);
    std::exit(1);
}

// A program folder with the patients and `cases` case records, of which
// every (cases / 1,000)-th belongs to the busy patient (all when cases is
// 1,000).
std::string make_program_folder(const QString& root, int patients, int cases) {
    QDir dir(root);
    dir.mkpath(QStringLiteral("病例数据"));
    dir.mkpath(QStringLiteral("资源数据/音效"));
    dir.mkpath(QStringLiteral("快捷短语"));
    const std::string folder = root.toStdString();
    records::create_missing_databases(folder + "/病例数据/", folder + "/快捷短语/");
    records::write_default_print_settings(folder + "/资源数据/");

    auto people = bench::open_database(folder + "/病例数据/个人信息.edb", records::database_password());
    if (!people) fail("cannot open the patient database");
    std::vector<std::vector<engine::Value>> rows;
    for (int i = 0; i < patients; ++i) {
        // The busy patient lies in the middle of the file.
        const std::string key = i == patients / 2 ? kBusyKey : patient_key(i);
        rows.push_back({"患者" + std::to_string(i), i % 2, 20 + i % 60, std::string("汉族"), i % 5,
                        "138" + std::to_string(10000000 + i), std::string("110101199001011234"),
                        std::string("北京市东城区某街道某号"), std::string("职员"), key, std::string("感冒，咳嗽三天。")});
        if (rows.size() == 20000 || i + 1 == patients) {
            if (!people->add_records(rows)) fail("cannot fill the patient database");
            rows.clear();
        }
    }

    auto case_db = bench::open_database(folder + "/病例数据/病例信息.edb", records::database_password());
    if (!case_db) fail("cannot open the case database");
    const int step = cases / kVisits;
    for (int i = 0; i < cases; ++i) {
        const bool busy = i % step == step / 2;
        rows.push_back(case_values(i, busy ? kBusyKey : patient_key(i % patients)));
        if (rows.size() == 20000 || i + 1 == cases) {
            if (!case_db->add_records(rows)) fail("cannot fill the case database");
            rows.clear();
        }
    }
    return folder;
}

void open_program_folder(const std::string& folder) {
    engine::databases().close_all();
    ui::ProgramWindows::instance().reset();
    shell::init_program_globals();
    auto& a = frame::app();
    a.program_folder = folder;
    a.resource_folder = folder + "/资源数据/";
    a.case_data_folder = folder + "/病例数据/";
    a.phrase_folder = folder + "/快捷短语/";
    a.settings_ini_path = a.resource_folder + "mervo_setting.ini";
    a.entry_text_format.size = 21;
    a.entry_text_format.colour = 0;
    records::open_all_databases(a.case_data_folder, a.phrase_folder);
}

// Wall and CPU times of several runs of one piece of work.
struct Figure {
    std::vector<double> wall, cpu;
    void add(const std::function<void()>& work) {
        QElapsedTimer timer;
        const double cpu_start = thread_cpu_ms();
        timer.start();
        work();
        wall.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back(thread_cpu_ms() - cpu_start);
    }
    void print(const char* what) const {
        std::printf("bench_large_views: %s: median %.1f ms (CPU %.1f ms; first run %.1f ms)\n", what,
                    median(wall), median(cpu), wall.empty() ? 0.0 : wall.front());
    }
};

void measure_case_view(const char* label) {
    frame::app().current_patient_key = kBusyKey;
    Figure open, shown, choose;
    int items = 0;
    for (int run = 0; run < kRuns; ++run) {
        open.add([&] {
            cases::CaseViewWindow window;
            items = window.组合框_日期->count();
        });
        shown.add([&] {
            cases::CaseViewWindow window;
            window.show();
            QCoreApplication::processEvents();
        });
        cases::CaseViewWindow window;
        window.show();
        QCoreApplication::processEvents();
        for (int item : {1, items / 2, items - 1})
            choose.add([&] {
                window.组合框_日期->setCurrentIndex(item);
                QCoreApplication::processEvents();
            });
    }
    std::printf("bench_large_views: %s: date list of %d items\n", label, items);
    open.print((std::string(label) + ": case view open, in process").c_str());
    shown.print((std::string(label) + ": case view open and shown").c_str());
    choose.print((std::string(label) + ": choose one visit").c_str());
}

// The query over periods of growing length: its time grows with the rows it
// lists, not with the file.
void measure_advanced_query() {
    const struct {
        const char* what;
        const char* start;
        const char* end;
    } periods[] = {
        {"one week", "2023年4月1日", "2023年4月7日"},
        {"one month", "2023年4月1日", "2023年4月30日"},
        {"one year", "2023年1月1日", "2023年12月31日"},
        {"all", "2000年1月1日", "2099年1月1日"},
    };
    for (const auto& period : periods) {
        Figure query;
        int rows = 0;
        for (int run = 0; run < kRuns; ++run) {
            cases::AdvancedQueryWindow window;
            window.show();
            QCoreApplication::processEvents();
            window.组合框_查询日期->setCurrentIndex(5);
            window.编辑框_开始日期->setText(QString::fromUtf8(period.start));
            window.编辑框_结束日期->setText(QString::fromUtf8(period.end));
            query.add([&] {
                window.query_cases_by_period();
                QCoreApplication::processEvents();
            });
            rows = window.列表框_病例信息->model()->rowCount();
        }
        query.print(("advanced query, " + std::string(period.what) + ", " + std::to_string(rows) + " rows listed")
                        .c_str());
    }
}

void measure_patient_list() {
    Figure refresh;
    int rows = 0;
    auto* window = new shell::MainWindow;
    window->show();
    frame::app().patient_list_first_load_done = 51;  // the first fill is behind us
    for (int run = 0; run < kRuns; ++run) {
        refresh.add([&] {
            window->refresh_patient_list();
            QCoreApplication::processEvents();
        });
        rows = listed_rows(window);
    }
    delete window;
    refresh.print(("刷新, " + std::to_string(rows) + " rows listed").c_str());
}


// ---- with an AT client ----

// The figures of one view with an AT client: until the client is done, with
// the CPU time the client took meanwhile.
struct AtFigure : Figure {
    bench::AtClientWait& client;
    std::vector<double> client_cpu;
    explicit AtFigure(bench::AtClientWait& c) : client(c) {}
    // Times `work` and what follows it until the client has handled it all.
    void add_until_told(const std::function<void()>& work) {
        const double cpu_start = thread_cpu_ms();
        const double client_start = bench::AtClientWait::client_cpu_ms();
        client.begin();
        bench::EventTrace::mark("work begins");
        work();
        bench::EventTrace::mark("work done, waiting for the client");
        wall.push_back(client.wait());
        cpu.push_back(thread_cpu_ms() - cpu_start);
        client_cpu.push_back(bench::AtClientWait::client_cpu_ms() - client_start);
    }
    void print(const char* what) const {
        std::printf("bench_large_views: %s: median %.1f ms (CPU %.1f ms, the client's %.1f ms; first run %.1f ms)\n",
                    what, median(wall), median(cpu), median(client_cpu), wall.empty() ? 0.0 : wall.front());
    }
};

// Processes events until the window is the active one (the window manager
// answers in its own time); false when it did not become active.
bool wait_until_active(QWidget* window) {
    QElapsedTimer waited;
    waited.start();
    while (QApplication::activeWindow() != window && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return QApplication::activeWindow() == window;
}

// Puts the focus on a control and lets the client take it in, untimed.
void focus_untimed(QWidget* control, bench::AtClientWait& client) {
    client.begin();
    control->setFocus(Qt::TabFocusReason);
    client.wait();
}

void measure_with_at_client(bool case_view, bool query, bool patient_list) {
    const QString client_name = bench::at_client();
    const std::string label = "with an AT client (" + client_name.toStdString() + "), ";
    bench::AtClientWait client;
    auto main_window = std::make_unique<shell::MainWindow>();
    bench::EventTrace::install();
    main_window->show();
    main_window->activateWindow();
    if (!wait_until_active(main_window.get())) fail("the main window did not become active");
    frame::app().patient_list_first_load_done = 51;  // the first fill is behind us
    client.begin();
    main_window->refresh_patient_list();
    client.wait();

    if (case_view) {
        frame::app().current_patient_key = kBusyKey;
        AtFigure open(client);
        for (int run = 0; run < kRuns; ++run) {
            std::unique_ptr<cases::CaseViewWindow> window;
            // As open_case_view_window does, until the window is active and
            // the client has heard of it and its focused date list.
            open.add_until_told([&] {
                window = std::make_unique<cases::CaseViewWindow>();
                window->setWindowModality(Qt::ApplicationModal);
                window->show();
                window->raise();
                window->activateWindow();
                if (!wait_until_active(window.get())) fail("the case view did not become active");
            });
            window.reset();
            if (!wait_until_active(main_window.get())) fail("the main window did not become active again");
            focus_untimed(main_window->patient_list_control(), client);
        }
        open.print((label + "case view opened, until the client was told").c_str());
    }

    if (query) {
        AtFigure listing(client);
        int rows = 0;
        for (int run = 0; run < kRuns; ++run) {
            auto window = std::make_unique<cases::AdvancedQueryWindow>();
            window->setWindowModality(Qt::ApplicationModal);
            window->show();
            window->activateWindow();
            if (!wait_until_active(window.get())) fail("the query window did not become active");
            window->组合框_查询日期->setCurrentIndex(5);
            window->编辑框_开始日期->setText(QStringLiteral("2000年1月1日"));
            window->编辑框_结束日期->setText(QStringLiteral("2099年1月1日"));
            focus_untimed(window->按钮_查询, client);
            listing.add_until_told([&] { window->query_cases_by_period(); });
            rows = window->列表框_病例信息->model()->rowCount();
            window.reset();
            if (!wait_until_active(main_window.get())) fail("the main window did not become active again");
        }
        listing.print((label + "advanced query, " + std::to_string(rows) + " rows listed, until the client was told").c_str());
    }

    if (patient_list) {
        AtFigure refresh(client);
        for (int run = 0; run < kRuns; ++run) {
            focus_untimed(main_window->按钮_刷新, client);
            refresh.add_until_told([&] { main_window->refresh_patient_list(); });
        }
        refresh.print((label + "刷新, " + std::to_string(listed_rows(main_window.get())) +
                       " rows listed, until the client was told").c_str());
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // As the main program does; MERVO_BENCH_PLAIN_MALLOC keeps the C library's
    // defaults (for figures of a build that did not do so).
    if (qEnvironmentVariableIsEmpty("MERVO_BENCH_PLAIN_MALLOC")) common::keep_freed_memory_for_reuse();
    const bool in_at_session = !bench::at_client().isEmpty();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ui::install_font_substitutions();
    QStringList names = QCoreApplication::arguments().mid(1);
    const bool plain_column = !names.removeAll(QStringLiteral("--at-only")) && !in_at_session;
    const bool at_column = !names.removeAll(QStringLiteral("--no-at")) && !in_at_session;
    const auto wanted = [&names](const char* figure) {
        return names.isEmpty() || names.contains(QString::fromUtf8(figure));
    };

    if (plain_column || in_at_session) {
        QTemporaryDir root(base + QStringLiteral("/mervo-bench-views-XXXXXX"));
        QElapsedTimer fill;
        fill.start();
        const std::string folder = make_program_folder(root.path(), kPatients, kCases);
        std::printf("bench_large_views: %d patients and %d case records written in %.1f s\n", kPatients, kCases,
                    fill.elapsed() / 1000.0);
        open_program_folder(folder);
        if (in_at_session) {
            measure_with_at_client(wanted("case_view"), wanted("query"), wanted("patient_list"));
        } else {
            if (wanted("case_view")) measure_case_view("1,000 visits among 300,000 case records");
            if (wanted("query")) measure_advanced_query();
            if (wanted("patient_list")) measure_patient_list();
        }
        engine::databases().close_all();
    }
    if (plain_column && wanted("case_view")) {
        QTemporaryDir root(base + QStringLiteral("/mervo-bench-views-XXXXXX"));
        const std::string folder = make_program_folder(root.path(), 1000, kVisits);
        open_program_folder(folder);
        measure_case_view("1,000 visits, no other case record");
        engine::databases().close_all();
    }
    std::fflush(stdout);
    if (at_column) {
        const QString why = bench::run_in_at_session(MERVO_SOURCE_DIR "/bench/at_session.sh", names);
        if (!why.isEmpty()) std::printf("bench_large_views: with an AT client: not measured: %s\n", qPrintable(why));
    }
    return 0;
}
