// A SANE backend of our own whose feeders scan and fail on demand; see README.md.
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

// Sets the size of g_devices and g_list; the "devices" line of the configuration is clamped to
// 1..kMaxDevices.
constexpr int kMaxDevices = 4;
// The longest one read call waits, so a frontend that stops reading between
// calls is heard soon.
constexpr int kSliceMs = 20;
constexpr double kMmPerInch = 25.4;

// OptTlX through OptBrY must stay consecutive, because setUp, setValue and getValue reach the area
// corners as OptTlX + i and index - OptTlX; OptEnd is the option count reported through OptCount.
enum OptionIndex { OptCount, OptSource, OptMode, OptDepth, OptResolution, OptTlX, OptTlY, OptBrX, OptBrY, OptEnd };

SANE_String_Const g_sources[] = {"Flatbed", "Automatic Document Feeder", nullptr};
SANE_String_Const g_modes[] = {SANE_VALUE_SCAN_MODE_GRAY, SANE_VALUE_SCAN_MODE_COLOR, nullptr};
// A SANE word list: the first entry (3) is the count of values that follow, which is why setValue
// searches from g_depths + 1.
const SANE_Word g_depths[] = {3, 1, 8, 16};
const SANE_Range g_resolutions = {10, 1200, 1};
constexpr int kTextSize = 32;

// What sheetfault.conf says of one device.
struct Settings
{
    int pages = 10;
    bool grid = false;
    // At the default 25 dpi, 40.64 mm gives 40.64 / 25.4 * 25 = 40 pixels and 30.48 mm gives 30
    // lines.
    double width = 40.64; // mm of the scan area, its largest and its default
    double height = 30.48;
    bool colour = false;
    int depth = 8;
    int resolution = 25;
    std::string threePass; // the order of the colour frames, e.g. "GBR"; empty: one frame
    // Taken off pixels_per_line only; bytes_per_line still counts the full width.
    int lostPixels = 0;
    bool unknownHeight = false;
    // Milliseconds to read a whole frame; 0 lets read hand out half a frame per call without
    // waiting.
    int pageMs = 0;
    int slowPage = 0;
    int slowMs = 0;
    // Each of these page numbers counts from 1; 0 matches no page, since start numbers pages from
    // 1.
    int holdPage = 0;
    int failPage = 0;
    // Returned by read once the fail page is half read; with SANE_STATUS_NO_DOCS, start refuses
    // the page instead.
    SANE_Status failStatus = SANE_STATUS_GOOD;
    int silentPage = 0;
    int silentMs = 0; // 0: for good
    int brokenPage = 0;
    // Returned by open instead of a handle when it is not SANE_STATUS_GOOD.
    SANE_Status openStatus = SANE_STATUS_GOOD;
};

struct Device
{
    Settings settings;
    // Holds "sheetfault:N"; description.name points into it, so the two share storage.
    char name[16] = {};
    SANE_Device description = {};
    SANE_Option_Descriptor options[OptEnd] = {};
    // Per device because the maxima come from its settings; the corner descriptors point at these
    // fields, which works because devices live in a fixed global array.
    SANE_Range xRange = {};
    SANE_Range yRange = {};
    // The option values.
    char source[kTextSize] = {};
    char mode[kTextSize] = {};
    SANE_Word depth = 8;
    SANE_Word resolution = 25;
    SANE_Word area[4] = {}; // tl-x, tl-y, br-x, br-y
    // The feeder and the page being read.
    std::atomic<bool> open{false};
    // Only setUp resets it, so closing and reopening a device continues with the following page.
    int nextPage = 1;
    int page = 0; // being read, 0 when none
    // Index of the pass within a three-pass page, 0 to 2.
    int frame = 0;
    // Set when read reports EOF; start uses it to move on to the next colour frame instead of a
    // new page.
    bool frameEnded = false;
    long long offset = 0; // bytes of the frame read
    // Fixed by start for the frame being read, so get_parameters and read agree even if options
    // would give other values.
    SANE_Parameters parameters = {};
    // Cache of one generated row, numbered by lineNumber; -1 forces read to build a fresh row.
    std::vector<unsigned char> line;
    int lineNumber = -1;
};

Device g_devices[kMaxDevices];
int g_deviceCount = 1;
int g_discoveryMs = 0;
std::string g_releasePath;
// Null-terminated device list for get_devices; the extra slot keeps it terminated even with
// kMaxDevices devices.
const SANE_Device *g_list[kMaxDevices + 1] = {};

// Unknown names, and SANE_STATUS_GOOD, which the table lacks, give SANE_STATUS_INVAL; "fail 3 FOO"
// therefore fails page 3 with SANE_STATUS_INVAL.
SANE_Status statusNamed(const std::string &name)
{
    static const struct
    {
        const char *name;
        SANE_Status status;
    } kStatuses[] = {{"SANE_STATUS_JAMMED", SANE_STATUS_JAMMED},
                     {"SANE_STATUS_COVER_OPEN", SANE_STATUS_COVER_OPEN},
                     {"SANE_STATUS_IO_ERROR", SANE_STATUS_IO_ERROR},
                     {"SANE_STATUS_DEVICE_BUSY", SANE_STATUS_DEVICE_BUSY},
                     {"SANE_STATUS_ACCESS_DENIED", SANE_STATUS_ACCESS_DENIED},
                     {"SANE_STATUS_NO_DOCS", SANE_STATUS_NO_DOCS},
                     {"SANE_STATUS_NO_MEM", SANE_STATUS_NO_MEM}};
    for (const auto &entry : kStatuses)
        if (name == entry.name)
            return entry.status;
    return SANE_STATUS_INVAL;
}

std::string configDir()
{
    const char *dirs = std::getenv("SANE_CONFIG_DIR");
    // Only the first entry of a colon-separated list counts: "/a:/b" gives "/a"; unset gives ".".
    return dirs ? std::string(dirs).substr(0, std::string(dirs).find(':')) : std::string(".");
}

// One line of sheetfault.conf applied to a device's settings.
void applyLine(const char *line, Settings &s)
{
    int number = 0;
    double first = 0;
    double second = 0;
    char word[64] = {};
    if (std::sscanf(line, "pages %d", &number) == 1) {
        s.pages = number;
    } else if (std::sscanf(line, "picture %63s", word) == 1) {
        s.grid = std::strcmp(word, "grid") == 0;
    } else if (std::sscanf(line, "area %lf %lf", &first, &second) == 2) {
        s.width = first;
        s.height = second;
    } else if (std::sscanf(line, "mode %63s", word) == 1) {
        s.colour = std::strcmp(word, SANE_VALUE_SCAN_MODE_COLOR) == 0;
    } else if (std::sscanf(line, "depth %d", &number) == 1) {
        s.depth = number;
    } else if (std::sscanf(line, "resolution %d", &number) == 1) {
        s.resolution = number;
    } else if (std::sscanf(line, "three-pass %3s", word) == 1) {
        // %3s keeps at most three letters; threePass() uses them only when there are exactly three
        // and the mode is colour.
        s.threePass = word;
    } else if (std::sscanf(line, "lost-pixels %d", &number) == 1) {
        s.lostPixels = number;
    } else if (std::strncmp(line, "unknown-height", 14) == 0) {
        s.unknownHeight = true;
    } else if (std::sscanf(line, "page-ms %d", &number) == 1) {
        s.pageMs = number;
    } else if (std::sscanf(line, "slow %d %d", &number, &s.slowMs) == 2) {
        // Needs both the page and its milliseconds; a line with only the page leaves the slow
        // settings unchanged.
        s.slowPage = number;
    } else if (std::sscanf(line, "hold %d", &number) == 1) {
        s.holdPage = number;
    } else if (std::sscanf(line, "fail %d %63s", &number, word) == 2) {
        s.failPage = number;
        s.failStatus = statusNamed(word);
    } else if (std::sscanf(line, "broken %d", &number) == 1) {
        s.brokenPage = number;
    } else if (std::sscanf(line, "open %63s", word) == 1) {
        s.openStatus = statusNamed(word);
    } else if (std::sscanf(line, "silent %d", &number) == 1) {
        // The milliseconds are optional: "silent 4" reads with silentMs 0, which waits until
        // released.
        s.silentPage = number;
        s.silentMs = 0;
        std::sscanf(line, "silent %*d %d", &s.silentMs);
    }
}

// Lines before the first "device K" hold for every device, the others for K.
void readConfiguration()
{
    Settings settings[kMaxDevices];
    g_deviceCount = 1;
    g_discoveryMs = 0;
    if (FILE *file = std::fopen((configDir() + "/sheetfault.conf").c_str(), "r")) {
        char line[256];
        // -1 means no "device K" line yet, so lines apply to all four devices; a section number
        // outside 0..3 makes its lines apply to none.
        int section = -1;
        while (std::fgets(line, sizeof line, file)) {
            int number = 0;
            if (std::sscanf(line, "devices %d", &number) == 1) {
                // "devices 9" gives 4 and "devices 0" gives 1.
                g_deviceCount = std::max(1, std::min(number, kMaxDevices));
            } else if (std::sscanf(line, "discovery %d", &number) == 1) {
                g_discoveryMs = number;
            } else if (std::sscanf(line, "device %d", &number) == 1) {
                section = number;
            } else {
                for (int d = 0; d < kMaxDevices; ++d)
                    if (section < 0 || section == d)
                        applyLine(line, settings[d]);
            }
        }
        std::fclose(file);
    }
    // Every device starts from the defaults at each init, so a missing file leaves all of them at
    // their defaults.
    for (int d = 0; d < kMaxDevices; ++d)
        g_devices[d].settings = settings[d];
}

SANE_Option_Descriptor describeOption(SANE_String_Const name, SANE_Value_Type type, SANE_Unit unit, SANE_Int size)
{
    SANE_Option_Descriptor descriptor = {};
    descriptor.name = name;
    descriptor.title = name;
    descriptor.desc = "";
    descriptor.type = type;
    descriptor.unit = unit;
    descriptor.size = size;
    descriptor.cap = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
    return descriptor;
}

void setUp(int index)
{
    Device &d = g_devices[index];
    const Settings &s = d.settings;
    std::snprintf(d.name, sizeof d.name, "sheetfault:%d", index);
    d.description = {d.name, "Sheets", "fault scanner", "sheetfed scanner"};

    // The count option lacks SANE_CAP_SOFT_SELECT, and control_option also refuses to set it.
    d.options[OptCount] = describeOption("", SANE_TYPE_INT, SANE_UNIT_NONE, sizeof(SANE_Word));
    d.options[OptCount].title = SANE_TITLE_NUM_OPTIONS;
    d.options[OptCount].cap = SANE_CAP_SOFT_DETECT;
    d.options[OptSource] = describeOption(SANE_NAME_SCAN_SOURCE, SANE_TYPE_STRING, SANE_UNIT_NONE, kTextSize);
    d.options[OptSource].constraint_type = SANE_CONSTRAINT_STRING_LIST;
    d.options[OptSource].constraint.string_list = g_sources;
    d.options[OptMode] = describeOption(SANE_NAME_SCAN_MODE, SANE_TYPE_STRING, SANE_UNIT_NONE, kTextSize);
    d.options[OptMode].constraint_type = SANE_CONSTRAINT_STRING_LIST;
    d.options[OptMode].constraint.string_list = g_modes;
    d.options[OptDepth] = describeOption(SANE_NAME_BIT_DEPTH, SANE_TYPE_INT, SANE_UNIT_BIT, sizeof(SANE_Word));
    d.options[OptDepth].constraint_type = SANE_CONSTRAINT_WORD_LIST;
    d.options[OptDepth].constraint.word_list = g_depths;
    d.options[OptResolution] = describeOption(SANE_NAME_SCAN_RESOLUTION, SANE_TYPE_INT, SANE_UNIT_DPI, sizeof(SANE_Word));
    d.options[OptResolution].constraint_type = SANE_CONSTRAINT_RANGE;
    d.options[OptResolution].constraint.range = &g_resolutions;
    // Ranges in fixed-point millimetres with quant 0; the corner descriptors point here, so tl-x
    // and br-x share xRange.
    d.xRange = {0, SANE_FIX(s.width), 0};
    d.yRange = {0, SANE_FIX(s.height), 0};
    const SANE_String_Const corners[] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X,
                                         SANE_NAME_SCAN_BR_Y};
    for (int i = 0; i < 4; ++i) {
        SANE_Option_Descriptor &corner = d.options[OptTlX + i];
        corner = describeOption(corners[i], SANE_TYPE_FIXED, SANE_UNIT_MM, sizeof(SANE_Word));
        corner.constraint_type = SANE_CONSTRAINT_RANGE;
        // Even offsets (tl-x, br-x) take the x range, odd ones the y range.
        corner.constraint.range = i % 2 == 0 ? &d.xRange : &d.yRange;
    }

    // Defaults: the flatbed source, the mode from the configuration and the whole glass as the
    // area.
    std::snprintf(d.source, sizeof d.source, "%s", g_sources[0]);
    std::snprintf(d.mode, sizeof d.mode, "%s", g_modes[s.colour ? 1 : 0]);
    d.depth = s.depth;
    d.resolution = s.resolution;
    d.area[0] = 0;
    d.area[1] = 0;
    d.area[2] = d.xRange.max;
    d.area[3] = d.yRange.max;
    d.open = false;
    d.nextPage = 1;
    d.page = 0;
}

Device *deviceOf(SANE_Handle handle)
{
    return static_cast<Device *>(handle);
}

bool colour(const Device &d)
{
    return std::strcmp(d.mode, SANE_VALUE_SCAN_MODE_COLOR) == 0;
}

bool threePass(const Device &d)
{
    return colour(d) && d.settings.threePass.size() == 3;
}

int pixels(SANE_Word from, SANE_Word to, SANE_Word resolution)
{
    // Converts a millimetre span to pixels, rounded and at least 1: 0 to 40.64 mm at 25 dpi gives
    // 40, and at 10 dpi gives 16.
    return std::max(1, int(std::lround(SANE_UNFIX(to - from) / kMmPerInch * resolution)));
}

SANE_Parameters parametersOf(const Device &d)
{
    SANE_Parameters p = {};
    const int width = pixels(d.area[0], d.area[2], d.resolution);
    const int height = pixels(d.area[1], d.area[3], d.resolution);
    int samples = 1;
    if (threePass(d)) {
        // Frame 0 takes the first letter; with "GBR", frames 0, 1 and 2 are green, blue and red,
        // and any letter other than R or G gives blue.
        const char channel = d.settings.threePass[size_t(std::min(d.frame, 2))];
        p.format = channel == 'R' ? SANE_FRAME_RED : channel == 'G' ? SANE_FRAME_GREEN : SANE_FRAME_BLUE;
        // Only the third pass is marked last.
        p.last_frame = d.frame >= 2;
    } else {
        p.format = colour(d) ? SANE_FRAME_RGB : SANE_FRAME_GRAY;
        samples = colour(d) ? 3 : 1;
        p.last_frame = SANE_TRUE;
    }
    p.depth = d.depth;
    // With 40 pixels, 3 lost pixels and 8-bit grey, frontends are told 37 pixels per line while
    // each line still carries 40 bytes.
    p.pixels_per_line = std::max(1, width - d.settings.lostPixels);
    // Rounded up to whole bytes: 40 one-bit pixels need 5 bytes, and 40 RGB pixels at 16 bits need
    // 240.
    p.bytes_per_line = (width * samples * d.depth + 7) / 8;
    // -1 reports an unknown height; frameBytes still uses the area, so the frame still ends.
    p.lines = d.settings.unknownHeight ? -1 : height;
    return p;
}

// The picture's grey at a pixel of page `page`: the page's own grey, or
// squares of 10 mm, black and white, from the top left of the glass.
int greyAt(const Device &d, int x, int y)
{
    // A plain page is uniformly grey: page 3 gives 30, and page 26 wraps to 260 & 255 = 4.
    if (!d.settings.grid)
        return (d.page * 10) & 0xff;
    // Millimetres at the pixel's centre, measured from the glass origin; at 25 dpi pixel 0 lies at
    // 0.508 mm past the area's edge.
    const double mmX = SANE_UNFIX(d.area[0]) + (x + 0.5) * kMmPerInch / d.resolution;
    const double mmY = SANE_UNFIX(d.area[1]) + (y + 0.5) * kMmPerInch / d.resolution;
    // Squares whose indices add up to an even number are black, so (0, 0) is black and the square
    // at 10..20 mm across is white.
    return (int(mmX / 10) + int(mmY / 10)) % 2 ? 255 : 0;
}

// The colour of a grey: three channels that differ, so frames in the wrong
// order show.
int channelOf(int grey, int channel)
{
    // Grey 100 becomes 100, 107 and 155.
    return channel == 0 ? grey : channel == 1 ? grey * 3 / 4 + 32 : 255 - grey;
}

void putSample(std::vector<unsigned char> &line, int index, int value, int depth)
{
    if (depth == 16) {
        // The factor 257 maps 0..255 onto 0..65535, so 255 becomes 65535.
        const unsigned short wide = static_cast<unsigned short>(value * 257);
        std::memcpy(&line[size_t(index) * 2], &wide, sizeof wide); // in the machine's byte order
    } else if (depth == 8) {
        line[size_t(index)] = static_cast<unsigned char>(value);
    } else if (value != 0) {
        // Most significant bit first; zero values write nothing, which relies on makeLine clearing
        // the line first.
        line[size_t(index / 8)] |= static_cast<unsigned char>(0x80 >> (index % 8));
    }
}

void makeLine(Device &d, int y)
{
    const SANE_Parameters &p = d.parameters;
    const int width = pixels(d.area[0], d.area[2], d.resolution);
    // Clearing the whole line keeps the one-bit OR correct; the loop writes the full width,
    // ignoring lostPixels.
    d.line.assign(size_t(p.bytes_per_line), 0);
    for (int x = 0; x < width; ++x) {
        const int grey = greyAt(d, x, y);
        if (p.format == SANE_FRAME_GRAY) {
            // One bit: set is black.
            putSample(d.line, x, p.depth == 1 ? (grey < 128 ? 1 : 0) : grey, p.depth);
        } else if (p.format == SANE_FRAME_RGB) {
            for (int c = 0; c < 3; ++c)
                putSample(d.line, x * 3 + c, channelOf(grey, c), p.depth);
        } else {
            const int c = p.format == SANE_FRAME_RED ? 0 : p.format == SANE_FRAME_GREEN ? 1 : 2;
            putSample(d.line, x, channelOf(grey, c), p.depth);
        }
    }
    // read rebuilds only when a byte falls on another row, so each row is made once even across
    // calls.
    d.lineNumber = y;
}

long long frameBytes(const Device &d)
{
    // With 5 bytes per line and 30 lines this is 150; it uses the area rather than p.lines, so it
    // is also valid when the height is unknown.
    return static_cast<long long>(d.parameters.bytes_per_line) * pixels(d.area[1], d.area[3], d.resolution);
}

bool released()
{
    struct stat info;
    // The device counts as let go as soon as sheetfault.release exists in the configuration
    // folder.
    return ::stat(g_releasePath.c_str(), &info) == 0;
}

// A line for the tests in sheetfault.calls.
void noteCall(const std::string &line)
{
    // Opened in append mode on each call, so the notes from successive calls accumulate.
    if (FILE *calls = std::fopen((configDir() + "/sheetfault.calls").c_str(), "a")) {
        std::fputs((line + "\n").c_str(), calls);
        std::fclose(calls);
    }
}

void wait(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

SANE_Status setValue(Device &d, SANE_Int index, void *value, SANE_Int *info)
{
    // Only an exact match with a list entry is accepted, and the stored text is copied from that
    // entry.
    if (index == OptSource || index == OptMode) {
        const char *text = static_cast<const char *>(value);
        for (const SANE_String_Const *entry = d.options[index].constraint.string_list; *entry; ++entry) {
            if (std::strcmp(*entry, text) == 0) {
                std::snprintf(index == OptSource ? d.source : d.mode, kTextSize, "%s", *entry);
                *info |= SANE_INFO_RELOAD_PARAMS;
                return SANE_STATUS_GOOD;
            }
        }
        return SANE_STATUS_INVAL;
    }
    const SANE_Word word = *static_cast<SANE_Word *>(value);
    if (index == OptDepth) {
        // Only 1, 8 and 16 are accepted; any other depth is refused and left unchanged.
        if (std::find(g_depths + 1, g_depths + 1 + g_depths[0], word) == g_depths + 1 + g_depths[0])
            return SANE_STATUS_INVAL;
        d.depth = word;
        *info |= SANE_INFO_RELOAD_PARAMS;
        return SANE_STATUS_GOOD;
    }
    // A number out of its range is brought into it, as a device rounds.
    const SANE_Range &range = *d.options[index].constraint.range;
    // Resolution 2000 becomes 1200 with SANE_INFO_INEXACT, and a tl-x of -5 mm becomes 0.
    const SANE_Word kept = std::max(range.min, std::min(word, range.max));
    if (kept != word)
        *info |= SANE_INFO_INEXACT;
    *info |= SANE_INFO_RELOAD_PARAMS;
    if (index == OptResolution)
        d.resolution = kept;
    else
        d.area[index - OptTlX] = kept;
    return SANE_STATUS_GOOD;
}

SANE_Status getValue(const Device &d, SANE_Int index, void *value)
{
    switch (index) {
    case OptCount:
        *static_cast<SANE_Word *>(value) = OptEnd;
        break;
    case OptSource:
        // Strings are copied as a full kTextSize bytes, the size their descriptors declare.
        std::memcpy(value, d.source, kTextSize);
        break;
    case OptMode:
        std::memcpy(value, d.mode, kTextSize);
        break;
    case OptDepth:
        *static_cast<SANE_Word *>(value) = d.depth;
        break;
    case OptResolution:
        *static_cast<SANE_Word *>(value) = d.resolution;
        break;
    default:
        *static_cast<SANE_Word *>(value) = d.area[index - OptTlX];
        break;
    }
    return SANE_STATUS_GOOD;
}

} // namespace

extern "C" {

SANE_Status sane_sheetfault_init(SANE_Int *version, SANE_Auth_Callback)
{
    if (version)
        *version = SANE_VERSION_CODE(1, 0, 0);
    // Re-reads the configuration on every init and rebuilds all four devices, but only the first
    // g_deviceCount are listed.
    readConfiguration();
    g_releasePath = configDir() + "/sheetfault.release";
    for (int d = 0; d < kMaxDevices; ++d) {
        setUp(d);
        g_list[d] = d < g_deviceCount ? &g_devices[d].description : nullptr;
    }
    g_list[kMaxDevices] = nullptr;
    return SANE_STATUS_GOOD;
}

void sane_sheetfault_exit() {}

SANE_Status sane_sheetfault_get_devices(const SANE_Device ***list, SANE_Bool)
{
    noteCall("get_devices");
    // Delays discovery by the configured "discovery" milliseconds, 0 by default.
    wait(g_discoveryMs);
    *list = g_list;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_sheetfault_open(SANE_String_Const name, SANE_Handle *handle)
{
    for (int index = 0; index < g_deviceCount; ++index) {
        Device &d = g_devices[index];
        // An empty name matches the first device in index order.
        if (name[0] != '\0' && std::strcmp(name, d.name) != 0)
            continue;
        // Checked before the busy test, so a device set to fail on open fails even when it is
        // free.
        if (d.settings.openStatus != SANE_STATUS_GOOD)
            return d.settings.openStatus;
        // Claims the device; a second open gets SANE_STATUS_DEVICE_BUSY until close clears the
        // flag.
        if (d.open.exchange(true))
            return SANE_STATUS_DEVICE_BUSY;
        *handle = &d;
        return SANE_STATUS_GOOD;
    }
    return SANE_STATUS_INVAL;
}

void sane_sheetfault_close(SANE_Handle handle)
{
    Device &d = *deviceOf(handle);
    // Ends any page but keeps nextPage, so a reopened device continues with the following page.
    d.page = 0;
    noteCall(std::string("close ") + d.name);
    d.open = false;
}

const SANE_Option_Descriptor *sane_sheetfault_get_option_descriptor(SANE_Handle handle, SANE_Int option)
{
    return option >= 0 && option < OptEnd ? &deviceOf(handle)->options[option] : nullptr;
}

SANE_Status sane_sheetfault_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action, void *value,
                                           SANE_Int *info)
{
    SANE_Int changed = 0;
    if (info)
        *info = 0;
    // info is cleared before validation, so even a refused call reports no flags.
    if (option < 0 || option >= OptEnd || !value)
        return SANE_STATUS_INVAL;
    Device &d = *deviceOf(handle);
    if (action == SANE_ACTION_GET_VALUE)
        return getValue(d, option, value);
    // Options are fixed while a page is in progress, from start until cancel or close.
    if (action != SANE_ACTION_SET_VALUE || option == OptCount || d.page != 0)
        return SANE_STATUS_INVAL;
    const SANE_Status status = setValue(d, option, value, &changed);
    if (info)
        *info = changed;
    return status;
}

SANE_Status sane_sheetfault_start(SANE_Handle handle)
{
    Device &d = *deviceOf(handle);
    // The next frame of a colour page scanned in three passes.
    if (d.page != 0 && threePass(d) && d.frameEnded && d.frame < 2) {
        // Only after the previous pass reached EOF: with "GBR" three starts give frames 0, 1 and
        // 2, and the fourth start begins the next page.
        ++d.frame;
    } else {
        const Settings &s = d.settings;
        // The page is refused without being used up, since nextPage stays put, so every later
        // start also returns SANE_STATUS_NO_DOCS.
        if (d.nextPage == s.failPage && s.failStatus == SANE_STATUS_NO_DOCS)
            return SANE_STATUS_NO_DOCS;
        if (d.nextPage > s.pages)
            return SANE_STATUS_NO_DOCS;
        // Page numbers start at 1; page 0 means no page.
        d.page = d.nextPage++;
        d.frame = 0;
    }
    d.frameEnded = false;
    d.offset = 0;
    d.lineNumber = -1;
    // Taken after frame is set, so the frame format matches the current pass.
    d.parameters = parametersOf(d);
    return SANE_STATUS_GOOD;
}

SANE_Status sane_sheetfault_get_parameters(SANE_Handle handle, SANE_Parameters *parameters)
{
    // Between pages the values come from the current options.
    const Device &d = *deviceOf(handle);
    *parameters = d.page != 0 ? d.parameters : parametersOf(d);
    return SANE_STATUS_GOOD;
}

SANE_Status sane_sheetfault_read(SANE_Handle handle, SANE_Byte *data, SANE_Int maxLength, SANE_Int *length)
{
    *length = 0;
    Device &d = *deviceOf(handle);
    Settings &s = d.settings;
    // Without a page, as after cancel or before start, reading reports cancellation.
    if (d.page == 0)
        return SANE_STATUS_CANCELLED;
    const long long total = frameBytes(d);
    // With a 150-byte frame, this holds once 75 bytes have been read.
    const bool halfway = d.offset >= total / 2;
    // Because the page stays set, every further read also returns the failure.
    if (d.page == s.failPage && halfway)
        return s.failStatus;
    if (d.page == s.brokenPage && halfway) {
        // A network scanner's backend whose connection broke answers at
        // once, without data, again and again.
        noteCall("empty read");
        return SANE_STATUS_GOOD;
    }
    // Each call returns no data after a short wait until the release file appears.
    if (d.page == s.holdPage && halfway && !released()) {
        // Nothing yet; the caller may ask again or stop.
        wait(kSliceMs);
        return SANE_STATUS_GOOD;
    }
    if (d.page == s.silentPage && halfway) {
        // The device stops answering, until its time is up or it is let go.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(s.silentMs);
        // Blocks inside one read call; with silentMs 0 only the release file ends the wait.
        while (!released() && (s.silentMs == 0 || std::chrono::steady_clock::now() < until))
            wait(kSliceMs);
        // Clearing the silent page makes the silence happen once per init.
        s.silentPage = 0;
    }
    // frameEnded lets a following start move on to the next three-pass frame.
    if (d.offset >= total) {
        d.frameEnded = true;
        return SANE_STATUS_EOF;
    }
    // Half a frame at most, so a failing page has been read in part; with a
    // pace, what a slice of it brings.
    const int pageMs = d.page == s.slowPage ? s.slowMs : s.pageMs;
    // Without a pace, half the frame per call (75 of 150 bytes); with a pace, one slice's share:
    // 150 bytes over 1000 ms give 3 bytes per call.
    long long count = std::max(1LL, total / 2);
    if (pageMs > 0)
        count = std::max(1LL, total * kSliceMs / pageMs);
    count = std::min({count, static_cast<long long>(maxLength), total - d.offset});
    // The wait matches the bytes handed out: 3 bytes at 1000 ms for 150 bytes is 20 ms.
    if (pageMs > 0)
        wait(int(count * pageMs / total));
    const int bytesPerLine = d.parameters.bytes_per_line;
    for (long long i = 0; i < count; ++i) {
        const long long at = d.offset + i;
        // The byte's row and column come from the frame offset: at 75 with 5 bytes per line, row
        // 15, column 0.
        const int y = int(at / bytesPerLine);
        if (y != d.lineNumber)
            makeLine(d, y);
        data[i] = d.line[size_t(at % bytesPerLine)];
    }
    d.offset += count;
    *length = SANE_Int(count);
    return SANE_STATUS_GOOD;
}

void sane_sheetfault_cancel(SANE_Handle handle)
{
    // Dropping the page also ends any three-pass sequence; nextPage is kept.
    deviceOf(handle)->page = 0;
}

SANE_Status sane_sheetfault_set_io_mode(SANE_Handle, SANE_Bool nonBlocking)
{
    // Only blocking reads are offered.
    return nonBlocking ? SANE_STATUS_UNSUPPORTED : SANE_STATUS_GOOD;
}

SANE_Status sane_sheetfault_get_select_fd(SANE_Handle, SANE_Int *)
{
    // There is no descriptor to wait on, so frontends must call read directly.
    return SANE_STATUS_UNSUPPORTED;
}

} // extern "C"
