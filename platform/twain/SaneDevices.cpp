#include "SaneDevices.h"

#include <sane/sane.h>

SaneDevices::~SaneDevices()
{
    if (m_initialised)
        sane_exit();
}

QVector<SaneDevices::Device> SaneDevices::list()
{
    QVector<Device> devices;
    if (!m_initialised) {
        SANE_Int version = 0;
        if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
            return devices;
        m_initialised = true;
    }
    const SANE_Device **list = nullptr;
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list)
        return devices;
    for (const SANE_Device **device = list; *device; ++device) {
        if (!(*device)->name)
            continue;
        devices.append({QByteArray((*device)->name), QString::fromUtf8((*device)->vendor),
                        QString::fromUtf8((*device)->model)});
    }
    return devices;
}
