/*
 * Turns the scanner simulator's command line into a Config, and holds the help text for its
 * options and standard-input commands. parseCommandLine first loads default discovery capabilities
 * into config->caps. It then walks the arguments once, left to right, and each option overwrites
 * its Config field after number, address or parseStatus has checked the value's form and range.
 * The first bad option stops the walk with false, and --help stops it with true and help set, so
 * later arguments are never read.
 */
#include "config.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace sim {

namespace {

// printHelp prints this text as is. The defaults it quotes for model, firmware, location, timeout,
// status, ports and seed match Config's initializers.
const char* kHelp = R"(scanner-sim: a simulated network scanner for Pellux tests and demos.

It answers the PC's UDP requests on port 1124 (discovery, find-device, subscribe, unsubscribe,
get-timeout, get-status), sends traps to the PC's port 51125 when told on standard input, and
reports every request it sees on standard output, one line each. Run it only inside the test
LAN (tools/lan exec s1 -- scanner-sim ...): it answers broadcasts.

Options:
  --uid HEX16             device id (8 bytes); default: own Ethernet address and two zero bytes
  --model TEXT            model name (default "Korvane SX-100 Sim")
  --firmware TEXT         firmware version (default "1.00.00")
  --location TEXT         location text (default "Simulated scanner")
  --ip ADDRESS            address sent in discovery replies (default: own address)
  --cap NAME=VALUE        a discovery capability, NAME one of xresolution-flag,
                          yresolution-flag, bw-xresolution-flag, bw-yresolution-flag,
                          max-width, max-height, image-composition, brightness-step,
                          image-compression, file-type, scanner-type, exception,
                          paper-size-detect, unit (repeatable)
  --subscribe-result N    status of subscribe replies (default 0)
  --timeout SECONDS       value of get-timeout replies (default 600)
  --status P,B,PA,I,E     get-status bytes: pellux busy, busy, pause, idle, error (default 0,0,0,1,0)
  --silent LIST           requests not to answer, comma separated: discovery, subscribe,
                          unsubscribe, gettimeout, getstatus, find-device
  --pc ADDRESS            where traps go (default: the last PC that sent a request)
  --port N                UDP and TCP port (default 1124)
  --trap-port N           the PC's trap port (default 51125)
  --seed N                seed for random data (default 1)
  --help                  this text

Commands on standard input, one per line:
  trap status P B PA I E [EXTRA-NAME]   status trap, optionally with an unknown last attribute
  trap timeout SECONDS | trap location TEXT | trap firmware TEXT
  trap address | trap startup | trap connect   (carry the device id)
  trap-to ADDRESS KIND ...    a trap as above, sent to ADDRESS (a broadcast address, say)
  trap-from ADDRESS KIND ...  a trap as above, sent from ADDRESS instead of this scanner's
  raw HEX                 send bytes as they are to the PC's trap port
  garbage N               send N random datagrams to the PC's trap port
  flood N                 send N status traps to the PC's trap port at once
  set status P,B,PA,I,E | set subscribe-result N | set timeout N
  scan [KEY=VALUE ...]    push a scan: connection request trap, wait for the PC's connection,
                          session open, getclientpref, document start, pages, document end,
                          session end. Keys: pages=N encoding=jpeg-color|jpeg-gray|mh|mr|mmr|raw
                          image=FILE (JPEG, PGM or PPM; repeat per page; else a generated
                          pattern) width=W height=H dpi=D app=NAME (%20 for a space) block=BYTES no-response=1
                          window=N (blocks in flight before awaiting a response; default 1)
                          cancel-page=N drop-page=N drop=close|reset
                          malformed=garbage|no-block|oversize|truncate split=BYTES save=DIR
                          filetype=1|2|4|8 (default: the file type the PC asked for)
                          timeout=MS trap-port=N (the connection request to this port of
                          the PC instead of its trap port: a second receiver beside the program)
  quit
Reports on standard output: "ready", "discovery from A ...", "subscribe from A user=U
pin-tag=T pin=P ip=I uid=H", "unsubscribe from A ...", "gettimeout from A", "getstatus from A",
"find-device from A", "sent ...", "scan connected from A", "response NAME status=S size=N",
"response scandata id=I expected=E status=S size=N", "clientpref ...", "clientpref-values
xres=X yres=Y composition=C compression=K filetype=F brightness=B detect=D area=X1,Y1,X2,Y2",
"scan done ...",
"scan cancelled ...", "scan dropped", "scan closed by PC", "error ...".
)";

// The fourteen names that --cap accepts. They are the same keys that parseCommandLine gives
// default values, so a --cap always replaces a default and never adds a key.
const std::vector<std::string> kCapNames = {"xresolution-flag",    "yresolution-flag",
                                            "bw-xresolution-flag", "bw-yresolution-flag",
                                            "max-width",           "max-height",
                                            "image-composition",   "brightness-step",
                                            "image-compression",   "file-type",
                                            "scanner-type",        "exception",
                                            "paper-size-detect",   "unit"};

// Parses the whole string as one integer and accepts it only within [min, max]. With base 0,
// strtoll also takes 0x hex and leading-zero octal, so "0x40" gives 64 and "010" gives 8. Trailing
// characters, as in "12a", fail. On failure out is left unchanged.
bool number(const std::string& text, long long min, long long max, long long* out) {
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 0);
    // The empty check is needed because strtoll on "" returns 0 with end already at the
    // terminator, which would otherwise pass.
    if (text.empty() || *end != 0 || v < min || v > max)
        return false;
    *out = v;
    return true;
}

bool address(const std::string& text, uint32_t* out) {
    unsigned a, b, c, d;
    char extra;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &extra) != 4 || a > 255 ||
        b > 255 || c > 255 || d > 255)
        return false;
    *out = (a << 24) | (b << 16) | (c << 8) | d;
    return true;
}

}  // namespace

// Reads five comma-separated numbers from 0 to 255 into status, in the order the help text gives.
// A missing or out-of-range part fails, though the earlier bytes may already be written.
bool parseStatus(const std::string& text, uint8_t status[5]) {
    std::istringstream in(text);
    std::string part;
    for (int i = 0; i < 5; ++i) {
        long long v;
        if (!std::getline(in, part, ',') || !number(part, 0, 255, &v))
            return false;
        status[i] = uint8_t(v);
    }
    return true;
}

void printHelp() {
    std::fputs(kHelp, stdout);
}

// *help is cleared first, so the caller never sees a stale value. Any field not given on the
// command line keeps its initializer.
bool parseCommandLine(int argc, char** argv, Config* config, bool* help) {
    *help = false;
    // The default capabilities of a colour scanner that hashes the PIN.
    config->caps = {{"xresolution-flag", 0x3F},    {"yresolution-flag", 0x3F},
                    {"bw-xresolution-flag", 0x3F}, {"bw-yresolution-flag", 0x3F},
                    {"max-width", 10200},          {"max-height", 16800},
                    {"image-composition", 0x4B},   {"brightness-step", 1},
                    {"image-compression", 0x2E},   {"file-type", 0x0E},
                    {"scanner-type", 1},           {"exception", 0x80},
                    {"paper-size-detect", 7},      {"unit", 1}};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the argument after the option and moves i past it, so the loop's ++i lands on the
        // next option. An option at the very end fails with a message.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "scanner-sim: %s needs a value\n", arg.c_str());
                return false;
            }
            *out = argv[++i];
            return true;
        };
        std::string v;
        long long n = 0;
        if (arg == "--help" || arg == "-h") {
            *help = true;
            // --help ends parsing at once, and nothing after it is checked.
            return true;
        } else if (arg == "--uid") {
            if (!value(&v))
                return false;
            // fromHex must yield exactly 8 bytes, which means sixteen hex digits.
            auto bytes = fromHex(v);
            if (!bytes || bytes->size() != 8) {
                std::fprintf(stderr, "scanner-sim: --uid needs 16 hex digits\n");
                return false;
            }
            config->uid = *bytes;
        } else if (arg == "--model" || arg == "--firmware" || arg == "--location") {
            if (!value(&v))
                return false;
            (arg == "--model"      ? config->model
             : arg == "--firmware" ? config->firmware
                                   : config->location) = v;
        } else if (arg == "--ip" || arg == "--pc") {
            // --ip fills config->ip and --pc fills config->pc, with the same dotted-quad check.
            if (!value(&v) || !address(v, arg == "--ip" ? &config->ip : &config->pc)) {
                std::fprintf(stderr, "scanner-sim: %s needs an address a.b.c.d\n", arg.c_str());
                return false;
            }
        } else if (arg == "--cap") {
            if (!value(&v))
                return false;
            // The name is everything before the first '='. If there is no '=', substr takes the
            // whole string and the npos check rejects it.
            size_t eq = v.find('=');
            std::string name = v.substr(0, eq);
            bool known = false;
            for (const auto& c : kCapNames)
                known = known || c == name;
            // A known name, an '=' and a value from 0 to 0xFFFFFFFF are all required; --cap
            // max-width=0x2000, for example, stores 8192.
            if (eq == std::string::npos || !known ||
                !number(v.substr(eq + 1), 0, 0xFFFFFFFFll, &n)) {
                std::fprintf(stderr, "scanner-sim: --cap needs NAME=VALUE with a known NAME\n");
                return false;
            }
            config->caps[name] = uint32_t(n);
        } else if (arg == "--subscribe-result") {
            if (!value(&v) || !number(v, INT32_MIN, INT32_MAX, &n))
                return false;
            // The result is kept signed, so a negative subscribe status can be given.
            config->subscribeResult = int32_t(n);
        } else if (arg == "--timeout") {
            if (!value(&v) || !number(v, 0, 0xFFFFFFFFll, &n))
                return false;
            config->timeout = uint32_t(n);
        } else if (arg == "--status") {
            if (!value(&v) || !parseStatus(v, config->status)) {
                std::fprintf(stderr, "scanner-sim: --status needs five numbers P,B,PA,I,E\n");
                return false;
            }
        } else if (arg == "--silent") {
            if (!value(&v))
                return false;
            std::istringstream in(v);
            std::string part;
            // Names are split on commas into a set, so repeats collapse, and the set keeps growing
            // over repeated --silent options.
            while (std::getline(in, part, ','))
                config->silent.insert(part);
        } else if (arg == "--port" || arg == "--trap-port") {
            // Both ports must lie from 1 to 65535, so port 0 is refused.
            if (!value(&v) || !number(v, 1, 65535, &n))
                return false;
            (arg == "--port" ? config->port : config->trapPort) = uint16_t(n);
        } else if (arg == "--seed") {
            if (!value(&v) || !number(v, 0, 0xFFFFFFFFll, &n))
                return false;
            config->seed = uint32_t(n);
        } else {
            // Anything else is refused, including a bare word that doesn't follow an option.
            std::fprintf(stderr, "scanner-sim: unknown option %s (see --help)\n", arg.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace sim
