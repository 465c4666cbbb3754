#pragma once

// The buffer a page is collected in, reading as zero where the page wrote nothing. A colour A4 page
// at 300 dpi asks for tens of megabytes while its JPEG data fills a small part of them. Large
// buffers are mapped straight from the system: fresh zero pages that cost nothing until touched.
// (calloc would do the same only until malloc raises its mapping threshold after the first free,
// and from then on writes every byte of the buffer for every page.)

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

namespace pellux {

class PageBuffer {
public:
    PageBuffer() = default;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;
    ~PageBuffer() { release(); }

    // Replaces the buffer with `size` zero bytes; false (and empty) when that fails.
    bool allocate(size_t size) {
        release();
        if (size == 0)
            return true;
        void* p = nullptr;
        if (size >= kMapFrom) {
            p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                return false;
            m_mapped = true;
        } else {
            p = std::calloc(size, 1);
            if (p == nullptr)
                return false;
        }
        m_data = static_cast<uint8_t*>(p);
        m_size = size;
        m_stale = 0;
        return true;
    }
    // The next page's buffer of `size` bytes that read as zero. A mapped buffer of the same
    // size (the pages of one job) is kept as it is: what the last page wrote, its first
    // `written` bytes at most, stays there until read() is asked for bytes the new page has
    // not written. Zeroing it here would cost a pass over every page's data (tens of megabytes
    // per colour document) that the writers, which read what the page received, never need.
    // Otherwise as allocate().
    bool reuse(size_t size, size_t written) {
        if (!m_mapped || size != m_size)
            return allocate(size);
        m_stale = std::max(m_stale, std::min(written, m_size));
        return true;
    }
    // The first `n` bytes of the page (at most the buffer), of which the page wrote the first
    // `received`: any of the others still holding an earlier page's bytes are zeroed first, so
    // no page ever shows another's data.
    std::span<const uint8_t> read(size_t n, size_t received) {
        n = std::min(n, m_size);
        const size_t from = std::min(received, n);
        if (from < m_stale) {
            const size_t to = std::min(n, m_stale);
            std::memset(m_data + from, 0, to - from);
            if (to == m_stale)
                m_stale = from;
        }
        return {m_data, n};
    }
    void release() {
        if (m_mapped)
            ::munmap(m_data, m_size);
        else
            std::free(m_data);
        m_data = nullptr;
        m_size = 0;
        m_stale = 0;
        m_mapped = false;
    }
    // Where the page's data is written; bytes it has not written may hold an earlier page's.
    uint8_t* data() { return m_data; }
    size_t size() const { return m_size; }

private:
    static constexpr size_t kMapFrom = 1 << 20;
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
    size_t m_stale = 0;  // below it, bytes an earlier page may have written
};

}  // namespace pellux
