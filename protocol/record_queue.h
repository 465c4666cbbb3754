#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <span>

#include "common/records.h"

namespace pellux {

// The bytes of a record that carry anything: the whole record, except scan data, whose block
// fills only `length` bytes of its 80 KB data field (readers never look past them), so only
// those are copied in and out. A length beyond the field counts as the whole field.
template <class T>
size_t usedBytes(const void* /*record*/) {
    return sizeof(T);
}

template <>
inline size_t usedBytes<ScanDataRecord>(const void* record) {
    uint32_t length = 0;
    std::memcpy(&length, static_cast<const uint8_t*>(record) + offsetof(ScanDataRecord, length),
                sizeof length);
    return offsetof(ScanDataRecord, data) + std::min<size_t>(length, kScanDataMax);
}

// A FIFO of fixed-size records. A push copies the record in; a pop copies the oldest out.
template <class T>
class RecordQueue {
public:
    void push(const T& record) { push(static_cast<const void*>(&record)); }
    void push(const void* bytes) {
        // Not zeroed first: the bytes past the used ones are never read (scan data is 80 KB).
        auto record = take();
        std::memcpy(record.get(), bytes, usedBytes<T>(bytes));
        m_records.push_back(std::move(record));
    }

    // A record received in two parts, its fields and the data behind them (where they lie in
    // the receive buffer): copied in as push copies a whole record. The head holds the fields
    // usedBytes reads.
    void push(std::span<const uint8_t> head, std::span<const uint8_t> tail) {
        auto record = take();
        auto* bytes = reinterpret_cast<uint8_t*>(record.get());
        const size_t headSize = std::min(head.size(), sizeof(T));
        std::memcpy(bytes, head.data(), headSize);
        const size_t used = usedBytes<T>(bytes);
        if (used > headSize)
            std::memcpy(bytes + headSize, tail.data(), std::min(tail.size(), used - headSize));
        m_records.push_back(std::move(record));
    }

    // The pop convention of the read requests: the oldest record goes into `out` and the number
    // still queued is returned; -1 when nothing was queued (and nothing copied). Of scan data
    // only the used bytes are written; the rest of `out` keeps what it held.
    int32_t pop(void* out) {
        if (m_records.empty())
            return -1;
        const T* record = m_records.front().get();
        std::memcpy(out, record, usedBytes<T>(record));
        m_spare = std::move(m_records.front());
        m_records.pop_front();
        return int32_t(m_records.size());
    }

    size_t size() const { return m_records.size(); }
    bool empty() const { return m_records.empty(); }
    void clear() {
        m_records.clear();
        m_spare.reset();
    }

private:
    // The storage of the last record popped, for the next push: scan data passes through the
    // queue one 80 KB record per block, which would otherwise be allocated and freed each time.
    std::unique_ptr<T> take() {
        if (m_spare)
            return std::move(m_spare);
        return std::make_unique_for_overwrite<T>();
    }

    std::deque<std::unique_ptr<T>> m_records;
    std::unique_ptr<T> m_spare;
};

}  // namespace pellux
