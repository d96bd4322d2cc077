#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// The SANE library for one load of the source manager: sane_init on the
// first listing, sane_exit when this object goes (the library's unload),
// unless a reader was left inside a device (LibraryPin).
//
// Asking every backend for its devices can take seconds, so it is done once
// per process: the list is kept on the application object, which outlives
// the library's unloads, and later loads list it again without asking.
// sane_open needs no listing, so the devices of a kept list open as before.
class SaneDevices
{
public:
    struct Device
    {
        QByteArray name; // what sane_open takes
        QString vendor;
        QString model;
    };

    SaneDevices() = default;
    ~SaneDevices();
    SaneDevices(const SaneDevices &) = delete;
    SaneDevices &operator=(const SaneDevices &) = delete;

    // Every device SANE reached when this process first asked, local and on
    // the network.
    QVector<Device> list();

private:
    // `asked`: SANE answered; a failed listing is not kept.
    static QVector<Device> discover(bool *asked);

    bool m_initialised = false;
};
