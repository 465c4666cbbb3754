#pragma once

// The zero-filled buffer a page is collected in. A colour A4 page at 300 dpi asks for tens of
// megabytes while its JPEG data fills a small part of them, so the memory comes from calloc:
// large blocks are fresh zero pages from the system that cost nothing until they are touched,
// where a vector would write every byte of the buffer for every page.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace pellux {

class PageBuffer {
public:
    // Replaces the buffer with `size` zero bytes; false (and empty) when that fails.
    bool allocate(size_t size) {
        m_data.reset();
        m_size = 0;
        if (size == 0)
            return true;
        m_data.reset(static_cast<uint8_t*>(std::calloc(size, 1)));
        if (!m_data)
            return false;
        m_size = size;
        return true;
    }
    void release() {
        m_data.reset();
        m_size = 0;
    }
    uint8_t* data() { return m_data.get(); }
    const uint8_t* data() const { return m_data.get(); }
    size_t size() const { return m_size; }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> m_data;
    size_t m_size = 0;
};

}  // namespace pellux
