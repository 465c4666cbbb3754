/*
 * Loads and saves the device and preference lists as one binary file, and finds the config file
 * path and the default save folder. ConfigStore keeps both lists as owned records whose stored
 * index field is expected to equal their list position, so every removal renumbers the later
 * records. load reads a device block and then a preference block through loadBlock, and keeps them
 * only when both read whole and their counts agree and are positive. save writes to a temporary
 * file beside the target and renames it over the target only after everything is written and
 * flushed. keepUnreadableFile is meant to run before a save when load flagged the file as
 * unreadable.
 */
#include "store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "common/text.h"
#include "platform/folders.h"
#include "platform/paths.h"

namespace pellux {

namespace {

constexpr const char* kProductFolder = "Ulvar KV Pellux";
constexpr const char* kConfigFileName = "PXConfig.pxc";
// Each block opens with one of these eight-byte tags, the trailing zero included; loadBlock
// compares all eight bytes and save writes all eight.
constexpr char kDeviceTag[8] = {'P', 'X', 'C', 'P', 'R', 'O', 'P', 0};
constexpr char kPreferenceTag[8] = {'P', 'X', 'C', 'P', 'R', 'E', 'F', 0};
// Alarm flags of a new device: idle and paper jam as always, and job finished so that a
// finished scan is announced unless the user turns it off.
constexpr int32_t kAddedConstant = 19;

// Lets callers append a file name directly: "/docs" becomes "/docs/" and "/docs/" stays as it is.
std::string withTrailingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// Examples: "/a/b/c" gives "/a/b", "/c" gives "/", and "c" (no slash) gives ".", so the result can
// always be opened as a folder.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Loops because write may accept fewer bytes than asked; an interrupted call is retried, and any
// other error returns false with errno left as write set it.
bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write that takes no bytes would loop forever, so it is reported as a full disk to give
        // the caller's errno a meaningful value.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Reads one block: tag and count, then count records. Returns the count, or -1 when the tag
// is wrong, the count negative, or a record cannot be read in full.
template <typename Record>
int loadBlock(std::ifstream& in, const char (&tag)[8], std::vector<std::unique_ptr<Record>>& list) {
    // Twelve bytes: the eight-byte tag followed by the 32-bit record count.
    char head[12] = {};
    in.read(head, sizeof head);
    if (in.gcount() != std::streamsize(sizeof head) || std::memcmp(head, tag, sizeof tag) != 0)
        return -1;
    int32_t count = 0;
    // Copied out rather than cast, since head + 8 need not be aligned for an int32_t.
    std::memcpy(&count, head + 8, sizeof count);
    if (count < 0)
        return -1;
    for (int32_t i = 0; i < count; ++i) {
        auto record = std::make_unique<Record>();
        // Records are read as raw bytes straight into the struct, so the struct's size and layout
        // must match the file's records exactly.
        in.read(reinterpret_cast<char*>(record.get()), sizeof(Record));
        if (in.gcount() != std::streamsize(sizeof(Record)))
            return -1;  // at the end of the file every further read is short as well
        list.push_back(std::move(record));
    }
    return count;
}

}  // namespace

// Only an absolute data folder is used; an unset or relative value yields an empty path, which
// load and save both treat as having no file.
std::string configFilePath() {
    std::string home = platform::dataHome();
    if (home.empty() || home.front() != '/')
        return {};
    std::string folder = home + "/" + kProductFolder;
    platform::makeFolders(folder, 0700);
    return folder + "/" + kConfigFileName;
}

std::string defaultSaveFolder() {
    std::string documents = platform::documentsDir();
    // The documents folder is preferred only when it can actually be written to.
    if (platform::folderIsWritable(documents))
        return withTrailingSlash(documents);
    std::string spare = text(TextModule::Entity, "DefaultValue", "SpareFolder", "/PXCImageFolder/");
    // The spare folder name from the text table gets a leading '/' so it can be appended to the
    // home folder.
    if (spare.front() != '/')
        spare.insert(spare.begin(), '/');
    std::string folder = platform::homeDir();
    // Dropping the home folder's trailing slash prevents a doubled one: "/home/u/" plus
    // "/PXCImageFolder/" gives "/home/u/PXCImageFolder/".
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    folder += spare;
    platform::makeFolders(folder, 0777);
    return withTrailingSlash(folder);
}

DeviceRecord* ConfigStore::device(int index) {
    // The range check turns the -1 from findByAddress or findByUid into nullptr, so their results
    // can be passed straight in.
    return index >= 0 && index < deviceCount() ? m_devices[size_t(index)].get() : nullptr;
}

const DeviceRecord* ConfigStore::device(int index) const {
    return index >= 0 && index < deviceCount() ? m_devices[size_t(index)].get() : nullptr;
}

int ConfigStore::findByAddress(uint32_t address) const {
    // A linear search that returns the first device with the address, in list order.
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i]->discovery.address == address)
            return int(i);
    }
    return -1;
}

int ConfigStore::findByUid(const uint8_t (&uid)[8]) const {
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (std::memcmp(m_devices[i]->discovery.uniqueId, uid, sizeof uid) == 0)
            return int(i);
    }
    return -1;
}

int ConfigStore::completeAndAppend(DeviceRecord& record, const std::string& saveFolder) {
    // The record goes to the end of the list, so taking the current count as its index keeps index
    // equal to position.
    record.index = deviceCount();
    record.zero92 = 0;
    record.registrationTimeoutMs = 0;
    record.namingScheme = 0;
    record.constant18 = kAddedConstant;
    record.state = int32_t(DeviceState::Disconnected);
    // The 64-byte name goes into the 65-byte prefix field, whose last byte stays a zero.
    std::memset(record.filePrefix, 0, sizeof record.filePrefix);
    std::memcpy(record.filePrefix, record.name, sizeof record.name);
    copyText(record.saveFolder, saveFolder);
    record.openAfterScan = 1;
    // The list owns a copy; the caller's record is also completed, so the wizard sees the same
    // values.
    m_devices.push_back(std::make_unique<DeviceRecord>(record));
    return record.index;
}

bool ConfigStore::replaceDevice(const DeviceRecord& record) {
    // Matches on the stored index field, not on the position in the list.
    for (auto& d : m_devices) {
        if (d->index == record.index) {
            *d = record;
            return true;
        }
    }
    return false;
}

bool ConfigStore::setState(uint32_t address, int32_t state) {
    // An unknown address gives -1, which device() turns into nullptr, so nothing is changed and
    // false is returned.
    DeviceRecord* d = device(findByAddress(address));
    if (!d)
        return false;
    d->state = state;
    return true;
}

int ConfigStore::removeDeviceByAddress(uint32_t address) {
    int k = findByAddress(address);
    if (k < 0)
        return -1;
    m_devices.erase(m_devices.begin() + k);
    // Shifts every later index down by one: with indices 0, 1, 2, removing 1 turns 2 into 1, so
    // indices again equal positions.
    renumberDevicesFrom(k);
    return k;
}

void ConfigStore::setWarning(uint32_t address) {
    if (DeviceRecord* d = device(findByAddress(address)))
        d->flags |= 1;
}

void ConfigStore::clearWarning(uint32_t address) {
    if (DeviceRecord* d = device(findByAddress(address)))
        d->flags &= ~1;
}

int32_t ConfigStore::warning(uint32_t address) const {
    const DeviceRecord* d = device(findByAddress(address));
    return d ? (d->flags & 1) : 0;
}

PreferenceRecord* ConfigStore::preference(int index) {
    return index >= 0 && index < preferenceCount() ? m_preferences[size_t(index)].get() : nullptr;
}

const PreferenceRecord* ConfigStore::preference(int index) const {
    return index >= 0 && index < preferenceCount() ? m_preferences[size_t(index)].get() : nullptr;
}

bool ConfigStore::replacePreference(const PreferenceRecord& record) {
    for (auto& p : m_preferences) {
        if (p->index == record.index) {
            *p = record;
            return true;
        }
    }
    return false;
}

bool ConfigStore::removePreferenceAt(int index) {
    PreferenceRecord* p = preference(index);
    // Refuses when the record at that position carries some other index, so a list whose indices
    // drifted from positions is left untouched.
    if (!p || p->index != index)
        return false;
    erasePreference(index);
    return true;
}

bool ConfigStore::removePreference(const PreferenceRecord& record) {
    constexpr size_t kNameOffset = 28;
    // A record is identified by its index plus the four raw bytes at offset 28 of the struct,
    // compared against the same bytes in each stored record.
    const auto* key = reinterpret_cast<const uint8_t*>(&record) + kNameOffset;
    for (size_t i = 0; i < m_preferences.size(); ++i) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(m_preferences[i].get());
        if (m_preferences[i]->index == record.index &&
            std::memcmp(bytes + kNameOffset, key, 4) == 0) {
            erasePreference(int(i));
            return true;
        }
    }
    return false;
}

void ConfigStore::appendPreference(std::unique_ptr<PreferenceRecord> record) {
    if (record)
        m_preferences.push_back(std::move(record));
}

void ConfigStore::clear() {
    m_devices.clear();
    m_preferences.clear();
}

void ConfigStore::erasePreference(int position) {
    // The index is read before the erase destroys the record, and renumbering is based on that
    // index field rather than on the position.
    int removed = m_preferences[size_t(position)]->index;
    m_preferences.erase(m_preferences.begin() + position);
    renumberPreferencesFrom(removed);
}

void ConfigStore::renumberDevicesFrom(int index) {
    for (auto& d : m_devices) {
        if (d->index > index)
            --d->index;
    }
}

void ConfigStore::renumberPreferencesFrom(int index) {
    for (auto& p : m_preferences) {
        if (p->index > index)
            --p->index;
    }
}

int ConfigStore::load(const std::string& path) {
    // Clearing first means every early return leaves both lists empty.
    clear();
    m_unreadable = false;
    if (path.empty())
        return 0;
    // A missing or empty file holds nothing that could be lost.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_size == 0)
        return 0;
    std::ifstream in(path, std::ios::binary);
    const int devices = in ? loadBlock(in, kDeviceTag, m_devices) : -1;
    // The preference block is read only after the device block read whole, because the stream
    // position depends on it.
    const int preferences = devices >= 0 ? loadBlock(in, kPreferenceTag, m_preferences) : -1;
    // The counts must be equal and positive: with 2 devices and 1 preference both lists are
    // dropped and m_unreadable is set, because the file held data that cannot be used.
    if (devices <= 0 || devices != preferences) {
        clear();
        // Both counts 0 is how an empty store is written; anything else lost its data.
        m_unreadable = !(devices == 0 && preferences == 0);
        return 0;
    }
    return devices;
}

std::optional<std::string> keepUnreadableFile(const std::string& path, const std::tm& now) {
    char stamp[32] = {};
    // The timestamp keeps moved-aside copies apart and sortable by time.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &now);
    const std::string base = path + ".unreadable-" + stamp;
    // Never over an earlier copy: a second failure within the same second gets a number.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string kept = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        // RENAME_NOREPLACE makes the rename fail with EEXIST rather than overwrite an existing
        // copy; any other error ends the attempts at once.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0)
            return kept;
        if (errno != EEXIST)
            return std::nullopt;
    }
    // Reached when all 100 names are already taken.
    return std::nullopt;
}

SaveResult ConfigStore::save(const std::string& path) const {
    if (path.empty())
        return {false, ENOENT};
    // The new file is written completely and flushed before it replaces the old one: a
    // crash or a full disk on the way leaves the previous file untouched. mkstemp creates
    // it with mode 0600, which keeps the PINs inside readable by the owner only.
    std::string temp = path + ".XXXXXX";
    // mkostemp replaces the XXXXXX with a unique suffix and opens the file exclusively; O_CLOEXEC
    // keeps the descriptor out of child processes.
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return {false, errno};
    // Closes the descriptor if it is still open and removes the partial temporary file, so a
    // failed save leaves nothing behind.
    auto fail = [&](int error) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.c_str());
        return SaveResult{false, error};
    };
    // Sets owner-only read and write explicitly, independent of the mode the file was created
    // with.
    if (fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        return fail(errno);

    bool ok = writeAll(fd, kDeviceTag, sizeof kDeviceTag);
    int32_t count = deviceCount();
    ok = ok && writeAll(fd, &count, sizeof count);
    // Stops at the first failed write, so errno still belongs to that write when fail(errno) runs.
    for (const auto& d : m_devices) {
        if (!ok)
            break;
        // The stored copy always reads as disconnected with an unknown time-out.
        DeviceRecord copy = *d;
        copy.state = int32_t(DeviceState::Disconnected);
        copy.registrationTimeoutMs = 0;
        ok = writeAll(fd, &copy, sizeof copy);
    }
    // The same variable is reused for the preference count, keeping the 32-bit size the file
    // layout expects.
    count = preferenceCount();
    ok = ok && writeAll(fd, kPreferenceTag, sizeof kPreferenceTag);
    ok = ok && writeAll(fd, &count, sizeof count);
    for (const auto& p : m_preferences) {
        if (!ok)
            break;
        ok = writeAll(fd, p.get(), sizeof(PreferenceRecord));
    }
    // The data must be on disk before the rename; otherwise a crash could leave the final name
    // holding an incomplete file.
    if (!ok || fsync(fd) != 0)
        return fail(errno);
    int closed = ::close(fd);
    // Cleared before the result is checked, so fail does not close the descriptor a second time.
    fd = -1;
    if (closed != 0)
        return fail(errno);
    // The temporary file is in the same folder, so rename replaces the old file in one step:
    // readers see either the old file or the new one, never a mix.
    if (std::rename(temp.c_str(), path.c_str()) != 0)
        return fail(errno);

    // Makes the rename itself durable.
    int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return {true, 0};
}

}  // namespace pellux
