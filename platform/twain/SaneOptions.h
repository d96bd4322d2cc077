#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sane/sane.h>

// The options of an open SANE device, reached by their standard names. Only
// active, settable options count as present.
class SaneOptions
{
public:
    explicit SaneOptions(SANE_Handle handle);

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
    const SANE_Option_Descriptor *find(const char *name, int *index = nullptr) const;
    SANE_Status set(int index, void *value, bool *inexact);

    SANE_Handle m_handle;
    int m_count = 0;
};
