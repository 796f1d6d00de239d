#pragma once
// How far a long piece of work has come, counted by the thread that does it
// and read by another (the progress window).
#include <atomic>
#include <cstdint>

namespace common {

struct ProgressCounter {
    std::atomic<uint64_t> done{0};
    std::atomic<uint64_t> total{0};  // 0 while unknown
};

}  // namespace common
