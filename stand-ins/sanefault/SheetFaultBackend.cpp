// A SANE backend whose feeder fails on demand; see README.md.
#include <sane/sane.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 30;
constexpr int kPageBytes = kWidth * kHeight;

struct Feeder
{
    int pages = 10;
    int failPage = 0;
    SANE_Status failStatus = SANE_STATUS_GOOD;
    int silentPage = 0;
    int silentMs = 0; // 0: for good
    int discoveryMs = 0;
    int nextPage = 1; // the page sane_start takes
    int page = 0;     // being read, 0 when none
    int offset = 0;   // bytes of it read
    bool open = false;
};

Feeder g_feeder;

SANE_Device g_device = {"sheetfault:0", "Sheets", "fault scanner", "sheetfed scanner"};
const SANE_Device *g_devices[] = {&g_device, nullptr};

SANE_Option_Descriptor g_count = {"", "Number of options", "", SANE_TYPE_INT, SANE_UNIT_NONE,
                                  sizeof(SANE_Word), SANE_CAP_SOFT_DETECT, SANE_CONSTRAINT_NONE, {nullptr}};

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
    return dirs ? std::string(dirs).substr(0, std::string(dirs).find(':')) : std::string(".");
}

void readConfiguration()
{
    g_feeder = Feeder();
    FILE *file = std::fopen((configDir() + "/sheetfault.conf").c_str(), "r");
    if (!file)
        return;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        int number = 0;
        char status[64] = {};
        if (std::sscanf(line, "pages %d", &number) == 1) {
            g_feeder.pages = number;
        } else if (std::sscanf(line, "fail %d %63s", &number, status) == 2) {
            g_feeder.failPage = number;
            g_feeder.failStatus = statusNamed(status);
        } else if (std::sscanf(line, "silent %d", &number) == 1) {
            g_feeder.silentPage = number;
            std::sscanf(line, "silent %*d %d", &g_feeder.silentMs);
        } else if (std::sscanf(line, "discovery %d", &number) == 1) {
            g_feeder.discoveryMs = number;
        }
    }
    std::fclose(file);
}

} // namespace

extern "C" {

SANE_Status sane_sheetfault_init(SANE_Int *version, SANE_Auth_Callback)
{
    if (version)
        *version = SANE_VERSION_CODE(1, 0, 0);
    readConfiguration();
    return SANE_STATUS_GOOD;
}

void sane_sheetfault_exit() {}

SANE_Status sane_sheetfault_get_devices(const SANE_Device ***list, SANE_Bool)
{
    if (FILE *calls = std::fopen((configDir() + "/sheetfault.calls").c_str(), "a")) {
        std::fputs("get_devices\n", calls);
        std::fclose(calls);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(g_feeder.discoveryMs));
    *list = g_devices;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_sheetfault_open(SANE_String_Const name, SANE_Handle *handle)
{
    if (name[0] != '\0' && std::strcmp(name, g_device.name) != 0)
        return SANE_STATUS_INVAL;
    if (g_feeder.open)
        return SANE_STATUS_DEVICE_BUSY;
    g_feeder.open = true;
    *handle = &g_feeder;
    return SANE_STATUS_GOOD;
}

void sane_sheetfault_close(SANE_Handle)
{
    g_feeder.open = false;
    g_feeder.page = 0;
}

const SANE_Option_Descriptor *sane_sheetfault_get_option_descriptor(SANE_Handle, SANE_Int option)
{
    return option == 0 ? &g_count : nullptr;
}

SANE_Status sane_sheetfault_control_option(SANE_Handle, SANE_Int option, SANE_Action action, void *value,
                                           SANE_Int *info)
{
    if (info)
        *info = 0;
    if (option != 0 || action != SANE_ACTION_GET_VALUE)
        return SANE_STATUS_INVAL;
    *static_cast<SANE_Word *>(value) = 1;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_sheetfault_start(SANE_Handle)
{
    if (g_feeder.nextPage == g_feeder.failPage && g_feeder.failStatus == SANE_STATUS_NO_DOCS)
        return SANE_STATUS_NO_DOCS;
    if (g_feeder.nextPage > g_feeder.pages)
        return SANE_STATUS_NO_DOCS;
    g_feeder.page = g_feeder.nextPage++;
    g_feeder.offset = 0;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_sheetfault_get_parameters(SANE_Handle, SANE_Parameters *parameters)
{
    parameters->format = SANE_FRAME_GRAY;
    parameters->last_frame = SANE_TRUE;
    parameters->bytes_per_line = kWidth;
    parameters->pixels_per_line = kWidth;
    parameters->lines = kHeight;
    parameters->depth = 8;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_sheetfault_read(SANE_Handle, SANE_Byte *data, SANE_Int maxLength, SANE_Int *length)
{
    *length = 0;
    if (g_feeder.page == 0)
        return SANE_STATUS_INVAL;
    if (g_feeder.page == g_feeder.failPage && g_feeder.offset >= kPageBytes / 2)
        return g_feeder.failStatus;
    if (g_feeder.page == g_feeder.silentPage && g_feeder.offset >= kPageBytes / 2) {
        // The device stops answering; it may come back after a while.
        do
            std::this_thread::sleep_for(std::chrono::milliseconds(g_feeder.silentMs > 0 ? g_feeder.silentMs : 60000));
        while (g_feeder.silentMs == 0);
        g_feeder.silentPage = 0;
    }
    if (g_feeder.offset >= kPageBytes)
        return SANE_STATUS_EOF;
    // Half a page at most, so a failing page has been read in part.
    const int count = std::min(std::min(maxLength, kPageBytes / 2), kPageBytes - g_feeder.offset);
    std::memset(data, g_feeder.page * 10, size_t(count));
    g_feeder.offset += count;
    *length = count;
    return SANE_STATUS_GOOD;
}

void sane_sheetfault_cancel(SANE_Handle)
{
    g_feeder.page = 0;
}

SANE_Status sane_sheetfault_set_io_mode(SANE_Handle, SANE_Bool nonBlocking)
{
    return nonBlocking ? SANE_STATUS_UNSUPPORTED : SANE_STATUS_GOOD;
}

SANE_Status sane_sheetfault_get_select_fd(SANE_Handle, SANE_Int *)
{
    return SANE_STATUS_UNSUPPORTED;
}

} // extern "C"
