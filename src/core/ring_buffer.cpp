// A lock-guarded byte ring for one producer thread and one consumer thread.
#include "core/ring_buffer.h"

#include <algorithm>
#include <cstring>

#include "core/memory_manager.h"

// Moves bytes between two threads through a circular block, with every position read or changed
// under one mutex. Equal positions mean empty, so a write stops one byte short of catching the
// read position. Read and Write move what they can and return that count, possibly 0, without
// waiting.
RingBuffer::RingBuffer(uint64_t size) : size_(std::min<uint64_t>(size, UINT32_MAX))
{
    if (size_ > 0) data_ = static_cast<uint8_t*>(MemoryManager_Alloc(size_, "Platform\\RingBuffer", 10, true));
}

RingBuffer::~RingBuffer() { MemoryManager_Free(data_); }

size_t RingBuffer::ReadableLocked() const
{
    if (size_ == 0) return 0;
    // Adding size_ first keeps the unsigned difference from going below zero once the writer has
    // wrapped: size 8, read 6, write 2 gives 12 - 6 = 4... modulo 8, so 4 bytes.
    return static_cast<size_t>((size_ + writePos_ - readPos_) % size_);
}

size_t RingBuffer::WritableLocked() const
{
    if (size_ == 0) return 0;
    return static_cast<size_t>((size_ + readPos_ - writePos_ - 1) % size_);
}

size_t RingBuffer::Available() const
{
    MutexLock lock(mutex_);
    return ReadableLocked();
}

size_t RingBuffer::Writable() const
{
    MutexLock lock(mutex_);
    return WritableLocked();
}

// Counting and copying happen under one hold of the lock; each call copies in at most two blocks.
size_t RingBuffer::Read(void* buffer, size_t length)
{
    MutexLock lock(mutex_);
    const size_t n = std::min(ReadableLocked(), length);
    if (n == 0) return 0;
    // The first block ends at the end of the storage and the rest continues from its start;
    // without a wrap the second copy has length 0.
    const size_t first = std::min<size_t>(n, size_ - readPos_);
    std::memcpy(buffer, data_ + readPos_, first);
    std::memcpy(static_cast<uint8_t*>(buffer) + first, data_, n - first);
    readPos_ = static_cast<uint32_t>((readPos_ + n) % size_);
    return n;
}

size_t RingBuffer::Write(const void* buffer, size_t length)
{
    MutexLock lock(mutex_);
    const size_t n = std::min(WritableLocked(), length);
    if (n == 0) return 0;
    const size_t first = std::min<size_t>(n, size_ - writePos_);
    std::memcpy(data_ + writePos_, buffer, first);
    std::memcpy(data_, static_cast<const uint8_t*>(buffer) + first, n - first);
    writePos_ = static_cast<uint32_t>((writePos_ + n) % size_);
    return n;
}
