#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "page_data.h"
#include "wire.h"

namespace sim {

// How one simulated push scan goes; set by the words of a "scan" command.
struct ScanOptions {
    int pages = 1;
    std::string encoding = "jpeg-color";
    std::vector<std::string> images;  // files for pages 1, 2, ...; generated when absent
    uint32_t width = 200;
    uint32_t height = 280;
    uint16_t dpi = 100;
    std::string application;         // named in the getclientpref request
    size_t block = 30000;            // data bytes per scan data message
    bool noResponse = false;         // block flag 0x80 on every block
    size_t window = 1;               // blocks sent before the oldest one's response is awaited
    int cancelPage = 0;              // job cancel during this page (1-based; 0 = never)
    int dropPage = 0;                // connection dropped during this page
    std::string dropMode = "close";  // close (half a message, then close) or reset
    std::string malformed;           // garbage, no-block, oversize, truncate
    size_t split = 0;                // send every message in pieces of this many bytes
    std::string save;                // folder for the page data sent (page-N.data, page-N.tif)
    uint32_t fileType = 0;           // document file type; 0 = what the PC's preferences say
    int timeoutMs = 10000;
    uint16_t trapPort = 0;  // where the connection request goes; 0 = the PC's trap port
};

// Parses "key=value" words; false with a reason on a mistake.
bool parseScanOptions(const std::vector<std::string>& words, ScanOptions* options,
                      std::string* error);

// Drives one session over an accepted TCP connection: the scanner's side of the exchange.
class ScanSession {
public:
    ScanSession(int fd, ScanOptions options, uint32_t seed);
    ~ScanSession();
    void run();

private:
    bool send(const Bytes& message);
    bool expect(const std::string& response, Message* out = nullptr);
    bool request(const std::string& name, const std::string& response);
    bool sendPage(int page, const EncodedPage& data);
    void waitForClose();
    void drop();

    int m_fd;
    ScanOptions m_options;
    uint32_t m_seed;
    uint16_t m_blockId = 1;
    std::deque<uint16_t> m_unanswered;  // ids of blocks sent and not answered yet, oldest first
};

}  // namespace sim
