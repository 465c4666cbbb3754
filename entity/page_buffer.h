#pragma once

// The zero-filled buffer a page is collected in. A colour A4 page at 300 dpi asks for tens of
// megabytes while its JPEG data fills a small part of them. Large buffers are mapped straight
// from the system: fresh zero pages that cost nothing until touched. (calloc would do the
// same only until malloc raises its mapping threshold after the first free, and from then on
// writes every byte of the buffer for every page.)

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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
        return true;
    }
    // The next page's buffer of `size` zero bytes. A mapped buffer of the same size (the pages
    // of one job) is kept and only its first `written` bytes, all that the last page can have
    // touched, are zeroed again: cheaper than a fresh mapping, whose every touched page costs
    // a fault and the kernel's own zeroing. Otherwise as allocate().
    bool reuse(size_t size, size_t written) {
        if (!m_mapped || size != m_size)
            return allocate(size);
        std::memset(m_data, 0, std::min(written, m_size));
        return true;
    }
    void release() {
        if (m_mapped)
            ::munmap(m_data, m_size);
        else
            std::free(m_data);
        m_data = nullptr;
        m_size = 0;
        m_mapped = false;
    }
    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    static constexpr size_t kMapFrom = 1 << 20;
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
};

}  // namespace pellux
