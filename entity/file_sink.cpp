#include "entity/file_sink.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace pellux {

namespace {

// Small pieces (object texts, directory entries) are gathered and go out together; page data
// at least kDirectSize long goes to the file straight from where it lies, together with what
// was gathered before it, in one write.
constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::size_t kDirectSize = 4 * 1024;

}  // namespace

std::tm currentLocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

FileSink::~FileSink() {
    close();
}

bool FileSink::open(const std::string& path) {
    close();
    m_error = 0;
    m_file = std::fopen(path.c_str(), "wb");
    if (m_file == nullptr) {
        m_error = errno != 0 ? errno : EIO;
        return false;
    }
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    m_buffer.clear();
    m_buffer.reserve(kBufferSize);
    m_size = 0;
    m_failed = false;
    return true;
}

void FileSink::fail() {
    if (!m_failed && m_error == 0) {
        m_error = errno != 0 ? errno : EIO;
    }
    m_failed = true;
}

void FileSink::write(const void* data, std::size_t size) {
    if (m_file == nullptr || size == 0) {
        return;
    }
    if (!m_failed) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (size >= kDirectSize) {
            writeWithBuffer(bytes, size);
        } else {
            if (m_buffer.size() + size > kBufferSize)
                flushBuffer();
            m_buffer.insert(m_buffer.end(), bytes, bytes + size);
        }
    }
    // The position counts what was meant to be written, as the offsets in the file do.
    m_size += size;
}

void FileSink::writeLe16(std::uint16_t value) {
    const std::uint8_t bytes[2] = {std::uint8_t(value), std::uint8_t(value >> 8)};
    write(bytes, sizeof bytes);
}

void FileSink::writeLe32(std::uint32_t value) {
    const std::uint8_t bytes[4] = {std::uint8_t(value), std::uint8_t(value >> 8),
                                   std::uint8_t(value >> 16), std::uint8_t(value >> 24)};
    write(bytes, sizeof bytes);
}

void FileSink::writeWithBuffer(const std::uint8_t* data, std::size_t size) {
    // The stream is unbuffered (open), so its descriptor can be written directly.
    const int fd = fileno(m_file);
    iovec parts[2] = {{m_buffer.data(), m_buffer.size()}, {const_cast<std::uint8_t*>(data), size}};
    // Nothing gathered, or nothing to add to it: only what there is (an empty part alone would
    // read as a failed write).
    int first = m_buffer.empty() ? 1 : 0;
    const int end = size == 0 ? 1 : 2;
    while (first < end) {
        const ssize_t n = ::writev(fd, parts + first, end - first);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            fail();
            break;
        }
        // A short write: go on from where it stopped.
        std::size_t done = std::size_t(n);
        while (first < end && done >= parts[first].iov_len) {
            done -= parts[first].iov_len;
            ++first;
        }
        if (first < end) {
            parts[first].iov_base = static_cast<std::uint8_t*>(parts[first].iov_base) + done;
            parts[first].iov_len -= done;
        }
    }
    m_buffer.clear();
}

void FileSink::flushBuffer() {
    if (!m_buffer.empty() && !m_failed)
        writeWithBuffer(nullptr, 0);
    m_buffer.clear();
}

bool FileSink::close() {
    if (m_file == nullptr) {
        return false;
    }
    flushBuffer();
    bool ok = !m_failed;
    errno = 0;
    if (std::fclose(m_file) != 0) {
        ok = false;
        if (m_error == 0) {
            m_error = errno != 0 ? errno : EIO;
        }
    }
    m_file = nullptr;
    m_failed = !ok;
    return ok;
}

}  // namespace pellux
