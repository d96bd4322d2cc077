#include "SaneDevices.h"

#include "LibraryPin.h"

#include <QCoreApplication>
#include <QStringList>
#include <QVariant>

#include <sane/sane.h>

namespace {

// Only Qt's own types go into the property: it outlives this library.
constexpr char kKeptList[] = "sheetSaneDevices";

} // namespace

SaneDevices::~SaneDevices()
{
    if (m_initialised && !LibraryPin::held())
        sane_exit();
}

QVector<SaneDevices::Device> SaneDevices::list()
{
    if (!m_initialised) {
        SANE_Int version = 0;
        if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
            return {};
        m_initialised = true;
    }
    QCoreApplication *app = QCoreApplication::instance();
    const QVariant kept = app ? app->property(kKeptList) : QVariant();
    QVector<Device> devices;
    if (kept.isValid()) {
        for (const QVariant &entry : kept.toList()) {
            const QStringList fields = entry.toStringList();
            if (fields.size() == 3)
                devices.append({fields[0].toUtf8(), fields[1], fields[2]});
        }
        return devices;
    }
    bool asked = false;
    devices = discover(&asked);
    if (app && asked) {
        QVariantList entries;
        for (const Device &device : qAsConst(devices))
            entries.append(QStringList{QString::fromUtf8(device.name), device.vendor, device.model});
        app->setProperty(kKeptList, entries);
    }
    return devices;
}

QVector<SaneDevices::Device> SaneDevices::discover(bool *asked)
{
    QVector<Device> devices;
    const SANE_Device **list = nullptr;
    *asked = sane_get_devices(&list, SANE_FALSE) == SANE_STATUS_GOOD && list;
    if (!*asked)
        return devices;
    for (const SANE_Device **device = list; *device; ++device) {
        if (!(*device)->name)
            continue;
        devices.append({QByteArray((*device)->name), QString::fromUtf8((*device)->vendor),
                        QString::fromUtf8((*device)->model)});
    }
    return devices;
}
