#pragma once
// A lock-guarded byte ring for one producer thread and one consumer thread. One byte always stays
// free, so a ring of `size` bytes buffers at most size - 1.
#include <cstddef>
#include <cstdint>

#include "core/mutex.h"

class RingBuffer {
public:
    // Sizes above 4 GiB - 1 are cut to that (the positions are 32-bit). A ring of size 0 or 1
    // holds nothing.
    explicit RingBuffer(uint64_t size);
    ~RingBuffer();
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    size_t Available() const;                         // bytes readable
    size_t Writable() const;                          // bytes that fit now
    size_t Read(void* buffer, size_t length);         // bytes moved out
    size_t Write(const void* buffer, size_t length);  // bytes moved in
    uint64_t Size() const { return size_; }

private:
    size_t ReadableLocked() const;
    size_t WritableLocked() const;

    mutable Mutex mutex_{"QZRingBufferMutex"};
    uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    uint32_t readPos_ = 0;
    uint32_t writePos_ = 0;
};
