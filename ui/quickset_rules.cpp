#include "quickset_rules.h"

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace pellux {

namespace {

// The fixed sizes in the order the scan area list offers them.
constexpr PaperCode kListedSizes[] = {
    PaperCode::Letter, PaperCode::Ledger, PaperCode::Legal, PaperCode::Statement, PaperCode::A3,
    PaperCode::A4,     PaperCode::A5,     PaperCode::B4,    PaperCode::B5,
};

constexpr uint32_t kCompositionOrder[] = {composition::kBlackWhite, composition::kHalftone,
                                          composition::kGray, composition::kColor};

bool isBilevel(uint32_t composition) {
    return composition == composition::kBlackWhite || composition == composition::kHalftone;
}

bool isBilevelCompression(uint32_t c) {
    return c == compression::kMH || c == compression::kMR || c == compression::kMMR;
}

bool contains(const std::vector<int32_t>& codes, int32_t code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Byte ranges of a profile block that make up its scan settings, for slot equality. The
// first value, the name and the area are left out; so are the panel's destination data
// (application list, reservation, destination field), which no quick set carries.
constexpr size_t kSettings = offsetof(ProfileBlock, settings);
struct Range {
    size_t begin, end;
};
constexpr Range kCompared[] = {
    {offsetof(ProfileBlock, paperCode), kSettings + offsetof(ClientPrefBlock, x1)},
    {kSettings + offsetof(ClientPrefBlock, xResolution),
     kSettings + offsetof(ClientPrefBlock, destinations)},
    {kSettings + offsetof(ClientPrefBlock, spare982),
     kSettings + offsetof(ClientPrefBlock, reservation)},
    {kSettings + offsetof(ClientPrefBlock, spare988), offsetof(ProfileBlock, destination)},
};

void setName(ProfileBlock& block, const std::string& name) {
    std::memset(block.name, 0, sizeof block.name);
    std::memcpy(block.name, name.data(), std::min(name.size(), kQuickSetNameBytes));
}

}  // namespace

MaxArea maxArea(const DiscoveryRecord& caps) {
    return {capabilityToMm(caps.maxWidth) + 5, capabilityToMm(caps.maxHeight) + 5};
}

ScanAreaList scanAreaList(const DiscoveryRecord& caps, uint32_t compression) {
    ScanAreaList list;
    if (caps.exceptionFlags & exception_flags::kPaperSizeAtScanner) {
        list.codes.push_back(int32_t(PaperCode::AtScanner));
        return list;
    }
    const uint32_t detect = caps.paperDetectModes;
    if ((detect & detect_mode::kAuto) && (detect & detect_mode::kManual))
        list.codes.push_back(int32_t(PaperCode::AtScanner));
    if (detect & detect_mode::kAuto)
        list.codes.push_back(int32_t(PaperCode::AutoDetect));
    if (detect & detect_mode::kManual)
        list.codes.push_back(int32_t(PaperCode::Manual));
    if (detect & detect_mode::kFixedSize) {
        const MaxArea max = maxArea(caps);
        for (PaperCode code : kListedSizes) {
            const PaperSize size = *paperSize(int32_t(code));
            if (max.height >= size.height && max.width >= size.width)
                list.codes.push_back(int32_t(code));
        }
        list.codes.push_back(int32_t(PaperCode::UserDefined));
        list.userDefineEnabled = true;
        if ((caps.exceptionFlags & page_exception::kBilevelAreaFixed) &&
            isBilevelCompression(compression)) {
            list.comboEnabled = false;
            list.userDefineEnabled = false;
            const int32_t first = list.codes.front();
            if (first == int32_t(PaperCode::AtScanner) || first == int32_t(PaperCode::AutoDetect) ||
                first == int32_t(PaperCode::Manual) || first == int32_t(PaperCode::Letter))
                list.forcedCode = first;
        }
    }
    return list;
}

std::vector<uint32_t> imageTypes(const DiscoveryRecord& caps) {
    std::vector<uint32_t> types;
    for (uint32_t c : kCompositionOrder) {
        if (caps.compositions & c)
            types.push_back(c);
    }
    return types;
}

ItemList resolutionList(const DiscoveryRecord& caps, uint32_t composition, uint32_t compression,
                        uint16_t want) {
    ItemList list;
    if ((caps.exceptionFlags & page_exception::kJpegAt200) && compression == compression::kJpeg) {
        list.values = {kJpegFixedDpi};
        list.selected = 0;
        list.enabled = false;
        return list;
    }
    const uint32_t mask = isBilevel(composition)
                              ? (caps.bwXResolutionFlags & caps.bwYResolutionFlags)
                              : (caps.xResolutionFlags & caps.yResolutionFlags);
    uint32_t bestDistance = UINT32_MAX;
    for (const ResolutionBit& r : kResolutions) {
        if (!(mask & r.bit))
            continue;
        const uint32_t distance = uint32_t(std::abs(int(r.dpi) - int(want)));
        // Ascending order, so a strict comparison keeps the lower of two equally near.
        if (distance < bestDistance) {
            bestDistance = distance;
            list.selected = int(list.values.size());
        }
        list.values.push_back(r.dpi);
    }
    list.enabled = !list.values.empty();
    return list;
}

ItemList fileTypeList(const DiscoveryRecord& caps, uint32_t compression, uint32_t want) {
    ItemList list;
    std::vector<uint32_t> candidates;
    if (compression == compression::kNone)
        candidates = {filetype::kBmp, filetype::kTiff, filetype::kPdf};
    else if (isBilevelCompression(compression))
        candidates = {filetype::kTiff, filetype::kPdf};
    else if (compression == compression::kJpeg)
        candidates = {filetype::kJpeg};
    for (uint32_t t : candidates) {
        if (caps.fileTypes & t)
            list.values.push_back(t);
    }
    if (!list.values.empty()) {
        auto it = std::find(list.values.begin(), list.values.end(), want);
        list.selected = it == list.values.end() ? 0 : int(it - list.values.begin());
    }
    list.enabled = list.values.size() > 1;
    return list;
}

int resolutionClass(uint16_t dpi) {
    if (dpi < 300)
        return 0;
    return dpi < 600 ? 1 : 2;
}

int imageTypeIcon(uint32_t composition, uint16_t dpi) {
    for (int i = 0; i < 4; ++i) {
        if (kCompositionOrder[i] == composition)
            return i * 3 + resolutionClass(dpi);
    }
    return -1;
}

BrightnessState brightnessState(const DiscoveryRecord& caps, uint32_t composition, uint8_t stored) {
    if (composition == composition::kColor &&
        !(caps.exceptionFlags & page_exception::kColorBrightness))
        return {kDefaultBrightness, false};
    return {stored, true};
}

void chooseScanArea(PreferenceRecord& record, int32_t code) {
    ProfileBlock& current = record.profiles[0];
    ClientPrefBlock& s = current.settings;
    current.paperCode = code;
    switch (PaperCode(code)) {
        case PaperCode::AtScanner:
        case PaperCode::AutoDetect:
        case PaperCode::Manual:
            s.paperDetectMode = code == int32_t(PaperCode::AtScanner)    ? detect_mode::kAtScanner
                                : code == int32_t(PaperCode::AutoDetect) ? detect_mode::kAuto
                                                                         : detect_mode::kManual;
            s.x1 = s.y1 = s.x2 = s.y2 = 0;
            return;
        case PaperCode::UserDefined:
            s.paperDetectMode = detect_mode::kFixedSize;
            s.x1 = record.maxX1;
            s.y1 = record.maxY1;
            s.x2 = record.maxX2;
            s.y2 = record.maxY2;
            return;
        default:
            break;
    }
    if (auto size = paperSize(code)) {
        s.paperDetectMode = detect_mode::kFixedSize;
        s.x1 = kPaperMargin;
        s.y1 = kPaperMargin;
        s.x2 = float(double(size->width) - 3.3);
        s.y2 = float(double(size->height) - 3.3);
    }
}

bool normaliseCurrent(PreferenceRecord& record, const DiscoveryRecord& caps) {
    const ProfileBlock before = record.profiles[0];
    ClientPrefBlock& s = record.profiles[0].settings;

    // Without anything on offer there is no nearer choice: such a record stays as it is.
    const std::vector<uint32_t> types = imageTypes(caps);
    const bool offered = std::find(types.begin(), types.end(), s.composition) != types.end();
    if (!types.empty() && !offered) {
        s.composition = types.front();
        s.compression = chooseCompression(s.composition, caps.compressions, caps.exceptionFlags);
    } else if (offered && s.compression != compression::kNone &&
               !(caps.compressions & s.compression)) {
        s.compression = chooseCompression(s.composition, caps.compressions, caps.exceptionFlags);
    }

    const ScanAreaList areas = scanAreaList(caps, s.compression);
    int32_t code = record.profiles[0].paperCode;
    if (areas.forcedCode)
        code = *areas.forcedCode;
    else if (!areas.codes.empty() && !contains(areas.codes, code))
        code = areas.codes.front();
    if (code != record.profiles[0].paperCode)
        chooseScanArea(record, code);

    const ItemList dpi = resolutionList(caps, s.composition, s.compression, s.xResolution);
    if (dpi.selected >= 0)
        s.xResolution = s.yResolution = uint16_t(dpi.values[size_t(dpi.selected)]);

    const ItemList files = fileTypeList(caps, s.compression, s.fileType);
    if (files.selected >= 0)
        s.fileType = files.values[size_t(files.selected)];

    s.brightness = brightnessState(caps, s.composition, s.brightness).value;
    return std::memcmp(&before, &record.profiles[0], sizeof before) != 0;
}

void chooseImageType(PreferenceRecord& record, const DiscoveryRecord& caps, uint32_t composition) {
    ClientPrefBlock& s = record.profiles[0].settings;
    s.composition = composition;
    s.compression = chooseCompression(composition, caps.compressions, caps.exceptionFlags);
    normaliseCurrent(record, caps);
}

bool slotEmpty(const ProfileBlock& block) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
    return std::all_of(bytes, bytes + sizeof block, [](uint8_t b) { return b == 0; });
}

bool slotsEqual(const ProfileBlock& a, const ProfileBlock& b) {
    const auto* pa = reinterpret_cast<const uint8_t*>(&a);
    const auto* pb = reinterpret_cast<const uint8_t*>(&b);
    for (const Range& r : kCompared) {
        if (std::memcmp(pa + r.begin, pb + r.begin, r.end - r.begin) != 0)
            return false;
    }
    return true;
}

int usedSlots(const PreferenceRecord& record) {
    int n = 0;
    for (int k = kFirstSlot; k <= kLastSlot && !slotEmpty(record.profiles[k]); ++k)
        ++n;
    return n;
}

std::string slotName(const ProfileBlock& block) {
    return std::string(block.name, strnlen(block.name, sizeof block.name));
}

int matchingSlot(const PreferenceRecord& record) {
    const int used = usedSlots(record);
    for (int k = kFirstSlot; k < kFirstSlot + used; ++k) {
        if (slotsEqual(record.profiles[0], record.profiles[k]))
            return k;
    }
    return -1;
}

std::string untitledName(const PreferenceRecord& record, const std::string& untitled) {
    const int used = usedSlots(record);
    auto taken = [&](const std::string& name) {
        for (int k = kFirstSlot; k < kFirstSlot + used; ++k) {
            if (strcasecmp(slotName(record.profiles[k]).c_str(), name.c_str()) == 0)
                return true;
        }
        return false;
    };
    std::string name = untitled;
    for (int n = 1; taken(name); ++n)
        name = untitled + std::to_string(n);
    return name;
}

bool typingAccepted(const std::string& text, bool settingsEqualSlot) {
    if (settingsEqualSlot)
        return false;
    if (!text.empty() && text.front() == ' ')
        return false;
    return text.size() <= kQuickSetNameMax;
}

void chooseSlot(PreferenceRecord& record, int slot) {
    if (slot < kFirstSlot || slot > kLastSlot)
        return;
    ProfileBlock& current = record.profiles[0];
    const ProfileBlock kept = current;
    current = record.profiles[slot];
    // What the scanner's panel lists belongs to the device, not to a quick set.
    std::memcpy(current.settings.destinations, kept.settings.destinations,
                sizeof kept.settings.destinations);
    current.settings.reservation = kept.settings.reservation;
    std::memcpy(current.destination, kept.destination, sizeof kept.destination);
}

SaveResult saveQuickSet(PreferenceRecord& record, const std::string& typedName) {
    const int used = usedSlots(record);
    if (kFirstSlot + used > kLastSlot)
        return {SaveOutcome::SlotsFull};
    std::string name = typedName;
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    if (name.empty())
        return {SaveOutcome::NameEmpty};
    for (int k = kFirstSlot; k < kFirstSlot + used; ++k) {
        if (strcasecmp(slotName(record.profiles[k]).c_str(), name.c_str()) == 0)
            return {SaveOutcome::NameTaken};
    }
    const int slot = kFirstSlot + used;
    record.profiles[slot] = record.profiles[0];
    setName(record.profiles[slot], name);
    return {SaveOutcome::Saved, slot};
}

bool deleteQuickSet(PreferenceRecord& record) {
    const int slot = matchingSlot(record);
    if (slot <= kFirstSlot)
        return false;
    const int last = kFirstSlot + usedSlots(record) - 1;
    for (int k = slot; k < last; ++k)
        record.profiles[k] = record.profiles[k + 1];
    std::memset(&record.profiles[last], 0, sizeof(ProfileBlock));
    chooseSlot(record, kFirstSlot);
    return true;
}

PaperSizeValues userDefinedSize(const PreferenceRecord& record) {
    auto whole = [](float v) { return v <= 0 ? 0u : uint32_t(double(v) + 0.5); };
    return {whole(record.maxX2 - record.maxX1), whole(record.maxY2 - record.maxY1)};
}

uint32_t clampTypedSize(const std::string& digits, uint32_t maximum) {
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            break;
        value = std::min<uint64_t>(value * 10 + uint64_t(c - '0'), UINT32_MAX);
    }
    value = std::max<uint64_t>(value, kMinPaperMm);
    return uint32_t(std::min<uint64_t>(value, maximum));
}

uint32_t stepSize(uint32_t value, int steps, uint32_t maximum) {
    const int64_t next = int64_t(value) + steps;
    const int64_t low = std::min<int64_t>(kMinPaperMm, maximum);
    return uint32_t(std::clamp<int64_t>(next, low, maximum));
}

bool applyUserDefinedSize(PreferenceRecord& record, PaperSizeValues size) {
    const float x2 = record.maxX1 + float(size.width);
    const float y2 = record.maxY1 + float(size.height);
    const bool changed = x2 != record.maxX2 || y2 != record.maxY2;
    record.maxX2 = x2;
    record.maxY2 = y2;
    return changed;
}

}  // namespace pellux
