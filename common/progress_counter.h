#pragma once
// How far a long piece of work has come, counted by the thread that does it
// and read by another (the progress window), and the request to stop it,
// made by the other and heeded by the work as soon as it can.
#include <atomic>
#include <cstdint>

namespace common {

struct ProgressCounter {
    std::atomic<uint64_t> done{0};
    std::atomic<uint64_t> total{0};  // 0 while unknown
    std::atomic<bool> cancelled{false};
};

}  // namespace common
