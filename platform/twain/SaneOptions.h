#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <sane/sane.h>

class SaneDevice;

// The options of an open SANE device, reached by their standard names. Only
// active, settable options count as present. Every reading and setting is a
// bounded call into the device (SaneDevice::call); once the device has not
// answered, options read as absent and settings fail with
// SANE_STATUS_IO_ERROR.
class SaneOptions
{
public:
    explicit SaneOptions(std::shared_ptr<SaneDevice> device);

    bool has(const char *name) const;
    SANE_Unit unit(const char *name) const;
    // The values a string option allows.
    QStringList choices(const char *name) const;
    // The bounds of a numeric option: its range, or the ends of its list.
    bool bounds(const char *name, double *min, double *max) const;

    // SANE_STATUS_GOOD, or the device's answer; `inexact` when the device
    // took a value near the one asked for.
    SANE_Status setText(const char *name, const QString &value, bool *inexact = nullptr);
    SANE_Status setNumber(const char *name, double value, bool *inexact = nullptr);

    // The current value as text ("" when the option is not present).
    QString text(const char *name) const;
    double number(const char *name) const;

private:
    // Inside the device: the handle, the option's index and its descriptor
    // (null when the device has no such option, active and settable).
    using OptionCall = std::function<void(SANE_Handle handle, int index, const SANE_Option_Descriptor *option)>;

    // Runs `call` in the device for option `name`; false when the device
    // did not answer. What `call` hands back it writes to memory it shares.
    bool withOption(const char *name, OptionCall call) const;
    static const SANE_Option_Descriptor *find(SANE_Handle handle, int count, const QByteArray &name, int *index);
    static double numberOf(const SANE_Option_Descriptor *option, SANE_Word word);

    std::shared_ptr<SaneDevice> m_device;
    int m_count = 0;
};
