#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellux {

// Result of opening a document writer's output; the numbers are what the scan job tests.
enum class OpenResult : int32_t {
    kFailed = 0,
    kOpened = 1,
    kAlreadyOpen = 2,
};

// Local wall-clock time for the date fields the writers stamp; tests pass a fixed one.
using LocalTimeSource = std::function<std::tm()>;
std::tm currentLocalTime();

// An output file written front to back. The first write error sticks, so the writer can tell
// at the end whether the file is whole.
class FileSink {
public:
    FileSink() = default;
    ~FileSink();
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // Creates (or truncates) the file.
    bool open(const std::string& path);
    bool isOpen() const { return m_file != nullptr; }

    void write(const void* data, std::size_t size);
    void write(std::span<const std::uint8_t> bytes) { write(bytes.data(), bytes.size()); }
    void write(std::string_view text) { write(text.data(), text.size()); }
    void writeLe16(std::uint16_t value);
    void writeLe32(std::uint32_t value);

    // Bytes written so far, which is also the position of the next write.
    std::uint64_t size() const { return m_size; }
    bool failed() const { return m_failed; }
    // The system's reason for the first failed step (errno), or 0.
    int error() const { return m_error; }
    // Marks the output as not whole for a reason the sink cannot see (a field overflowed).
    void markFailed() { m_failed = true; }

    // Flushes and closes. False when any write since open failed.
    bool close();

private:
    void flushBuffer();
    // Writes what was gathered and then `data`, in one system call where it can.
    void writeWithBuffer(const std::uint8_t* data, std::size_t size);
    // Records the first failure with the errno of the step that failed.
    void fail();

    std::FILE* m_file = nullptr;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_size = 0;
    bool m_failed = false;
    int m_error = 0;
};

}  // namespace pellux
