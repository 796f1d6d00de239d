// Backup and restore of a large case folder against zip and unzip on the same
// data. Plain figures, printed; nothing is asserted.
//
//   backup:   the program's backup step (databases read under one read
//             transaction straight into the archive and checked beside it,
//             Deflate level 5 in slices on every processor, the archive
//             flushed to disk and its directory read back) against
//             `zip -r -6 -q` of the case folder
//   restore:  the program's restore (free-space check, extraction with CRC
//             check and flush, every database opened with the password and
//             its layout, the old files to the trash, the new ones moved in)
//             against `unzip -q` of the same archive into an empty folder
//
//   bench_backup [megabytes]    the size of the case data, 280 when not given
//
// A ratio below 1 means the program is faster than the tool. The processor
// time of each is printed too: on a machine whose processors are busy with
// other work the program's slices get less of them.
#include <sched.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "records/records.h"
#include "main/shell/backup_archive.h"
#include "main/shell/restore.h"
#include "main/shell/restore_archive.h"
#include "bench/support.h"
#include "engine/record_db.h"
#include "archive/zip.h"

namespace {

constexpr int kRuns = 3;

const char* const kPhrases[] = {
    "头痛三天", "咳嗽，咳白痰", "发热恶寒", "舌红苔黄腻", "脉弦数", "腰背酸痛，活动受限", "颈部僵硬", "针灸",
    "推拿手法松解", "桂枝汤加减", "每日一剂，水煎服", "患者自述近来加重", "夜间尤甚", "失眠多梦", "饮食尚可",
    "二便调", "既往体健", "否认药物过敏史", "血压130/85mmHg", "右膝关节肿胀", "左肩疼痛，抬举困难",
    "风寒湿痹", "肝郁脾虚", "气血两虚", "活血化瘀，通络止痛", "疏肝理气", "复诊：症状减轻", "嘱避风寒，忌辛辣",
    "腰椎间盘突出", "颈椎病", "慢性胃炎", "乏力，纳差", "口干口苦", "头晕目眩", "当归10g 川芎6g 白芍12g",
    "黄芪30g 党参15g 白术10g", "甘草6g", "柴胡10g 枳壳10g", "拔罐", "艾灸足三里", "理疗二十分钟",
};

std::string case_text(std::mt19937& random, int phrases) {
    std::string text;
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kPhrases) - 1);
    for (int i = 0; i < phrases; ++i) {
        text += kPhrases[pick(random)];
        text += (i % 3 == 2) ? "。" : "，";
    }
    text += std::to_string(random() % 100000);
    return text;
}

bool fill_case_folder(const std::string& case_folder, uint64_t megabytes) {
    records::create_missing_databases(case_folder, case_folder + "../快捷短语/");
    const std::string password = records::database_password();
    std::mt19937 random(20260306);
    {
        auto physicians = bench::open_database(case_folder + "医师信息.edb", password);
        if (!physicians || !physicians->add_record({std::string("李医生"), 0, std::string("13900002222"),
                                                    std::string("工号1"), std::string(), std::string("针灸")}))
            return false;
    }
    auto patients = bench::open_database(case_folder + "个人信息.edb", password);
    auto cases = bench::open_database(case_folder + "病例信息.edb", password);
    if (!patients || !cases) return false;
    const uint64_t target = megabytes * 1024 * 1024;
    for (int batch = 0;; ++batch) {
        std::vector<std::vector<engine::Value>> patient_rows, case_rows;
        for (int i = 0; i < 2000; ++i) {
            const std::string key = "2026-" + std::to_string(batch) + "-" + std::to_string(i);
            if (i % 4 == 0)
                patient_rows.push_back({"患者" + std::to_string(batch * 2000 + i), i % 2, 20 + i % 60,
                                        std::string("汉族"), i % 5, "138" + std::to_string(10000000 + random() % 89999999),
                                        std::string("110101199001011234"), case_text(random, 2), std::string("职员"),
                                        key, case_text(random, 6)});
            std::vector<engine::Value> record = {"Z" + key};
            for (int field = 2; field <= 10; ++field) record.emplace_back(case_text(random, 3 + field % 5));
            record.emplace_back(std::string("李医生"));
            record.emplace_back(common::DateTime::from_parts(2020 + batch % 6, 1 + i % 12, 1 + i % 28, 9, 30, 0));
            record.emplace_back(key);
            record.emplace_back(int32_t{20 + i % 60});
            case_rows.push_back(std::move(record));
        }
        if (!patients->add_records(patient_rows) || !cases->add_records(case_rows)) return false;
        const uint64_t size = QFileInfo(QString::fromStdString(case_folder + "病例信息.edb")).size() +
                              QFileInfo(QString::fromStdString(case_folder + "个人信息.edb")).size();
        if (size >= target) return true;
    }
}

uint64_t folder_bytes(const QString& folder) {
    uint64_t total = 0;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) total += static_cast<uint64_t>(info.size());
    return total;
}

// Runs a tool; its time in seconds, or a negative value when it fails.
double run_tool(const QString& program, const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

double best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Processor time (user and system) of this process, or of its ended children.
double cpu_seconds(int who) {
    struct rusage usage {};
    ::getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int processors() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    // The size, when the first argument is a number (bench.sh may pass other
    // benchmarks' options).
    uint64_t megabytes = 280;
    if (argc > 1 && argv[1][0] >= '1' && argv[1][0] <= '9') megabytes = std::strtoull(argv[1], nullptr, 10);
    const QString zip_tool = QStandardPaths::findExecutable(QStringLiteral("zip"));
    const QString unzip_tool = QStandardPaths::findExecutable(QStringLiteral("unzip"));

    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/mervo-bench-backup-XXXXXX"));
    // The trash of the restores lies in the bench's own folder.
    qputenv("XDG_DATA_HOME", (root.path() + QStringLiteral("/share")).toLocal8Bit());
    const QString program = root.path() + QStringLiteral("/程序");
    const QString case_folder = program + QStringLiteral("/病例数据");
    const QString backups = root.path() + QStringLiteral("/备份");
    for (const QString& folder : {case_folder, program + QStringLiteral("/快捷短语"), backups}) QDir().mkpath(folder);

    QElapsedTimer fill;
    fill.start();
    if (!fill_case_folder(case_folder.toStdString() + "/", megabytes)) {
        std::fprintf(stderr, "bench_backup: cannot fill the case databases\n");
        return 1;
    }
    const double data_mb = folder_bytes(case_folder) / 1048576.0;
    std::printf("bench_backup: %.0f MB of case data written in %.1f s; %d processors\n", data_mb,
                fill.elapsed() / 1000.0, processors());

    // Backups.
    std::vector<double> ours, theirs, ours_cpu, theirs_cpu;
    const std::string archive = (backups + QStringLiteral("/mervo病例管理数据.zip")).toStdString();
    for (int run = 0; run < kRuns; ++run) {
        archive::ZipUnit zip;
        QElapsedTimer timer;
        timer.start();
        const double cpu = cpu_seconds(RUSAGE_SELF);
        if (shell::write_backup_archive(zip, case_folder.toStdString() + "/", archive).kind !=
            shell::BackupFailure::None) {
            std::fprintf(stderr, "bench_backup: the backup failed (see the log)\n");
            return 1;
        }
        ours.push_back(timer.nsecsElapsed() / 1e9);
        ours_cpu.push_back(cpu_seconds(RUSAGE_SELF) - cpu);
        if (!zip_tool.isEmpty()) {
            QFile::remove(backups + QStringLiteral("/zip.zip"));
            const double children = cpu_seconds(RUSAGE_CHILDREN);
            theirs.push_back(run_tool(zip_tool, {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-6"),
                                                 backups + QStringLiteral("/zip.zip"), QStringLiteral("病例数据")},
                                      program));
            theirs_cpu.push_back(cpu_seconds(RUSAGE_CHILDREN) - children);
        }
    }
    const double archive_mb = QFileInfo(QString::fromStdString(archive)).size() / 1048576.0;
    std::printf("bench_backup: backup: %.2f s (%.0f MB/s, %.2f s of processor time), archive %.1f MB\n", best(ours),
                data_mb / best(ours), best(ours_cpu), archive_mb);
    if (zip_tool.isEmpty() || best(theirs) < 0) {
        std::printf("bench_backup: zip not found or failed: no ratio (scripts/bench.sh installs it)\n");
    } else {
        std::printf("bench_backup: zip -r -6: %.2f s (%.2f s of processor time), archive %.1f MB\n", best(theirs),
                    best(theirs_cpu), QFileInfo(backups + QStringLiteral("/zip.zip")).size() / 1048576.0);
        std::printf("bench_backup: backup / zip -r -6 time ratio: %.2f\n", best(ours) / best(theirs));
    }

    // Restores.
    ours.clear();
    theirs.clear();
    ours_cpu.clear();
    theirs_cpu.clear();
    for (int run = 0; run < kRuns; ++run) {
        archive::ZipUnit zip;
        QElapsedTimer timer;
        timer.start();
        const double cpu = cpu_seconds(RUSAGE_SELF);
        const shell::RestoreOutcome outcome = shell::restore_archive(
            archive, case_folder.toStdString() + "/", (program + QStringLiteral("/还原前")).toStdString(), zip);
        if (outcome.failure != shell::RestoreFailure::None) {
            std::fprintf(stderr, "bench_backup: the restore failed (see the log)\n");
            return 1;
        }
        ours.push_back(timer.nsecsElapsed() / 1e9);
        ours_cpu.push_back(cpu_seconds(RUSAGE_SELF) - cpu);
        QDir(root.path() + QStringLiteral("/share")).removeRecursively();  // the trash of this run
        if (!unzip_tool.isEmpty()) {
            const QString target = root.path() + QStringLiteral("/unzip");
            QDir(target).removeRecursively();
            QDir().mkpath(target);
            const double children = cpu_seconds(RUSAGE_CHILDREN);
            theirs.push_back(run_tool(unzip_tool, {QStringLiteral("-q"), QString::fromStdString(archive),
                                                   QStringLiteral("-d"), target},
                                      root.path()));
            theirs_cpu.push_back(cpu_seconds(RUSAGE_CHILDREN) - children);
        }
    }
    std::printf("bench_backup: restore: %.2f s (%.0f MB/s, %.2f s of processor time)\n", best(ours),
                data_mb / best(ours), best(ours_cpu));
    if (unzip_tool.isEmpty() || best(theirs) < 0) {
        std::printf("bench_backup: unzip not found or failed: no ratio (scripts/bench.sh installs it)\n");
    } else {
        std::printf("bench_backup: unzip: %.2f s (%.2f s of processor time)\n", best(theirs), best(theirs_cpu));
        std::printf("bench_backup: restore / unzip time ratio: %.2f\n", best(ours) / best(theirs));
    }
    return 0;
}
