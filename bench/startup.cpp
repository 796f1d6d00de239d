// Start-up of the main window with 100,000 patients on file, and the fuzzy
// search over them. Plain figures, printed; nothing is asserted.
//
//   startup:  from the creation of the main window to the window shown
//             (databases opened, first fill of 50 rows, guard, sound)
//   search:   one name-or-phone fuzzy search, selective and broad
// Each figure is given as wall time and as the CPU time of the thread: on a
// busy machine the second shows the work itself.
#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QAbstractItemView>
#include <QAbstractItemModel>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "records/records.h"
#include "main/frame/app_context.h"
#include "main/shell/main_window.h"
#include "main/shell/startup.h"
#include "common/process_memory.h"
#include "engine/record_db.h"
#include "ui/window_base.h"
#include "bench/support.h"

namespace {

using bench::listed_rows;
using bench::median;
using bench::thread_cpu_ms;

// Also named by the final report line of the broad search.
constexpr int kPatients = 100000;
constexpr int kRuns = 5;

// Lays out a program folder under root with the data folders, an empty library file and the
// start-up sound; it then creates the databases and fills the patient file with kPatients rows in
// one add_records call.
std::string make_program_folder(const QString& root) {
    QDir dir(root);
    dir.mkpath(QStringLiteral("病例数据"));
    dir.mkpath(QStringLiteral("资源数据/音效"));
    dir.mkpath(QStringLiteral("快捷短语"));
    QFile library(dir.filePath(QStringLiteral("libPalvex.so")));
    // Opening the file for writing creates it empty.
    library.open(QIODevice::WriteOnly);
    QFile::copy(QStringLiteral(MERVO_SOURCE_DIR "/resources/资源数据/音效/启动.WAV"),
                dir.filePath(QStringLiteral("资源数据/音效/启动.WAV")));
    const std::string folder = root.toStdString();
    records::create_missing_databases(folder + "/病例数据/", folder + "/快捷短语/");
    auto db = bench::open_database(folder + "/病例数据/个人信息.edb", records::database_password());
    if (!db) {
        std::fprintf(stderr, "cannot open the patient database\n");
        std::exit(1);
    }
    std::vector<std::vector<engine::Value>> rows;
    rows.reserve(kPatients);
    for (int i = 0; i < kPatients; ++i) {
        char phone[16], key[40];
        // 7919 times i, modulo 100,000,000 and zero-padded to 8 digits, gives each row "138" plus
        // 8 digits; for example, i = 1 gives 13800007919. Every phone therefore starts with "138",
        // which the broad search relies on.
        std::snprintf(phone, sizeof phone, "138%08d", (i * 7919) % 100000000);
        std::snprintf(key, sizeof key, "2025-%d-%d-%d-%d-%d%d", 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60,
                      1000 + i % 98000);
        rows.push_back({"患者" + std::to_string(i), i % 2, 20 + i % 60, std::string("汉族"), i % 5, std::string(phone),
                        std::string("110101199001011234"), std::string("北京市东城区某街道某号"), std::string("职员"),
                        std::string(key), std::string("感冒，咳嗽三天。")});
    }
    if (!db->add_records(rows)) {
        std::fprintf(stderr, "cannot fill the patient database\n");
        std::exit(1);
    }
    return folder;
}

}  // namespace

int main(int argc, char* argv[]) {
    // As the main program does; MERVO_BENCH_PLAIN_MALLOC keeps the C library's
    // defaults (for figures of a build that did not do so).
    if (qEnvironmentVariableIsEmpty("MERVO_BENCH_PLAIN_MALLOC")) common::keep_freed_memory_for_reuse();
    // The offscreen platform lets the window be created and shown without a display, unless a
    // platform is already chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // /dev/shm, when present, keeps the 100,000-row file in memory-backed storage, so disk speed
    // stays out of the figures.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir root(base + QStringLiteral("/mervo-bench-XXXXXX"));
    QTemporaryDir runtime(base + QStringLiteral("/mervo-bench-rt-XXXXXX"));
    // Owner-only permissions are the ones expected of an XDG runtime directory.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());  // a guard of its own
    QApplication application(argc, argv);
    // Keeps the application alive while a main window is created and deleted in each run.
    QApplication::setQuitOnLastWindowClosed(false);
    ui::install_font_substitutions();

    QElapsedTimer fill;
    fill.start();
    const std::string folder = make_program_folder(root.path());
    std::printf("bench_startup: %d patients written in %.2f s\n", kPatients, fill.elapsed() / 1000.0);

    std::vector<double> startup, selective, broad, startup_cpu, selective_cpu, broad_cpu;
    for (int run = 0; run < kRuns; ++run) {
        // Each run starts from closed databases and reset globals, so every run repeats the full
        // start-up rather than reusing the last one.
        engine::databases().close_all();
        ui::ProgramWindows::instance().reset();
        shell::init_program_globals();
        frame::app().program_folder = folder;

        QElapsedTimer timer;
        double cpu = thread_cpu_ms();
        timer.start();
        auto* window = new shell::MainWindow;
        // Only the first run executes the real guard, so the first-run figure is printed apart
        // from the median.
        if (run > 0) window->run_single_instance_guard = [] {};  // held since the first run
        window->start_up_main_window();
        window->show();
        // Processing events counts the work that show() leaves queued as part of start-up.
        QCoreApplication::processEvents();
        startup.push_back(timer.nsecsElapsed() / 1e6);
        startup_cpu.push_back(thread_cpu_ms() - cpu);
        if (listed_rows(window) != 50) std::fprintf(stderr, "first fill is not 50 rows\n");

        window->菜单_姓名或手机号模糊搜索->setChecked(true);
        window->编辑框_搜索->setText(QStringLiteral("患者9999"));  // 11 matches
        cpu = thread_cpu_ms();
        timer.restart();
        window->patient_search();
        QCoreApplication::processEvents();
        selective.push_back(timer.nsecsElapsed() / 1e6);
        selective_cpu.push_back(thread_cpu_ms() - cpu);
        const int selective_rows = listed_rows(window);

        window->编辑框_搜索->setText(QStringLiteral("138"));  // every patient
        cpu = thread_cpu_ms();
        timer.restart();
        window->patient_search();
        QCoreApplication::processEvents();
        broad.push_back(timer.nsecsElapsed() / 1e6);
        broad_cpu.push_back(thread_cpu_ms() - cpu);
        const int broad_rows = listed_rows(window);
        // The row counts are printed once, from the first run, as a check on the search texts.
        if (run == 0)
            std::printf("bench_startup: selective search lists %d rows, broad search %d rows\n", selective_rows,
                        broad_rows);
        // Deleting the window before the next run closes its work before the databases are closed
        // at the top of the loop.
        delete window;
    }
    engine::databases().close_all();
    std::printf("bench_startup: start-up to window shown, %d patients: median %.1f ms (CPU %.1f ms; first run %.1f ms)\n",
                kPatients, median(startup), median(startup_cpu), startup.front());
    std::printf("bench_startup: fuzzy search, 11 matches: median %.1f ms (CPU %.1f ms)\n", median(selective),
                median(selective_cpu));
    std::printf("bench_startup: fuzzy search, all %d match: median %.1f ms (CPU %.1f ms)\n", kPatients, median(broad),
                median(broad_cpu));
    return 0;
}
