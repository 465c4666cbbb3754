// The PC's part of a push scan and nothing more, to measure what any receiver of this
// protocol can reach on this machine: it waits for a scanner's connection-request trap,
// connects, answers every session request and every scan-data block as the protocol requires
// (block ids echoed, none for blocks flagged 0x80), and writes each page's bytes to a file.
// No event loop, no components, no image files: the bound against which the program's scans
// are measured. Messages are built with the simulator's writer, apart from the product's codec.
//
//   protocol-bound --address 192.0.2.10 --out DIR [--scans N] [--trap-port N]

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wire.h"

namespace {

// TCP port on the scanner that each session connects to; the host comes from the sender address of
// the connection-request trap.
constexpr uint16_t kScannerPort = 1124;
// Default UDP port for connection-request traps; --trap-port replaces it.
constexpr uint16_t kTrapPort = 51125;
constexpr size_t kSlot = 80000;  // the largest message the protocol allows
// Each wait for a trap gives up after this long with no datagram, and the whole run then exits
// with status 1.
constexpr int kWaitMs = 60000;

using sim::Bytes;
using sim::MessageWriter;

// Loops until exactly n bytes have arrived, retrying on EINTR; an error or the peer closing (recv
// returning 0) gives false even after partial data.
bool readAll(int fd, uint8_t* into, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::recv(fd, into + got, n - got, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        got += size_t(r);
    }
    return true;
}

// MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE ending the
// process.
bool sendAll(int fd, const Bytes& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += size_t(n);
    }
    return true;
}

// A response holding a single client-group attribute whose value is the status as a big-endian
// 32-bit number; callers pass the request name plus "-response".
Bytes statusResponse(const std::string& name, int32_t status) {
    return MessageWriter(sim::kResponse)
        .attribute(sim::kClientGroup, name, sim::kTagStatus, sim::be32(uint32_t(status)))
        .finish();
}

// The preferences a scanner asks for; the document's own attributes decide what it sends.
Bytes clientPrefResponse() {
    // The same answer for every scan. Against records.h, composition 8 is gray, compression 8 is
    // MMR and file type 4 is PDF, at 300 by 300.
    const uint8_t g = sim::kClientGroup;
    return MessageWriter(sim::kResponse)
        .attribute(g, "std-scan-getclientpref-x1", sim::kTagCoordinate, sim::coordinate(0))
        .attribute(g, "std-scan-getclientpref-x2", sim::kTagCoordinate, sim::coordinate(210))
        .attribute(g, "std-scan-getclientpref-y1", sim::kTagCoordinate, sim::coordinate(0))
        .attribute(g, "std-scan-getclientpref-y2", sim::kTagCoordinate, sim::coordinate(297))
        .attribute(g, "std-scan-getclientpref-xresolution", sim::kTagU16, sim::be16(300))
        .attribute(g, "std-scan-getclientpref-yresolution", sim::kTagU16, sim::be16(300))
        .attribute(g, "std-scan-getclientpref-image-composition", sim::kTagInteger, sim::be32(8))
        .attribute(g, "std-scan-getclientpref-brightness", sim::kTagByte, {128})
        .attribute(g, "std-scan-getclientpref-image-compression", sim::kTagInteger, sim::be32(8))
        .attribute(g, "std-scan-getclientpref-file-type", sim::kTagInteger, sim::be32(4))
        .attribute(g, "std-scan-getclientpref-paper-size-detect", sim::kTagInteger, sim::be32(0))
        .attribute(g, "std-scan-getclientpref-scanner-type", sim::kTagInteger, sim::be32(1))
        .attribute(g, "std-scan-getclientpref-reservation", sim::kTagInteger, sim::be32(1))
        .finish();
}

// The first attribute's name and where the element after it starts; false when the message
// does not hold one whole attribute.
bool firstAttribute(const uint8_t* m, size_t length, std::string* name, size_t* after) {
    // Parsing starts after the 8-byte header. Each element is a tag byte, a big-endian 16-bit
    // length and that many bytes, with the name first and the value next. For example, length
    // bytes 00 16 give a 22-byte name.
    size_t at = 8;
    if (at + 3 > length)
        return false;
    size_t n = (size_t(m[at + 1]) << 8) | m[at + 2];
    if (at + 3 + n > length)
        return false;
    name->assign(reinterpret_cast<const char*>(m + at + 3), n);
    at += 3 + n;
    // The value element must also fit; `after` then points past it, which is where a scan-data
    // block begins.
    if (at + 3 > length)
        return false;
    size_t v = (size_t(m[at + 1]) << 8) | m[at + 2];
    if (at + 3 + v > length)
        return false;
    *after = at + 3 + v;
    return true;
}

struct Options {
    std::string address;
    std::string out;
    int scans = 1;
    int trapPort = kTrapPort;  // another port lets it run beside the program
};

int fail(const char* what) {
    std::fprintf(stderr, "protocol-bound: %s: %s\n", what, std::strerror(errno));
    return 1;
}

// One session on an open connection; false when it ended otherwise than by session end or
// job cancel.
bool serveSession(int fd, const Options& o, int scan) {
    // One buffer of the largest allowed size is reused for every message of the session; the
    // header check below keeps each body within it.
    std::vector<uint8_t> message(kSlot);
    // `page` counts pages from 1 within this session. `file` is the open page file, or -1 between
    // page end and the next page start, when blocks are answered but not stored.
    int page = 0, file = -1;
    size_t pageBytes = 0, total = 0;
    for (;;) {
        if (!readAll(fd, message.data(), 8)) {
            std::fprintf(stderr, "protocol-bound: the scanner closed the connection\n");
            return false;
        }
        // Header bytes 4..7 hold the body length, big-endian. For example, 00 00 01 00 gives a
        // 256-byte body and a 264-byte message.
        uint32_t body = (uint32_t(message[4]) << 24) | (uint32_t(message[5]) << 16) |
                        (uint32_t(message[6]) << 8) | message[7];
        // A body over kSlot - 8 (79992) bytes would overrun the buffer, so the session ends with
        // false.
        if (body > kSlot - 8) {
            std::fprintf(stderr, "protocol-bound: a message of %u bytes\n", body);
            return false;
        }
        const size_t length = 8 + size_t(body);
        if (!readAll(fd, message.data() + 8, body))
            return false;
        std::string name;
        size_t after = 0;
        if (!firstAttribute(message.data(), length, &name, &after))
            continue;  // unreadable: no answer, as the program does
        Bytes reply;
        if (name == "std-scan-scandata-error") {
            // 0xA0, flags, id (16 bits), length (32 bits), data.
            if (after + 8 > length || message[after] != 0xA0)
                continue;
            const uint8_t flags = message[after + 1];
            const uint16_t id = uint16_t((message[after + 2] << 8) | message[after + 3]);
            // The data is taken as the rest of the message after the block header; the 32-bit
            // length field at after+4 is not read.
            const size_t data = after + 8;
            // With bit 0x80 set no response is built, so `reply` stays empty and nothing is sent.
            if (!(flags & 0x80))
                reply = MessageWriter(sim::kResponse)
                            .attribute(sim::kClientGroup, "std-scan-scandata-id", sim::kTagU16,
                                       sim::be16(id))
                            .attribute(sim::kClientGroup, "std-scan-scandata-response",
                                       sim::kTagStatus, sim::be32(0))
                            .finish();
            // The acknowledgement goes out before the block's bytes are written to the page file.
            if (!reply.empty() && !sendAll(fd, reply))
                return false;
            // Bytes are stored only while a page file is open and the block carries data; a short
            // write counts as failure.
            if (file >= 0 && length > data) {
                if (::write(file, message.data() + data, length - data) != ssize_t(length - data))
                    return fail("write");
                pageBytes += length - data;
            }
            continue;
        }
        if (name == "std-scan-session-open") {
            // Session open is answered with status 1; every other answered request gets status 0.
            reply = statusResponse("std-scan-session-open-response", 1);
        } else if (name == "std-scan-getclientpref") {
            reply = clientPrefResponse();
        } else if (name == "std-scan-page-start") {
            ++page;
            // Files are named per scan and page, e.g. DIR/scan2-page3.data; O_TRUNC overwrites a
            // file from an earlier run.
            std::string path =
                o.out + "/scan" + std::to_string(scan) + "-page" + std::to_string(page) + ".data";
            file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (file < 0)
                return fail("open page file");
            pageBytes = 0;
            reply = statusResponse("std-scan-page-start-response", 0);
        } else if (name == "std-scan-page-end") {
            if (file >= 0)
                ::close(file);
            file = -1;
            // Bytes reach the printed total only at page end, so a page that never ends is not
            // counted.
            total += pageBytes;
            reply = statusResponse("std-scan-page-end-response", 0);
        } else if (name == "std-scan-document-start" || name == "std-scan-document-end" ||
                   name == "std-scan-session-end" || name == "std-scan-job-cancel") {
            reply = statusResponse(name + "-response", 0);
        } else {
            // Any other request goes unanswered.
            continue;
        }
        if (!sendAll(fd, reply))
            return false;
        // The session ends only after its end or cancel has been answered.
        if (name == "std-scan-session-end" || name == "std-scan-job-cancel") {
            // A cancel can arrive mid-page, leaving the page file still open.
            if (file >= 0)
                ::close(file);
            std::printf("session done pages=%d bytes=%zu\n", page, total);
            std::fflush(stdout);
            return true;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // Arguments are read in key/value pairs: unknown keys and a final key without a value are
    // ignored, and atoi gives 0 for non-numbers, which the check below rejects for --scans.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        if (key == "--address")
            o.address = argv[i + 1];
        else if (key == "--out")
            o.out = argv[i + 1];
        else if (key == "--scans")
            o.scans = std::atoi(argv[i + 1]);
        else if (key == "--trap-port")
            o.trapPort = std::atoi(argv[i + 1]);
    }
    in_addr local{};
    // The address must be dotted IPv4; it is both the trap socket's bind address and the TCP
    // source address.
    if (o.out.empty() || o.scans < 1 || o.trapPort < 1 || o.trapPort > 65535 ||
        inet_pton(AF_INET, o.address.c_str(), &local) != 1) {
        std::fprintf(stderr,
                     "usage: protocol-bound --address A.B.C.D --out DIR [--scans N] "
                     "[--trap-port N]\n");
        return 2;
    }
    int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in trap{};
    trap.sin_family = AF_INET;
    trap.sin_port = htons(uint16_t(o.trapPort));
    trap.sin_addr = local;
    if (udp < 0 || ::bind(udp, reinterpret_cast<sockaddr*>(&trap), sizeof trap) != 0)
        return fail("trap socket");
    // "listening" is printed only once the trap socket is bound.
    std::printf("listening\n");
    std::fflush(stdout);
    for (int scan = 1; scan <= o.scans; ++scan) {
        // The connection-request trap names the scanner by its sender address.
        sockaddr_in scanner{};
        for (;;) {
            pollfd p{udp, POLLIN, 0};
            if (poll(&p, 1, kWaitMs) <= 0) {
                std::fprintf(stderr, "protocol-bound: no connection request\n");
                return 1;
            }
            uint8_t datagram[1500];
            // `size` is reset before each recvfrom because the call overwrites it.
            socklen_t size = sizeof scanner;
            ssize_t n = ::recvfrom(udp, datagram, sizeof datagram, 0,
                                   reinterpret_cast<sockaddr*>(&scanner), &size);
            // Datagrams that do not parse, are not traps, or lack the connection-request attribute
            // are skipped; the wait starts again with a fresh timeout.
            auto m = n > 0 ? sim::readMessage(datagram, size_t(n)) : std::nullopt;
            if (m && m->messageClass == sim::kTrap && m->find("std-scan-request-tcp-connection"))
                break;
        }
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        // The port is left at 0, so the kernel picks the source port while the source address is
        // fixed.
        from.sin_family = AF_INET;
        from.sin_addr = local;
        int on = 1;
        // TCP_NODELAY sends each small reply at once instead of letting Nagle's algorithm hold it
        // back.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // The trap sender's port is replaced by the scanner port; its address is kept.
        scanner.sin_port = htons(kScannerPort);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&scanner), sizeof scanner) != 0)
            return fail("connect to the scanner");
        bool ok = serveSession(fd, o, scan);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        // Any session that ends other than by session end or cancel stops the remaining scans.
        if (!ok)
            return 1;
    }
    ::close(udp);
    return 0;
}
