/*
 * Plays the scanner's side of a push scan over one TCP connection that the PC opened after a
 * connection trap. parseScanOptions turns the words of a scan command into ScanOptions.
 * ScanSession::run opens the session, may send one malformed message, reads the PC's client
 * preferences, encodes every page up front, announces the document and hands each page to
 * sendPage. sendPage cuts a page into scan data blocks and keeps the ids of unanswered blocks in
 * m_unanswered as a sliding window. Every message sent is paired with expect, which reads one
 * framed response and logs it through report; any failed send or read ends the run at that point.
 */
#include "scan_session.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <tuple>

#include "simulator.h"

namespace sim {

namespace {

// Generated test pages are the same for the same size, encoding and page number, and encoding an
// A4 colour page takes long: benchmarks push hundreds of them scan after scan. Kept up to a bound.
std::optional<EncodedPage> generatedPage(uint32_t width, uint32_t height, Encoding encoding,
                                         int page, std::string* error) {
    using Key = std::tuple<uint32_t, uint32_t, Encoding, int>;
    // Function-local statics outlive each ScanSession, so a later scan of the same size, encoding
    // and page number reuses bytes encoded by an earlier one.
    static std::map<Key, EncodedPage> cache;
    static size_t cachedBytes = 0;
    // The bound covers the summed data and TIFF bytes of all cached pages, one gibibyte.
    constexpr size_t kCacheBytes = size_t(1) << 30;
    const Key key{width, height, encoding, page};
    // A hit returns a copy of the cached page, so the caller may move from it freely.
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    // Generated pages always start as three-channel images, whatever the encoding asked for.
    auto encoded = encodePage(generateImage(width, height, 3, page), encoding, error);
    // A failed encode is not cached, so the next call for the same key tries again.
    if (!encoded)
        return std::nullopt;
    const size_t bytes = encoded->data.size() + encoded->tiff.size();
    // Once the new page would push the total over the bound, the whole cache is dropped rather
    // than single entries evicted: with 900 MiB cached and a 200 MiB page, everything goes and the
    // count restarts at 200 MiB. A single page bigger than the bound is still stored.
    if (cachedBytes + bytes > kCacheBytes) {
        cache.clear();
        cachedBytes = 0;
    }
    cachedBytes += bytes;
    // The key cannot already be present because the find above missed; emplace stores a copy so
    // that encoded can still be returned.
    cache.emplace(key, *encoded);
    return encoded;
}

// A bare request is one byte attribute named after the operation with value 0; every plain step of
// the session uses this shape.
Bytes request1(const std::string& name) {
    return MessageWriter(kRequest).attribute(kClientGroup, name, kTagByte, {0}).finish();
}

// Page start and page end carry the same four attributes: the operation name, paper type 1 and the
// page size in pixels.
Bytes pageMessage(const std::string& name, uint32_t width, uint32_t height) {
    return MessageWriter(kRequest)
        .attribute(kClientGroup, name, kTagByte, {0})
        .attribute(kClientGroup, "std-scan-page-paper-type", kTagInteger, be32(1))
        .attribute(kClientGroup, "std-scan-page-widthpixel", kTagInteger, be32(width))
        .attribute(kClientGroup, "std-scan-page-heightpixel", kTagInteger, be32(height))
        .finish();
}

// One block is 0xA0, the flags byte, the id as two big-endian bytes and the length as four, then
// the data, appended raw after a zero error attribute. For id 5 with 30000 bytes the block begins
// A0 00 00 05 00 00 75 30.
Bytes scanData(uint8_t flags, uint16_t id, const uint8_t* data, size_t n) {
    Bytes block = {0xA0, flags};
    Bytes i = be16(id), len = be32(uint32_t(n));
    block.insert(block.end(), i.begin(), i.end());
    block.insert(block.end(), len.begin(), len.end());
    block.insert(block.end(), data, data + n);
    return MessageWriter(kRequest)
        .attribute(kDataGroup, "std-scan-scandata-error", kTagInteger, be32(0))
        .raw(block)
        .finish();
}

// Replaces any existing file at path; the folder has to exist already, since ofstream creates
// none.
void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

// Word 0 is the command itself and is skipped. The first bad word sets error and returns false,
// and options taken from earlier words stay written into o.
bool parseScanOptions(const std::vector<std::string>& words, ScanOptions* o, std::string* error) {
    for (size_t i = 1; i < words.size(); ++i) {
        size_t eq = words[i].find('=');
        if (eq == std::string::npos) {
            *error = "expected key=value: " + words[i];
            return false;
        }
        std::string key = words[i].substr(0, eq), value = words[i].substr(eq + 1);
        // strtol with base 0 accepts decimal, 0x hex and leading-0 octal; text that is no number
        // gives 0, which fails every range that excludes 0. n is computed for every key, but only
        // the numeric keys use it.
        long n = std::strtol(value.c_str(), nullptr, 0);
        // Keys without a range here, such as cancel-page, drop-page and no-response, take any
        // number, so a cancel or drop page of 0 or past the last page never fires. image may
        // repeat, each one supplying the next page.
        if (key == "pages" && n >= 1 && n <= 1000)
            o->pages = int(n);
        else if (key == "encoding" && encodingByName(value))
            o->encoding = value;
        else if (key == "image")
            o->images.push_back(value);
        else if (key == "width" && n >= 8 && n <= 20000)
            o->width = uint32_t(n);
        else if (key == "height" && n >= 8 && n <= 30000)
            o->height = uint32_t(n);
        else if (key == "dpi" && n >= 50 && n <= 1200)
            o->dpi = uint16_t(n);
        else if (key == "app") {
            // Words are split at spaces, so a name with spaces is written with %20.
            for (size_t at; (at = value.find("%20")) != std::string::npos;)
                value.replace(at, 3, " ");
            // Only %20 is turned back into a space; any other escape stays as written.
            o->application = value;
        } else if (key == "block" && n >= 1 && n <= 79900)
            o->block = size_t(n);
        else if (key == "window" && n >= 1 && n <= 64)
            o->window = size_t(n);
        else if (key == "no-response")
            o->noResponse = n != 0;
        else if (key == "cancel-page")
            o->cancelPage = int(n);
        else if (key == "drop-page")
            o->dropPage = int(n);
        else if (key == "drop" && (value == "close" || value == "reset"))
            o->dropMode = value;
        else if (key == "malformed" && (value == "garbage" || value == "no-block" ||
                                        value == "oversize" || value == "truncate"))
            o->malformed = value;
        else if (key == "split" && n >= 1)
            o->split = size_t(n);
        else if (key == "save")
            o->save = value;
        else if (key == "filetype" && (n == 1 || n == 2 || n == 4 || n == 8))
            o->fileType = uint32_t(n);
        else if (key == "timeout" && n >= 100)
            o->timeoutMs = int(n);
        else if (key == "trap-port" && n >= 1 && n <= 65535)
            o->trapPort = uint16_t(n);
        else {
            *error = "bad scan option " + words[i];
            // Both an unknown key and a known key whose value is out of range or not listed end
            // here.
            return false;
        }
    }
    // No words after the command is valid and leaves every default.
    return true;
}

// The session owns fd and the destructor closes it. TCP_NODELAY keeps small messages and split
// pieces from being held back and merged by Nagle's algorithm; its result is ignored.
ScanSession::ScanSession(int fd, ScanOptions options, uint32_t seed)
    : m_fd(fd), m_options(std::move(options)), m_seed(seed) {
    int on = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// m_fd is -1 after drop or the truncate path, which closed the socket already.
ScanSession::~ScanSession() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// With split set each message goes out in pieces of that size with a 1 ms pause after each,
// otherwise in one piece; a 100-byte message with split=40 goes as 40, 40, 20. send may take fewer
// bytes than asked, so at moves by what was really sent. MSG_NOSIGNAL turns a closed peer into an
// error instead of SIGPIPE.
bool ScanSession::send(const Bytes& message) {
    size_t piece = m_options.split ? m_options.split : message.size();
    for (size_t at = 0; at < message.size();) {
        size_t n = std::min(piece, message.size() - at);
        ssize_t sent = ::send(m_fd, message.data() + at, n, MSG_NOSIGNAL);
        if (sent <= 0) {
            report("error send failed: %s", std::strerror(errno));
            return false;
        }
        at += size_t(sent);
        if (m_options.split)
            usleep(1000);  // separate segments, so the PC really sees small pieces
    }
    return true;
}

// Reads one whole message within the time limit.
static bool readExact(int fd, uint8_t* into, size_t n, int timeoutMs) {
    // Each wait gets the full timeout afresh, so a peer sending bytes slowly can take longer than
    // timeoutMs in total. A poll timeout, a poll error, a close and a recv error all return false
    // alike.
    size_t got = 0;
    while (got < n) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return false;
        ssize_t r = ::recv(fd, into + got, n - got, 0);
        if (r <= 0)
            return false;
        got += size_t(r);
    }
    return true;
}

// Reads the 8-byte header, takes the body length from its bytes 4 to 7, reads exactly that many
// more bytes and parses header and body together.
bool ScanSession::expect(const std::string& response, Message* out) {
    uint8_t header[8];
    if (!readExact(m_fd, header, 8, m_options.timeoutMs)) {
        report("error no %s", response.c_str());
        return false;
    }
    uint32_t body = valueAsU32(Bytes(header + 4, header + 8));
    // A body over 64 KiB is refused before anything is allocated or read, leaving that body unread
    // on the socket.
    if (body > 65536) {
        report("error response announces %u bytes", body);
        return false;
    }
    Bytes all(header, header + 8);
    all.resize(8 + body);
    if (!readExact(m_fd, all.data() + 8, body, m_options.timeoutMs)) {
        report("error truncated %s", response.c_str());
        return false;
    }
    auto m = readMessage(all.data(), all.size());
    // A usable response must parse, be of response class and carry at least one attribute.
    if (!m || m->messageClass != kResponse || m->attributes.empty()) {
        report("error unreadable response of %zu bytes", all.size());
        return false;
    }
    // A scan data response is matched to the oldest unanswered id, which is popped whether or not
    // the ids agree; a mismatch only shows in the logged expected value. A missing id or status
    // logs 0 or -999 and still counts as success.
    if (response == "std-scan-scandata-response") {
        const Attribute* id = m->find("std-scan-scandata-id");
        const Attribute* status = m->find(response);
        // Responses come in the order the blocks went out.
        const unsigned expected = m_unanswered.empty() ? 0u : m_unanswered.front();
        if (!m_unanswered.empty())
            m_unanswered.pop_front();
        report("response scandata id=%u expected=%u status=%d size=%zu",
               id ? valueAsU32(id->value) : 0u, expected,
               status ? int32_t(valueAsU32(status->value)) : -999, all.size());
    } else if (response != "std-scan-getclientpref") {
        // Any other response, except the client preference answer, needs an attribute named after
        // the response itself holding the status; without it expect logs status=-999 and fails.
        const Attribute* a = m->find(response);
        report("response %s status=%d size=%zu", response.c_str(),
               a ? int32_t(valueAsU32(a->value)) : -999, all.size());
        if (!a)
            return false;
    }
    // out is filled only on success.
    if (out)
        *out = std::move(*m);
    return true;
}

// expect is skipped when the send fails.
bool ScanSession::request(const std::string& name, const std::string& response) {
    return send(request1(name)) && expect(response);
}

// Linger on with a zero timeout makes close send a reset and discard unsent data; close mode does
// an ordinary close. m_fd becomes -1 so the destructor does not close it again.
void ScanSession::drop() {
    if (m_options.dropMode == "reset") {
        linger l{1, 0};  // close with a reset instead of an orderly shutdown
        setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    ::close(m_fd);
    m_fd = -1;
    report("scan dropped");
}

// The PC is expected to stay silent until it hangs up: a timeout and a close both log "scan closed
// by PC", and any byte that arrives is reported as an error.
void ScanSession::waitForClose() {
    uint8_t byte;
    if (!readExact(m_fd, &byte, 1, m_options.timeoutMs))
        report("scan closed by PC");
    else
        report("error PC sent more after the end");
}

// Block ids keep counting from m_blockId across pages instead of restarting at each page.
bool ScanSession::sendPage(int page, const EncodedPage& data) {
    if (!send(pageMessage("std-scan-page-start", m_options.width, m_options.height)) ||
        !expect("std-scan-page-start-response"))
        return false;
    // Cancel and drop strike at the first block boundary at or past the middle of the data. With
    // 100000 bytes in blocks of 30000 the blocks start at 0, 30000, 60000 and 90000, so the test
    // fires at 60000, after two blocks went out.
    size_t half = data.data.size() / 2;
    for (size_t at = 0; at < data.data.size();) {
        // Outstanding answers are drained first so that the cancel response is the next message
        // read. Both a successful and a failed cancel return false, so run stops without page or
        // document end.
        if (page == m_options.cancelPage && at >= half) {
            while (!m_unanswered.empty())
                if (!expect("std-scan-scandata-response"))
                    return false;
            if (send(request1("std-scan-job-cancel")) && expect("std-scan-job-cancel-response")) {
                waitForClose();
                report("scan cancelled page=%d", page);
            }
            return false;
        }
        size_t n = std::min(m_options.block, data.data.size() - at);
        // Flag 0x80 marks a block the PC is not to answer, so such blocks are never queued in
        // m_unanswered.
        uint8_t flags = m_options.noResponse ? 0x80 : 0x00;
        // The id is taken before the drop check, so a dropped block still uses one up.
        Bytes message = scanData(flags, m_blockId++, data.data.data() + at, n);
        if (page == m_options.dropPage && at >= half) {
            // Only the first half of the framed block goes out, leaving the PC with a partial
            // message, then the connection is dropped.
            send(Bytes(message.begin(), message.begin() + long(message.size() / 2)));
            drop();
            return false;
        }
        if (!send(message))
            return false;
        if (!m_options.noResponse) {
            // m_blockId - 1 is the id just used. With window 4 the fourth block goes out before
            // the first wait, which brings the queue back to three.
            m_unanswered.push_back(uint16_t(m_blockId - 1));
            // Up to `window` blocks travel before the scanner waits for an answer.
            while (m_unanswered.size() >= m_options.window)
                if (!expect("std-scan-scandata-response"))
                    return false;
        }
        at += n;
    }
    // All remaining answers are collected before page end, so page end's response is the next
    // message on the socket.
    while (!m_unanswered.empty())
        if (!expect("std-scan-scandata-response"))
            return false;
    return send(pageMessage("std-scan-page-end", m_options.width, m_options.height)) &&
           expect("std-scan-page-end-response");
}

// Every stage that fails returns at once; send or expect has already reported why.
void ScanSession::run() {
    if (!request("std-scan-session-open", "std-scan-session-open-response"))
        return;
    // Seeded from the session seed, so the garbage bytes repeat for the same seed.
    std::mt19937 random(m_seed);
    if (m_options.malformed == "garbage") {
        // A well-framed message of random bytes: the PC must neither answer nor stumble.
        Bytes g = {0x03, 0x01, 0x01, 0x02, 0, 0, 0x01, 0x00};
        // The header's last four bytes hold 256, the count of random bytes that follow, as expect
        // reads lengths; after this message the normal scan continues.
        for (int i = 0; i < 256; ++i)
            g.push_back(uint8_t(random()));
        send(g);
    } else if (m_options.malformed == "no-block") {
        // The raw block starts with 0x55 instead of the 0xA0 that scanData writes, and the session
        // carries on afterwards.
        Bytes m = MessageWriter(kRequest)
                      .attribute(kDataGroup, "std-scan-scandata-error", kTagInteger, be32(0))
                      .raw({0x55, 0x01, 0x02})
                      .finish();
        send(m);
    } else if (m_options.malformed == "oversize") {
        Bytes h = {0x03, 0x01, 0x01, 0x02, 0x00, 0x03, 0x0D, 0x40};  // 200000 bytes announced
        // Only 4000 filler bytes follow a header announcing far more, and the simulator then waits
        // for the PC to close.
        h.resize(8 + 4000, 0xAB);
        send(h);
        waitForClose();
        return;
    } else if (m_options.malformed == "truncate") {
        // Just the first 12 bytes of a complete document end request go out, then the socket is
        // closed normally, without the reset linger.
        Bytes m = request1("std-scan-document-end");
        send(Bytes(m.begin(), m.begin() + 12));
        ::close(m_fd);
        m_fd = -1;
        report("scan dropped");
        return;
    }
    // The application name is added only when one was given; expect does not look for a status in
    // this answer.
    MessageWriter pref(kRequest);
    pref.attribute(kClientGroup, "std-scan-getclientpref", kTagByte, {0});
    if (!m_options.application.empty())
        pref.attribute(kClientGroup, "std-scan-getclientpref-application-name", kTagOctets,
                       text(m_options.application));
    Message answer;
    if (!send(pref.finish()) || !expect("std-scan-getclientpref", &answer))
        return;
    const Attribute* list = answer.find("std-scan-getclientpref-application-list");
    const Attribute* reservation = answer.find("std-scan-getclientpref-reservation");
    const Attribute* xres = answer.find("std-scan-getclientpref-xresolution");
    const Attribute* fileType = answer.find("std-scan-getclientpref-file-type");
    // The first list entry is read from at most 31 bytes and stops at a NUL; with no list it is
    // "-".
    std::string first = list
                            ? std::string(reinterpret_cast<const char*>(list->value.data()),
                                          strnlen(reinterpret_cast<const char*>(list->value.data()),
                                                  std::min<size_t>(31, list->value.size())))
                            : "-";
    // Every name of the list, each field 31 bytes, '|' between them, blanks as %20.
    std::string names;
    // Walks fixed 31-byte fields; the last may be shorter when the length is no multiple of 31.
    // Empty fields are skipped and spaces escaped the way parseScanOptions unescapes app names, so
    // a name "Scan App" appears as Scan%20App.
    for (size_t at = 0; list && at < list->value.size(); at += 31) {
        const char* field = reinterpret_cast<const char*>(list->value.data()) + at;
        const std::string name(field,
                               strnlen(field, std::min<size_t>(31, list->value.size() - at)));
        if (name.empty())
            continue;
        if (!names.empty())
            names += '|';
        for (char c : name)
            names += c == ' ' ? std::string("%20") : std::string(1, c);
    }
    report("clientpref attributes=%zu list=%zu first=%s reservation=%u xres=%u names=%s",
           answer.attributes.size(), list ? list->value.size() : 0,
           first.empty() ? "-" : first.c_str(), reservation ? valueAsU32(reservation->value) : 0u,
           xres ? valueAsU32(xres->value) : 0u, names.empty() ? "-" : names.c_str());
    // The scan settings as they arrived, so that a test can check what the PC sent.
    auto u32 = [&](const char* name) {
        // A missing attribute reads as 0, the same as a sent 0.
        const Attribute* a = answer.find(std::string("std-scan-getclientpref-") + name);
        return a ? valueAsU32(a->value) : 0u;
    };
    // The area corners arrive as the bits of a 32-bit float and are reinterpreted with bit_cast; a
    // missing one gives 0.0.
    auto mm = [&](const char* name) { return double(std::bit_cast<float>(u32(name))); };
    report(
        "clientpref-values xres=%u yres=%u composition=%u compression=%u filetype=%u "
        "brightness=%u detect=%u area=%.1f,%.1f,%.1f,%.1f",
        u32("xresolution"), u32("yresolution"), u32("image-composition"), u32("image-compression"),
        u32("file-type"), u32("brightness"), u32("paper-size-detect"), mm("x1"), mm("y1"), mm("x2"),
        mm("y2"));

    // parseScanOptions stores an encoding name only when encodingByName accepts it, so only the
    // default name reaches here without that check.
    auto encoding = *encodingByName(m_options.encoding);
    // All pages are encoded before document start: the document attributes come from page one, and
    // an encoding failure ends the scan before anything is announced.
    std::vector<EncodedPage> pages;
    for (int p = 1; p <= m_options.pages; ++p) {
        std::string error;
        std::optional<EncodedPage> encoded;
        // The first images.size() pages come from files, the rest are generated. Each loaded image
        // overwrites width and height, so later generated pages and the document area use the last
        // loaded size.
        if (size_t(p) <= m_options.images.size()) {
            std::optional<Image> image = loadImage(m_options.images[size_t(p - 1)], &error);
            if (image) {
                m_options.width = image->width;
                m_options.height = image->height;
                encoded = encodePage(*image, encoding, &error);
            }
        } else {
            encoded = generatedPage(m_options.width, m_options.height, encoding, p, &error);
        }
        // A load failure leaves encoded empty with the loader's error, and is handled like a
        // failed encode.
        if (!encoded) {
            report("error page %d: %s", p, error.c_str());
            return;
        }
        // Pages without a TIFF copy get only page-N.data.
        if (!m_options.save.empty()) {
            writeFile(m_options.save + "/page-" + std::to_string(p) + ".data", encoded->data);
            if (!encoded->tiff.empty())
                writeFile(m_options.save + "/page-" + std::to_string(p) + ".tif", encoded->tiff);
        }
        pages.push_back(std::move(*encoded));
    }
    // Like a real scanner, the document takes the file type the PC asked for, unless told.
    uint32_t documentFileType = pages[0].compression == 32 ? 8 : 2;
    if (fileType && valueAsU32(fileType->value) != 0)
        documentFileType = valueAsU32(fileType->value);
    if (m_options.fileType != 0)
        documentFileType = m_options.fileType;
    // Pixels over dpi, in millimetres: the default 200 pixels at 100 dpi give 50.8 mm.
    float mmWide = float(m_options.width) * 25.4f / m_options.dpi;
    float mmHigh = float(m_options.height) * 25.4f / m_options.dpi;
    MessageWriter doc(kRequest);
    doc.attribute(kClientGroup, "std-scan-document-start", kTagByte, {0})
        .attribute(kClientGroup, "std-scan-document-x1", kTagCoordinate, coordinate(0))
        .attribute(kClientGroup, "std-scan-document-y1", kTagCoordinate, coordinate(0))
        .attribute(kClientGroup, "std-scan-document-x2", kTagCoordinate, coordinate(mmWide))
        .attribute(kClientGroup, "std-scan-document-y2", kTagCoordinate, coordinate(mmHigh))
        .attribute(kClientGroup, "std-scan-document-xresolution", kTagU16, be16(m_options.dpi))
        .attribute(kClientGroup, "std-scan-document-yresolution", kTagU16, be16(m_options.dpi))
        .attribute(kClientGroup, "std-scan-document-image-composition", kTagInteger,
                   be32(pages[0].composition))
        .attribute(kClientGroup, "std-scan-document-image-flavor", kTagU16, be16(0))
        .attribute(kClientGroup, "std-scan-document-image-planar", kTagU16, be16(0))
        .attribute(kClientGroup, "std-scan-document-brightness", kTagByte, {128})
        .attribute(kClientGroup, "std-scan-document-image-compression", kTagInteger,
                   be32(pages[0].compression))
        .attribute(kClientGroup, "std-scan-document-file-type", kTagInteger, be32(documentFileType))
        .attribute(kClientGroup, "std-scan-document-paper-size-detect", kTagInteger, be32(0))
        .attribute(kClientGroup, "std-scan-document-scanner-type", kTagInteger, be32(1));
    if (!m_options.application.empty())
        doc.attribute(kClientGroup, "std-scan-document-application-name", kTagOctets,
                      text(m_options.application));
    if (!send(doc.finish()) || !expect("std-scan-document-start-response"))
        return;
    // total counts page data bytes only, without framing, and only for pages fully sent.
    size_t total = 0;
    for (int p = 1; p <= m_options.pages; ++p) {
        if (!sendPage(p, pages[size_t(p - 1)]))
            return;
        total += pages[size_t(p - 1)].data.size();
    }
    if (!request("std-scan-document-end", "std-scan-document-end-response") ||
        !request("std-scan-session-end", "std-scan-session-end-response"))
        return;
    report("scan done pages=%d bytes=%zu", m_options.pages, total);
    // After session end the scanner waits for the PC to hang up.
    waitForClose();
}

}  // namespace sim
