#pragma once
// Bytes that one thread writes in order into a buffer that never moves while another thread reads what has
// arrived so far: the text of a zip entry parsed while it is still being inflated.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace qz {

class ArrivingBytes {
public:
    // The writer: the first `count` bytes of `data` are in place (`data` stays the same from the first call on).
    void publish(const unsigned char* data, std::size_t count) {
        {
            std::lock_guard lock(mutex_);
            data_ = data;
            count_ = count;
        }
        changed_.notify_all();
    }
    // The writer: no more bytes come, whether the bytes are all there or the writing failed.
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
    }
    // The reader: waits until at least `want` bytes have arrived or no more come. Returns the bytes there are.
    std::size_t wait_for(std::size_t want, const unsigned char*& data) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return count_ >= want || closed_; });
        data = data_;
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const unsigned char* data_ = nullptr;
    std::size_t count_ = 0;
    bool closed_ = false;
};

}  // namespace qz
