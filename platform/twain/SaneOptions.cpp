/*
 * Reads and sets a SANE device's options by name, with every touch of the handle done inside a
 * lambda run by the device's call. The constructor learns the option count once from option 0, and
 * each later request rescans the descriptors up to that count for the named option. Results travel
 * back through shared_ptr storage that the lambda captures. So when the device does not answer,
 * the public methods fall back to empty values, SANE_UNIT_NONE, false or SANE_STATUS_IO_ERROR.
 */
#include "SaneOptions.h"

#include "SaneDevice.h"

#include <cstring>
#include <vector>

namespace {

struct Setting
{
    // Stays IO_ERROR until the device answers, and inexact is only set when the status is GOOD.
    SANE_Status status = SANE_STATUS_IO_ERROR;
    bool inexact = false;
};

// A value's bytes: an option's size, or a word.
SANE_Status setValue(SANE_Handle handle, int index, void *value, Setting *setting)
{
    // SANE_INFO_INEXACT in `info` means the backend stored a value near the one requested rather
    // than that value.
    SANE_Int info = 0;
    setting->status = sane_control_option(handle, index, SANE_ACTION_SET_VALUE, value, &info);
    setting->inexact = setting->status == SANE_STATUS_GOOD && (info & SANE_INFO_INEXACT);
    return setting->status;
}

} // namespace

SaneOptions::SaneOptions(std::shared_ptr<SaneDevice> device) : m_device(std::move(device))
{
    // The lambda holds its own reference, so the storage outlives this frame if the call runs on
    // after it.
    auto count = std::make_shared<SANE_Int>(0);
    if (m_device->call([count](SANE_Handle handle) {
            // Option 0 holds the number of options, itself included. On failure the count stays 0,
            // so find scans nothing and every option reads as absent.
            if (sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, count.get(), nullptr) != SANE_STATUS_GOOD)
                *count = 0;
        }))
        m_count = *count;
}

const SANE_Option_Descriptor *SaneOptions::find(SANE_Handle handle, int count, const QByteArray &name, int *index)
{
    // Descriptors are read afresh: setting one option may change the others.
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor *option = sane_get_option_descriptor(handle, i);
        if (!option || !option->name || std::strcmp(option->name, name.constData()) != 0)
            continue;
        // The first option with a matching name decides: if it is inactive or read-only the search
        // ends without a result instead of looking further.
        if (!SANE_OPTION_IS_ACTIVE(option->cap) || !SANE_OPTION_IS_SETTABLE(option->cap))
            return nullptr;
        *index = i;
        return option;
    }
    return nullptr;
}

bool SaneOptions::withOption(const char *name, OptionCall call) const
{
    // Count and name are copied into the lambda, so it depends on neither this object nor the
    // caller's string once it runs. When find fails, `call` gets index 0 and a null descriptor.
    return m_device->call([count = m_count, name = QByteArray(name), call = std::move(call)](SANE_Handle handle) {
        int index = 0;
        const SANE_Option_Descriptor *option = find(handle, count, name, &index);
        call(handle, index, option);
    });
}

double SaneOptions::numberOf(const SANE_Option_Descriptor *option, SANE_Word word)
{
    // A fixed word is 16.16, so 0x18000 gives 1.5; an int word is taken as it is.
    return option->type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : double(word);
}

bool SaneOptions::has(const char *name) const
{
    auto found = std::make_shared<bool>(false);
    // Assigning the pointer to the bool records whether the option was found.
    return withOption(name, [found](SANE_Handle, int, const SANE_Option_Descriptor *option) { *found = option; })
           && *found;
}

SANE_Unit SaneOptions::unit(const char *name) const
{
    auto unit = std::make_shared<SANE_Unit>(SANE_UNIT_NONE);
    return withOption(name,
                      [unit](SANE_Handle, int, const SANE_Option_Descriptor *option) {
                          if (option)
                              *unit = option->unit;
                      })
               ? *unit
               : SANE_UNIT_NONE;
}

QStringList SaneOptions::choices(const char *name) const
{
    auto list = std::make_shared<QStringList>();
    const bool answered = withOption(name, [list](SANE_Handle, int, const SANE_Option_Descriptor *option) {
        if (option && option->type == SANE_TYPE_STRING && option->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
            for (const SANE_String_Const *entry = option->constraint.string_list; *entry; ++entry)
                *list << QString::fromUtf8(*entry);
        }
    });
    return answered ? *list : QStringList();
}

bool SaneOptions::bounds(const char *name, double *min, double *max) const
{
    struct Bounds
    {
        bool known = false;
        double min = 0;
        double max = 0;
    };
    auto found = std::make_shared<Bounds>();
    const bool answered = withOption(name, [found](SANE_Handle, int, const SANE_Option_Descriptor *option) {
        if (!option || (option->type != SANE_TYPE_INT && option->type != SANE_TYPE_FIXED))
            return;
        // A range gives its ends directly. A word list starts with its length, so {3, 300, 75,
        // 150} yields min 75 and max 300. An empty list, or any other constraint, leaves the
        // bounds unknown.
        if (option->constraint_type == SANE_CONSTRAINT_RANGE) {
            *found = {true, numberOf(option, option->constraint.range->min),
                      numberOf(option, option->constraint.range->max)};
        } else if (option->constraint_type == SANE_CONSTRAINT_WORD_LIST && option->constraint.word_list[0] > 0) {
            const SANE_Word *words = option->constraint.word_list;
            *found = {true, numberOf(option, words[1]), numberOf(option, words[1])};
            for (SANE_Int i = 2; i <= words[0]; ++i) {
                found->min = qMin(found->min, numberOf(option, words[i]));
                found->max = qMax(found->max, numberOf(option, words[i]));
            }
        }
    });
    if (!answered || !found->known)
        return false;
    *min = found->min;
    *max = found->max;
    return true;
}

SANE_Status SaneOptions::setText(const char *name, const QString &value, bool *inexact)
{
    auto setting = std::make_shared<Setting>();
    const bool answered = withOption(name, [setting, text = value.toUtf8()](SANE_Handle handle, int index,
                                                                            const SANE_Option_Descriptor *option) {
        if (!option || option->type != SANE_TYPE_STRING) {
            setting->status = SANE_STATUS_UNSUPPORTED;
            return;
        }
        // The text must be shorter than the option's size, leaving at least one byte for the
        // string's terminator.
        if (text.size() >= option->size) {
            setting->status = SANE_STATUS_INVAL;
            return;
        }
        QByteArray buffer = text;
        // The buffer is grown to the option's full size, the number of bytes SANE takes for the
        // value.
        buffer.resize(option->size);
        setValue(handle, index, buffer.data(), setting.get());
    });
    if (!answered)
        return SANE_STATUS_IO_ERROR;
    if (inexact)
        *inexact = setting->inexact;
    return setting->status;
}

SANE_Status SaneOptions::setNumber(const char *name, double value, bool *inexact)
{
    auto setting = std::make_shared<Setting>();
    const bool answered = withOption(name, [setting, value](SANE_Handle handle, int index,
                                                            const SANE_Option_Descriptor *option) {
        // Preset so that each early return below reports UNSUPPORTED.
        setting->status = SANE_STATUS_UNSUPPORTED;
        // Only single-word options qualify; word arrays are refused.
        if (!option || option->size != sizeof(SANE_Word))
            return;
        SANE_Word word = 0;
        // 2.5 becomes 3 for an int, 1.5 becomes 0x18000 for a fixed value, and any non-zero number
        // becomes SANE_TRUE for a bool. Other types are refused.
        if (option->type == SANE_TYPE_FIXED)
            word = SANE_FIX(value);
        else if (option->type == SANE_TYPE_INT)
            word = SANE_Word(qRound(value));
        else if (option->type == SANE_TYPE_BOOL)
            word = value != 0 ? SANE_TRUE : SANE_FALSE;
        else
            return;
        setValue(handle, index, &word, setting.get());
    });
    if (!answered)
        return SANE_STATUS_IO_ERROR;
    if (inexact)
        *inexact = setting->inexact;
    return setting->status;
}

QString SaneOptions::text(const char *name) const
{
    auto text = std::make_shared<QString>();
    const bool answered = withOption(name, [text](SANE_Handle handle, int index,
                                                  const SANE_Option_Descriptor *option) {
        if (!option || option->size <= 0)
            return;
        // The extra zero byte keeps a string terminated even if the device fills all `size` bytes.
        std::vector<char> buffer(size_t(option->size) + 1, '\0');
        if (sane_control_option(handle, index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) != SANE_STATUS_GOOD)
            return;
        SANE_Word word = 0;
        if (option->type == SANE_TYPE_STRING) {
            *text = QString::fromUtf8(buffer.data());
            return;
        }
        // A single word is shown as its number (fixed 0x18000 gives "1.5"); a word array is shown
        // as "0".
        if (option->size == sizeof(SANE_Word))
            std::memcpy(&word, buffer.data(), sizeof word);
        *text = QString::number(option->size == sizeof(SANE_Word) ? numberOf(option, word) : 0.0);
    });
    return answered ? *text : QString();
}

double SaneOptions::number(const char *name) const
{
    auto number = std::make_shared<double>(0);
    const bool answered = withOption(name, [number](SANE_Handle handle, int index,
                                                    const SANE_Option_Descriptor *option) {
        // Any failure, a string option or an array leaves the result at 0.
        if (!option || option->size != sizeof(SANE_Word) || option->type == SANE_TYPE_STRING)
            return;
        SANE_Word word = 0;
        if (sane_control_option(handle, index, SANE_ACTION_GET_VALUE, &word, nullptr) == SANE_STATUS_GOOD)
            *number = numberOf(option, word);
    });
    return answered ? *number : 0;
}
