/*
 * Names the exception categories of each review mode, and the widgets that display them, from one
 * table per mode whose index is the category number. name joins a category's stem with a role
 * suffix and an index, and decode reverses that using only the current mode's stems. Categories
 * outside a table give empty stems and names.
 */
#include "ExceptionItemName.h"

#include <QStringList>
#include <QVector>

#include <algorithm>

namespace {

// Object-name stem and display name of one category.
struct Category
{
    const char *stem;
    const char *name;
};

// Normal mode and any unlisted mode share the normal table; the last entry of each table is
// Handled.
const QVector<Category> &categories(ExceptionItemName::Mode mode)
{
    static const QVector<Category> normal{
        {"IdUnrecognized", "准考证号无法识别"}, {"IdRepeat", "准考证号重复"},   {"Miss", "缺考"},
        {"ImageError", "扫描图像不合格"},       {"Tips", "客观题异常"},         {"SheetChooseError", "选做题异常"},
        {"Handled", "已处理"}};
    static const QVector<Category> hand{
        {"IdUnrecognized", "准考证号无法识别"}, {"IdRepeat", "准考证号重复"},       {"Miss", "缺考"},
        {"ImageError", "扫描图像不合格"},       {"Tips", "客观题异常"},             {"SheetChooseError", "选做题异常"},
        {"ReadSujectError", "主观题异常"},      {"Handled", "已处理"}};
    static const QVector<Category> sheet{
        {"SheetImageError", "扫描图像不合格"}, {"SheetPageUnrecognized", "页码无法识别"},
        {"SheetIdUnrecognized", "准考证号无法识别"}, {"SheetRepeat", "重复异常"},
        {"SheetPageMiss", "缺页"},              {"SheetMiss", "缺考"},
        {"SheetObjError", "客观题异常"},        {"SheetChooseError", "选做题异常"},
        {"SheetSubjectError", "主观题异常"},    {"Handled", "已处理"}};
    switch (mode) {
    case ExceptionItemName::Mode::Hand: return hand;
    case ExceptionItemName::Mode::Sheet: return sheet;
    case ExceptionItemName::Mode::Normal: break;
    }
    return normal;
}

QString secondActionStem(ExceptionItemName::Mode mode)
{
    return mode == ExceptionItemName::Mode::Sheet ? QStringLiteral("SheetMissUnHandle") : QStringLiteral("MissUnHandle");
}

// One object-name prefix, with the category and role it decodes to.
struct Prefix
{
    QString text;
    int category;
    ExceptionItemName::Role role;
};

} // namespace

QString ExceptionItemName::stem(Mode mode, int category)
{
    const QVector<Category> &list = categories(mode);
    return category >= 0 && category < list.size() ? QString::fromUtf8(list.at(category).stem) : QString();
}

QString ExceptionItemName::categoryName(Mode mode, int category)
{
    const QVector<Category> &list = categories(mode);
    return category >= 0 && category < list.size() ? QString::fromUtf8(list.at(category).name) : QString();
}

QString ExceptionItemName::title(Mode mode, int category, int items)
{
    QString text = QStringLiteral("\t\t") + categoryName(mode, category);
    // Normal category 1 with 3 items gives "\t\t准考证号重复（3）"; with 0 items no count is added.
    if (items > 0)
        text += QStringLiteral("（%1）").arg(items);
    return text;
}

int ExceptionItemName::absentCategory(Mode mode)
{
    // The Miss category: index 5 in the sheet table and 2 in the others.
    return mode == Mode::Sheet ? 5 : 2;
}

int ExceptionItemName::handledCategory(Mode mode)
{
    // The last table index: 6 for normal, 7 for hand and 9 for sheet.
    return categories(mode).size() - 1;
}

QString ExceptionItemName::name(Mode mode, int category, int index, Role role)
{
    const QString number = QString::number(index);
    switch (role) {
    case Role::Item: return stem(mode, category) + number;
    case Role::Action: return stem(mode, category) + QStringLiteral("Handle") + number;
    // The second action ignores the category: name(Sheet, 5, 3, SecondAction) is
    // "SheetMissUnHandle3", which decode maps back to the absent category.
    case Role::SecondAction: return secondActionStem(mode) + number;
    }
    return QString();
}

ExceptionItemName::Decoded ExceptionItemName::decode(Mode mode, const QString &objectName)
{
    // Longest prefix first: "SheetMissUnHandle" before "SheetMissHandle"
    // before "SheetMiss", and stems shared by modes only in their own mode.
    QVector<Prefix> prefixes;
    const QVector<Category> &list = categories(mode);
    for (int i = 0; i < list.size(); ++i) {
        const QString stemText = QString::fromUtf8(list.at(i).stem);
        prefixes.append({stemText, i, Role::Item});
        prefixes.append({stemText + QStringLiteral("Handle"), i, Role::Action});
    }
    prefixes.append({secondActionStem(mode), absentCategory(mode), Role::SecondAction});
    // stable_sort keeps table order among prefixes of equal length.
    std::stable_sort(prefixes.begin(), prefixes.end(),
                     [](const Prefix &a, const Prefix &b) { return a.text.size() > b.text.size(); });

    for (const Prefix &prefix : qAsConst(prefixes)) {
        if (!objectName.startsWith(prefix.text))
            continue;
        const QString digits = objectName.mid(prefix.text.size());
        bool ok = false;
        const int index = digits.toInt(&ok);
        // The rest must be a plain non-negative number, so "Miss07" and a bare "Miss" are skipped;
        // "SheetMissUnHandle2" also fails against "SheetMiss" because "UnHandle2" is no number.
        if (!ok || digits.isEmpty() || index < 0 || QString::number(index) != digits)
            continue;
        return {prefix.category, index, prefix.role};
    }
    // No matching prefix gives a default-constructed Decoded.
    return {};
}
