#include "entity/file_sink.h"

#include <climits>
#include <filesystem>
#include <system_error>

namespace pellux {

namespace {

// Large enough that 80000-byte scan blocks and whole pages go out in few system calls.
constexpr std::size_t kBufferSize = 256 * 1024;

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
    m_file = std::fopen(path.c_str(), "w+b");
    if (m_file == nullptr) {
        return false;
    }
    std::setvbuf(m_file, nullptr, _IOFBF, kBufferSize);
    m_path = path;
    m_size = 0;
    m_highWater = 0;
    m_failed = false;
    return true;
}

void FileSink::write(const void* data, std::size_t size) {
    if (m_file == nullptr || size == 0) {
        return;
    }
    if (!m_failed && std::fwrite(data, 1, size, m_file) != size) {
        m_failed = true;
    }
    // The position counts what was meant to be written, as the offsets in the file do.
    m_size += size;
    if (m_size > m_highWater) {
        m_highWater = m_size;
    }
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

bool FileSink::seekTo(std::uint64_t position) {
    if (position > std::uint64_t(LONG_MAX) ||
        std::fseek(m_file, static_cast<long>(position), SEEK_SET) != 0) {
        m_failed = true;
        return false;
    }
    return true;
}

void FileSink::patch(std::uint64_t position, const void* data, std::size_t size) {
    if (m_file == nullptr || m_failed || size == 0) {
        return;
    }
    if (position + size > m_size) {
        m_failed = true;
        return;
    }
    if (!seekTo(position)) {
        return;
    }
    if (std::fwrite(data, 1, size, m_file) != size) {
        m_failed = true;
    }
    seekTo(m_size);
}

void FileSink::patchLe32(std::uint64_t position, std::uint32_t value) {
    const std::uint8_t bytes[4] = {std::uint8_t(value), std::uint8_t(value >> 8),
                                   std::uint8_t(value >> 16), std::uint8_t(value >> 24)};
    patch(position, bytes, sizeof bytes);
}

void FileSink::cutBack(std::uint64_t position) {
    if (m_file == nullptr || position >= m_size) {
        return;
    }
    m_size = position;
    if (!m_failed) {
        seekTo(m_size);
    }
}

bool FileSink::close() {
    if (m_file == nullptr) {
        return false;
    }
    bool ok = !m_failed;
    if (std::fclose(m_file) != 0) {
        ok = false;
    }
    m_file = nullptr;
    if (ok && m_highWater > m_size) {
        std::error_code error;
        std::filesystem::resize_file(m_path, m_size, error);
        ok = !error;
    }
    m_failed = !ok;
    return ok;
}

}  // namespace pellux
