#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>

namespace pellux {

// A FIFO of fixed-size records. A push copies the record in; a pop copies the oldest out.
template <class T>
class RecordQueue {
public:
    void push(const T& record) { m_records.push_back(std::make_unique<T>(record)); }
    void push(const void* bytes) {
        // Every byte is copied over, so the record is not zeroed first (scan data is 80 KB).
        auto record = std::make_unique_for_overwrite<T>();
        std::memcpy(record.get(), bytes, sizeof(T));
        m_records.push_back(std::move(record));
    }

    // The pop convention of the read requests: the oldest record goes into `out` and the number
    // still queued is returned; -1 when nothing was queued (and nothing copied).
    int32_t pop(void* out) {
        if (m_records.empty())
            return -1;
        std::memcpy(out, m_records.front().get(), sizeof(T));
        m_records.pop_front();
        return int32_t(m_records.size());
    }

    size_t size() const { return m_records.size(); }
    bool empty() const { return m_records.empty(); }
    void clear() { m_records.clear(); }

private:
    std::deque<std::unique_ptr<T>> m_records;
};

}  // namespace pellux
