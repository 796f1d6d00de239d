#pragma once
// What the benchmark programs share: timing, texts of clinical length, and
// the rows of the main window's patient list.
#include <time.h>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/record_db.h"

namespace bench {

// A database file opened for a benchmark: null when it does not open (the
// engine has logged why).
inline std::unique_ptr<engine::Database> open_database(const std::string& path, const std::string& password) {
    common::Result<std::unique_ptr<engine::Database>> opened = engine::Database::open(path, password);
    return opened ? std::move(*opened) : nullptr;
}

// CPU time of the calling thread, in milliseconds.
inline double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The median of the figures; 0 for none.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Deterministic texts of clinical length.
inline std::string phrase_text(int seed, int repeat) {
    static const char* const words[] = {"头痛", "三天", "伴恶心", "颈肩部酸痛", "活动受限", "舌淡苔白",
                                        "脉弦", "腰骶部压痛", "针灸", "推拿", "每日一次", "复诊"};
    std::string s;
    for (int i = 0; i < repeat; ++i) s += words[(seed + i * 7) % 12];
    return s;
}

// The rows of the main window's patient list, whatever view shows them.
template <typename MainWindow>
int listed_rows(MainWindow* window) {
    return qobject_cast<QAbstractItemView*>(window->patient_list_control())->model()->rowCount();
}

}  // namespace bench
