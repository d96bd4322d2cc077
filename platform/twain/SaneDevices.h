#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// The SANE library for one load of the source manager: sane_init on the
// first listing, sane_exit when this object goes (the library's unload).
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

    // Every device SANE reaches now, local and on the network.
    QVector<Device> list();

private:
    bool m_initialised = false;
};
