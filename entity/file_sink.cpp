#include "entity/file_sink.h"

#include <cerrno>

namespace pellux {

namespace {

// Small pieces (object texts, directory entries) are gathered and go out together; blocks
// of scan data at least this large go straight to the file without another copy.
constexpr std::size_t kBufferSize = 64 * 1024;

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
        if (m_buffer.size() + size > kBufferSize) {
            flushBuffer();
        }
        if (size >= kBufferSize) {
            if (std::fwrite(data, 1, size, m_file) != size) {
                fail();
            }
        } else {
            const auto* bytes = static_cast<const uint8_t*>(data);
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

void FileSink::flushBuffer() {
    if (!m_buffer.empty() && !m_failed &&
        std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size()) {
        fail();
    }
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
