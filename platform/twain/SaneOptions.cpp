#include "SaneOptions.h"

#include <cstring>
#include <vector>

SaneOptions::SaneOptions(SANE_Handle handle) : m_handle(handle)
{
    SANE_Int count = 0;
    if (sane_control_option(m_handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) == SANE_STATUS_GOOD)
        m_count = count;
}

const SANE_Option_Descriptor *SaneOptions::find(const char *name, int *index) const
{
    // Descriptors are read afresh: setting one option may change the others.
    for (int i = 1; i < m_count; ++i) {
        const SANE_Option_Descriptor *option = sane_get_option_descriptor(m_handle, i);
        if (!option || !option->name || std::strcmp(option->name, name) != 0)
            continue;
        if (!SANE_OPTION_IS_ACTIVE(option->cap) || !SANE_OPTION_IS_SETTABLE(option->cap))
            return nullptr;
        if (index)
            *index = i;
        return option;
    }
    return nullptr;
}

bool SaneOptions::has(const char *name) const
{
    return find(name) != nullptr;
}

SANE_Unit SaneOptions::unit(const char *name) const
{
    const SANE_Option_Descriptor *option = find(name);
    return option ? option->unit : SANE_UNIT_NONE;
}

QStringList SaneOptions::choices(const char *name) const
{
    QStringList list;
    const SANE_Option_Descriptor *option = find(name);
    if (option && option->type == SANE_TYPE_STRING && option->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
        for (const SANE_String_Const *entry = option->constraint.string_list; *entry; ++entry)
            list << QString::fromUtf8(*entry);
    }
    return list;
}

bool SaneOptions::bounds(const char *name, double *min, double *max) const
{
    const SANE_Option_Descriptor *option = find(name);
    if (!option || (option->type != SANE_TYPE_INT && option->type != SANE_TYPE_FIXED))
        return false;
    auto toNumber = [option](SANE_Word word) {
        return option->type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : double(word);
    };
    if (option->constraint_type == SANE_CONSTRAINT_RANGE) {
        *min = toNumber(option->constraint.range->min);
        *max = toNumber(option->constraint.range->max);
        return true;
    }
    if (option->constraint_type == SANE_CONSTRAINT_WORD_LIST && option->constraint.word_list[0] > 0) {
        *min = *max = toNumber(option->constraint.word_list[1]);
        for (SANE_Int i = 2; i <= option->constraint.word_list[0]; ++i) {
            *min = qMin(*min, toNumber(option->constraint.word_list[i]));
            *max = qMax(*max, toNumber(option->constraint.word_list[i]));
        }
        return true;
    }
    return false;
}

SANE_Status SaneOptions::set(int index, void *value, bool *inexact)
{
    SANE_Int info = 0;
    const SANE_Status status = sane_control_option(m_handle, index, SANE_ACTION_SET_VALUE, value, &info);
    if (inexact)
        *inexact = status == SANE_STATUS_GOOD && (info & SANE_INFO_INEXACT);
    return status;
}

SANE_Status SaneOptions::setText(const char *name, const QString &value, bool *inexact)
{
    int index = 0;
    const SANE_Option_Descriptor *option = find(name, &index);
    if (!option || option->type != SANE_TYPE_STRING)
        return SANE_STATUS_UNSUPPORTED;
    QByteArray buffer = value.toUtf8();
    if (buffer.size() >= option->size)
        return SANE_STATUS_INVAL;
    buffer.resize(option->size);
    return set(index, buffer.data(), inexact);
}

SANE_Status SaneOptions::setNumber(const char *name, double value, bool *inexact)
{
    int index = 0;
    const SANE_Option_Descriptor *option = find(name, &index);
    if (!option || option->size != sizeof(SANE_Word))
        return SANE_STATUS_UNSUPPORTED;
    SANE_Word word = 0;
    if (option->type == SANE_TYPE_FIXED)
        word = SANE_FIX(value);
    else if (option->type == SANE_TYPE_INT)
        word = SANE_Word(qRound(value));
    else if (option->type == SANE_TYPE_BOOL)
        word = value != 0 ? SANE_TRUE : SANE_FALSE;
    else
        return SANE_STATUS_UNSUPPORTED;
    return set(index, &word, inexact);
}

QString SaneOptions::text(const char *name) const
{
    int index = 0;
    const SANE_Option_Descriptor *option = find(name, &index);
    if (!option || option->size <= 0)
        return QString();
    std::vector<char> buffer(size_t(option->size) + 1, '\0');
    if (sane_control_option(m_handle, index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) != SANE_STATUS_GOOD)
        return QString();
    if (option->type == SANE_TYPE_STRING)
        return QString::fromUtf8(buffer.data());
    return QString::number(number(name));
}

double SaneOptions::number(const char *name) const
{
    int index = 0;
    const SANE_Option_Descriptor *option = find(name, &index);
    if (!option || option->size != sizeof(SANE_Word) || option->type == SANE_TYPE_STRING)
        return 0;
    SANE_Word word = 0;
    if (sane_control_option(m_handle, index, SANE_ACTION_GET_VALUE, &word, nullptr) != SANE_STATUS_GOOD)
        return 0;
    return option->type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : double(word);
}
