#pragma once
// The compression of the zip unit's writing (inside the archive room only):
// a file is cut into slices that threads compress at once, each slice primed
// with the window of data before it, so that the slices in order form one
// ordinary raw Deflate stream; and the inflating check of what was written.
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace archive::slices {

// Level 5: within 2 % of level 6 in size on case data, and a quarter less work.
constexpr int kLevel = 5;
constexpr std::size_t kSlice = 512u << 10;     // bytes of input per slice
constexpr std::size_t kDictionary = 32u << 10; // the Deflate window

// The processors this process may run on.
inline unsigned processors() {
    cpu_set_t set;
    const int n = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(static_cast<unsigned>(n), 1u, 16u);
}

// One slice of a file, compressed on its own: raw Deflate primed with the
// window of data before it, ended by a sync flush (byte-aligned, not the last
// block), so that the slices of a file in order form one Deflate stream; with
// last, the final block (that slice is empty). Slices and their buffers are
// used again and again, so that no memory is taken and given back per slice.
struct Slice {
    std::vector<unsigned char> input;  // the window before the data, then the data
    std::size_t dictionary_size = 0;
    bool last = false;
    std::vector<unsigned char> out;    // its first out_size bytes hold the result
    std::size_t out_size = 0;
    uLong crc = 0;
    bool ok = false;
    bool done = false;  // guarded by the pool's mutex

    std::size_t size() const { return input.size() - dictionary_size; }
};

// A Deflate stream kept for many slices (reset between them).
class Deflater {
public:
    Deflater() { ready_ = deflateInit2(&z_, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Deflater() {
        if (ready_) deflateEnd(&z_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void compress(Slice& slice) {
        slice.ok = false;
        const unsigned char* data = slice.input.data() + slice.dictionary_size;
        const std::size_t size = slice.size();
        slice.crc = crc32(0L, Z_NULL, 0);
        if (size > 0) slice.crc = crc32_z(slice.crc, data, size);
        if (!ready_ || deflateReset(&z_) != Z_OK) return;
        if (slice.dictionary_size > 0 &&
            deflateSetDictionary(&z_, slice.input.data(), static_cast<uInt>(slice.dictionary_size)) != Z_OK)
            return;
        const std::size_t bound = deflateBound(&z_, static_cast<uLong>(size)) + 64;
        if (slice.out.size() < bound) slice.out.resize(bound);
        z_.next_in = const_cast<unsigned char*>(data);
        z_.avail_in = static_cast<uInt>(size);
        std::size_t produced = 0;
        const int flush = slice.last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            z_.next_out = slice.out.data() + produced;
            z_.avail_out = static_cast<uInt>(slice.out.size() - produced);
            const int rc = deflate(&z_, flush);
            produced = slice.out.size() - z_.avail_out;
            if (rc == Z_STREAM_END) break;
            if (rc != Z_OK && rc != Z_BUF_ERROR) return;
            if (!slice.last && z_.avail_in == 0 && z_.avail_out > 0) break;  // flushed
            slice.out.resize(slice.out.size() * 2);
        }
        slice.out_size = produced;
        slice.ok = true;
    }

private:
    z_stream z_{};
    bool ready_ = false;
};

// Threads that compress slices as they come, for one archive, each with its
// own Deflate stream. The caller hands in slices in file order and takes them
// back in the same order.
class SlicePool {
public:
    explicit SlicePool(unsigned threads) {
        for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    }
    ~SlicePool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_workers_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    SlicePool(const SlicePool&) = delete;
    SlicePool& operator=(const SlicePool&) = delete;

    std::size_t threads() const { return threads_.size(); }

    void submit(Slice* slice) {
        {
            std::lock_guard lock(mutex_);
            slice->done = false;
            waiting_.push_back(slice);
        }
        wake_workers_.notify_one();
    }
    void wait_for(Slice* slice) {
        std::unique_lock lock(mutex_);
        slice_done_.wait(lock, [slice] { return slice->done; });
    }

private:
    void work() {
        Deflater deflater;
        for (;;) {
            Slice* slice = nullptr;
            {
                std::unique_lock lock(mutex_);
                wake_workers_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
                if (waiting_.empty()) return;  // stopping
                slice = waiting_.front();
                waiting_.pop_front();
            }
            deflater.compress(*slice);
            {
                std::lock_guard lock(mutex_);
                slice->done = true;
            }
            slice_done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_workers_, slice_done_;
    std::deque<Slice*> waiting_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Inflates an entry's compressed data again as it is written, so that what
// the archive holds is checked against the data read (length and CRC).
class InflateCheck {
public:
    InflateCheck() { ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
    ~InflateCheck() { inflateEnd(&z_); }
    InflateCheck(const InflateCheck&) = delete;
    InflateCheck& operator=(const InflateCheck&) = delete;

    void feed(const unsigned char* data, std::size_t size) {
        z_.next_in = const_cast<unsigned char*>(data);
        z_.avail_in = static_cast<uInt>(size);
        while (ok_ && z_.avail_in > 0 && !ended_) {
            z_.next_out = buffer_.data();
            z_.avail_out = static_cast<uInt>(buffer_.size());
            const int rc = inflate(&z_, Z_NO_FLUSH);
            const std::size_t n = buffer_.size() - z_.avail_out;
            crc_ = crc32_z(crc_, buffer_.data(), n);
            total_ += n;
            if (rc == Z_STREAM_END) ended_ = true;
            else if (rc != Z_OK && !(rc == Z_BUF_ERROR && n > 0)) ok_ = false;
        }
        if (ended_ && z_.avail_in > 0) ok_ = false;  // data after the end
    }
    bool matches(uLong crc, uint64_t total) const { return ok_ && ended_ && crc == crc_ && total == total_; }

private:
    z_stream z_{};
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(256u << 10);
    uLong crc_ = crc32(0L, Z_NULL, 0);
    uint64_t total_ = 0;
    bool ok_ = false;
    bool ended_ = false;
};


}  // namespace archive::slices
