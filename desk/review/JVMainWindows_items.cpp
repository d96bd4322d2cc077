/*
 * Builds the rows of the exception tool boxes for the Normal, Hand and Sheet review modes.
 * buildErrorItems takes one category's list, gives its group one shared style sheet, and hands
 * SetSubItems a factory that makes rows on demand: first an ignore-all row for the objective
 * category when its list has items, then one row per item. rowSpec decides each row's button
 * widths, looks and click targets by mode and category. makeButton applies those through a "look"
 * property that the shared sheet matches, and tags each button with its item's identity.
 */
#include "JVMainWindows.h"

#include "ErrorHandleItem.h"
#include "ExceptionItemName.h"
#include "TNToolBox.h"
#include "TNToolBoxItem.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>

// The rows of the exception tool boxes: one group per category, one row per
// item of its list.

namespace {

using Mode = ReviewLoader::Mode;
using Role = ExceptionItemName::Role;

// Each value maps through lookName to a "look" property value that lookRules matches.
enum class Look { Item20, Item12, Item10, ItemLeft, ItemRight, Link, Kind10 };
// The slot an action button's click reaches: none, OnDeleteItem or OnSelectErrorItem.
enum class Target { None, Delete, Select };

// A width below 0 leaves the width to the layout. When hand is false, the button shows the arrow
// cursor.
struct ButtonSpec
{
    QString text;
    int width;
    Look look;
    bool hand;
    Target target;
};

// absent adds a second kNotAbsent button, and spacing is the gap between the row's buttons.
struct RowSpec
{
    ButtonSpec item;
    ButtonSpec action;
    bool absent;
    int spacing;
};

QString lookName(Look look)
{
    switch (look) {
    case Look::Item20: return QStringLiteral("item20");
    case Look::Item12: return QStringLiteral("item12");
    case Look::Item10: return QStringLiteral("item10");
    case Look::ItemLeft: return QStringLiteral("itemLeft");
    case Look::ItemRight: return QStringLiteral("itemRight");
    case Look::Link: return QStringLiteral("link");
    case Look::Kind10: return QStringLiteral("kind10");
    }
    return QString();
}

// The rules of one look, for the buttons whose "look" property names it.
QString lookRules(Look look)
{
    // The selector applies the rules only to buttons whose property matches, for example
    // QPushButton[look="link"].
    const QString button = QStringLiteral("QPushButton[look=\"%1\"]").arg(lookName(look));
    const QString base = QStringLiteral("font: 10pt \"Microsoft YaHei\";border:none;background:transparent;");
    const QString dark = QStringLiteral("color:rgb(51, 51, 51);");
    // The item looks are left-aligned with their own padding and keep the same dark colour on
    // hover and press, so they never appear to change.
    const auto item = [&](int padding) {
        const QString same = QStringLiteral("{color:rgb(51, 51, 51);}");
        return button + QStringLiteral("{") + base + dark
            + QStringLiteral("text-align:left;padding-left:%1px;}").arg(padding) + button + QStringLiteral(":hover") + same
            + button + QStringLiteral(":pressed") + same;
    };
    switch (look) {
    case Look::Item20: return item(20);
    case Look::Item12: return item(12);
    case Look::Item10: return item(10);
    case Look::ItemLeft: return button + QStringLiteral("{") + base + dark + QStringLiteral("text-align:left;}");
    case Look::ItemRight: return button + QStringLiteral("{") + base + dark + QStringLiteral("text-align:right;}");
    case Look::Kind10:
        return button + QStringLiteral("{") + base + dark + QStringLiteral("text-align:left;padding-left:10px;}");
    // Link text is blue and is underlined only on hover and press.
    case Look::Link: {
        const QString link = QStringLiteral("{color:rgba(26, 158, 255, 1);text-decoration:underline;}");
        return button + QStringLiteral("{") + base + QStringLiteral("color:rgba(26, 158, 255, 1);}") + button
            + QStringLiteral(":hover") + link + button + QStringLiteral(":pressed") + link;
    }
    }
    return QString();
}

// One sheet on a group's content styles all its rows: a sheet per button
// would be parsed once per button. Rows and buttons draw no border. Every
// part is a rule: declarations outside a rule would void the whole sheet.
QString contentStyle()
{
    // The sheet is built on first use and reused, so buildErrorItems can compare it against the
    // group's current sheet.
    static const QString sheet = [] {
        QString text = QStringLiteral("*{border-width: 0px;}");
        for (Look look : {Look::Item20, Look::Item12, Look::Item10, Look::ItemLeft, Look::ItemRight, Look::Link,
                          Look::Kind10})
            text += lookRules(look);
        return text;
    }();
    return sheet;
}

void setLook(QPushButton *button, Look look)
{
    // Set before the button is shown, so the property selector applies when the button is first
    // polished.
    button->setProperty("look", lookName(look));
}

// All three text buttons are links wired to OnDeleteItem. kIdle has no text, free width, the arrow
// cursor and no connection.
const ButtonSpec kDelete{QStringLiteral("删除"), 60, Look::Link, true, Target::Delete};
const ButtonSpec kAbsent{QStringLiteral("缺考"), 50, Look::Link, true, Target::Delete};
const ButtonSpec kNotAbsent{QStringLiteral("非缺考"), 40, Look::Link, true, Target::Delete};
const ButtonSpec kIdle{QString(), -1, Look::Link, false, Target::None};

// Item buttons get their text from the item's m_sysid, not from the spec.
ButtonSpec item(int width, Look look)
{
    return {QString(), width, look, true, Target::None};
}

// The kind button of the modes whose kind texts run to eight characters
// ("准考证号无法识别"): the text and its 10 px padding whole.
constexpr int kLongKindWidth = 124;

// A kind button opens the item, just as the item button does.
ButtonSpec kind(int width)
{
    return {QString(), width, Look::Kind10, true, Target::Select};
}

// For example, Hand category 7 gives an 80 px left-aligned item plus a 124 px kind button with no
// gap. Unlisted categories fall to the defaults: a 135 px Item20 with delete in Normal and Sheet,
// a 90 px Item10 with delete in Hand. Absent rows are Normal 2, Hand 2 and Sheet 5.
RowSpec rowSpec(Mode mode, int category)
{
    switch (mode) {
    case Mode::Normal:
        switch (category) {
        case 2: return {item(90, Look::Item12), kAbsent, true, 0};
        // Normal category 4 gets a 60 px link wired to nothing; the same button in Hand category 4
        // deletes.
        case 4: return {item(135, Look::Item20), {QString(), 60, Look::Link, true, Target::None}, false, 5};
        case 5: return {item(135, Look::Item20), kIdle, false, 5};
        case 6: return {item(90, Look::ItemRight), kind(kLongKindWidth), false, 0};
        default: return {item(135, Look::Item20), kDelete, false, 5};
        }
    case Mode::Hand:
        switch (category) {
        case 2: return {item(90, Look::ItemLeft), kAbsent, true, 0};
        case 4: return {item(135, Look::Item20), {QString(), 60, Look::Link, true, Target::Delete}, false, 5};
        case 5:
        case 6: return {item(135, Look::Item20), kIdle, false, 5};
        case 7: return {item(80, Look::ItemLeft), kind(kLongKindWidth), false, 0};
        default: return {item(90, Look::Item10), kDelete, false, 5};
        }
    case Mode::Sheet:
        switch (category) {
        case 5: return {item(90, Look::Item12), kAbsent, true, 0};
        case 6:
        case 7:
        case 8: return {item(135, Look::Item20), kIdle, false, 5};
        case 9: return {item(90, Look::ItemRight), kind(120), false, 0};
        default: return {item(135, Look::Item20), kDelete, false, 5};
        }
    }
    return {};
}

// The kind of exception a handled item had.
QString kindText(Mode mode, int errorCode)
{
    // Codes 2 and 8, unlisted codes, and some codes in certain modes give an empty text.
    switch (errorCode) {
    case 1: return QStringLiteral("扫描图像不合格");
    case 3: return mode == Mode::Sheet ? QStringLiteral("准考证无法识别") : QStringLiteral("准考证号无法识别");
    case 4: return QStringLiteral("缺考");
    case 5: return mode == Mode::Sheet ? QStringLiteral("重复异常") : QStringLiteral("准考证号重复");
    case 6: return QStringLiteral("客观题异常");
    case 7: return mode == Mode::Sheet ? QStringLiteral("页码无法识别") : QString();
    case 9: return QStringLiteral("选做题异常");
    case 10: return mode == Mode::Normal ? QString() : QStringLiteral("主观题异常");
    default: return QString();
    }
}

int objectiveCategory(Mode mode)
{
    // The category that gets the ignore-all row.
    return mode == Mode::Sheet ? 6 : 4;
}

// The item's identity, so an action finds its row even after a reload.
void markIdentity(QPushButton *button, const StuScanInfo &info)
{
    // The guid is stored only when present, while sysid, page and error code are always stored.
    if (!info.m_guid.isEmpty())
        button->setProperty("rowGuid", info.m_guid);
    button->setProperty("rowStusysid", info.m_sysid);
    button->setProperty("rowPage", info.m_sheet);
    button->setProperty("rowErrorCode", info.m_errorCode);
}

QPushButton *makeButton(const ButtonSpec &spec, const QString &text, const QString &name, const StuScanInfo &info)
{
    // The button is created without a parent; adding it to the row's layout gives it one.
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    if (spec.width >= 0)
        button->setFixedWidth(spec.width);
    setLook(button, spec.look);
    // Styled buttons show the hand; one that leads nowhere keeps the arrow.
    if (!spec.hand)
        button->setCursor(Qt::ArrowCursor);
    markIdentity(button, info);
    return button;
}

} // namespace

void JVMainWindows::ToolBoxSetErrorItems(int category)
{
    // The three entry points differ only in the mode passed on.
    buildErrorItems(Mode::Normal, category);
}

void JVMainWindows::ToolBoxSetHandErrorItems(int category)
{
    buildErrorItems(Mode::Hand, category);
}

void JVMainWindows::ToolBoxSetSheetErrorItems(int category)
{
    buildErrorItems(Mode::Sheet, category);
}

void JVMainWindows::buildErrorItems(Mode mode, int category)
{
    const QList<TNToolBoxItem *> &groups = reviewGroups(mode);
    // Out-of-range categories, whether for the groups or for the loader's count, leave the group
    // untouched.
    if (category < 0 || category >= groups.size() || category >= ReviewLoader::categoryCount(mode))
        return;
    const QList<StuScanInfo> list = reviewList(mode, category);
    TNToolBoxItem *group = groups.at(category);
    const bool hand = mode == Mode::Hand;

    // Rows are 32 high, 219 wide in Normal mode and 240 otherwise.
    group->ClearSubItems();
    group->SetSubItemSize(32, mode == Mode::Normal ? 219 : 240);
    // Setting the sheet again only when it differs avoids parsing it again.
    if (group->m_pContent->styleSheet() != contentStyle())
        group->m_pContent->setStyleSheet(contentStyle());
    // The scroll area is 300 high in Hand mode and 250 in Sheet mode.
    if (mode != Mode::Normal)
        group->GetScrollArea()->setFixedSize(240, hand ? 300 : 250);

    // The rows are made as they come into view, from the list as it is now.
    const int first = category == objectiveCategory(mode) && !list.isEmpty() ? 1 : 0;
    QWidget *content = group->m_pContent;
    group->SetSubItems(list.size() + first, [this, mode, category, list, first, content](int row) {
        return row < first ? makeIgnoreAllRow(mode, content)
                           : makeErrorRow(mode, category, row - first, list.at(row - first), content);
    });
    group->SetBtnText(ExceptionItemName::title(mode, category, list.size()));
}

QWidget *JVMainWindows::makeIgnoreAllRow(Mode mode, QWidget *content)
{
    // In Hand mode the row is an ErrorHandleItem, like the item rows.
    QWidget *row = mode == Mode::Hand ? new ErrorHandleItem(content) : new QWidget(content);
    auto *ignoreAll = new QPushButton(QStringLiteral("全部忽略,自动处理"), row);
    ignoreAll->setObjectName(QStringLiteral("ignoreAll"));
    setLook(ignoreAll, Look::Link);
    ignoreAll->setGeometry(40, 5, 140, 20);
    // qOverload picks the parameterless OnIgnoreAll.
    connect(ignoreAll, &QPushButton::clicked, this, qOverload<>(&JVMainWindows::OnIgnoreAll));
    return row;
}

QWidget *JVMainWindows::makeErrorRow(Mode mode, int category, int index, const StuScanInfo &info, QWidget *content)
{
    const bool hand = mode == Mode::Hand;
    const RowSpec spec = rowSpec(mode, category);
    QWidget *row = nullptr;
    if (hand) {
        row = new ErrorHandleItem(content);
        row->setFixedWidth(240);
    } else {
        row = new QWidget(content);
    }

    QPushButton *itemButton =
        makeButton(spec.item, info.m_sysid, ExceptionItemName::name(mode, category, index, Role::Item), info);
    // The handled category's action button shows the item's kind from kindText instead of the
    // spec's text.
    const bool handled = category == ExceptionItemName::handledCategory(mode);
    const QString actionText = handled ? kindText(mode, info.m_errorCode) : spec.action.text;
    QPushButton *action =
        makeButton(spec.action, actionText, ExceptionItemName::name(mode, category, index, Role::Action), info);
    if (hand)
        static_cast<ErrorHandleItem *>(row)->m_pItemButton = itemButton;
    // Every row's events pass through this window's event filter.
    row->installEventFilter(this);

    auto *layout = new QHBoxLayout;
    // Hand rows start with a fixed 15 px indent. Other rows start with a stretch, which together
    // with the closing stretch centres them.
    if (hand)
        layout->addSpacing(15);
    else
        layout->addStretch();
    layout->addWidget(itemButton, 0, Qt::AlignLeft);
    layout->addWidget(action, 0, Qt::AlignRight);
    layout->setSpacing(spec.spacing);

    connect(itemButton, &QPushButton::clicked, this, &JVMainWindows::OnSelectErrorItem);
    QList<QPair<QPushButton *, Target>> actions{{action, spec.action.target}};
    // Absent rows add the non-absent button, which also deletes.
    if (spec.absent) {
        QPushButton *second = makeButton(kNotAbsent, kNotAbsent.text,
                                         ExceptionItemName::name(mode, category, index, Role::SecondAction), info);
        layout->addWidget(second, 0, Qt::AlignRight);
        actions.append({second, kNotAbsent.target});
    }
    for (const auto &pair : qAsConst(actions)) {
        // Delete clicks are queued, so OnDeleteItem runs from the event loop after the click
        // signal has returned.
        if (pair.second == Target::Delete)
            connect(pair.first, &QPushButton::clicked, this, &JVMainWindows::OnDeleteItem, Qt::QueuedConnection);
        else if (pair.second == Target::Select)
            connect(pair.first, &QPushButton::clicked, this, &JVMainWindows::OnSelectErrorItem);
    }

    layout->addStretch();
    layout->setContentsMargins(0, 0, 0, 0);
    row->setLayout(layout);
    return row;
}
