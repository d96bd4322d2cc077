/*
 * Shows one objective question as a titled grid of option boxes, pre-checked from the recognised
 * answer string, and returns the record with its answer mask read from the checks. The layout is
 * built once in the constructor, and release schedules the boxes and the frame for deletion.
 */
#include "RWObjectsBoxs.h"

#include "CheckBoxGrid.h"
#include "RWLabel.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QVBoxLayout>

RWObjectsBoxs::RWObjectsBoxs(const ObjectInfo &info, QWidget *parent)
    : QFrame(parent)
    , m_info(info)
{
    initUi();
    setAnswer(m_info.valStr);
}

RWObjectsBoxs::~RWObjectsBoxs() = default;

void RWObjectsBoxs::initUi()
{
    // This placeholder text is replaced by setTitle at the end of initUi.
    m_labelTitle = new RWLabel(QStringLiteral("第1题 (单选题)"), nullptr);

    m_optionFrame = new QFrame;
    m_optionLayout = new QGridLayout(m_optionFrame);
    m_optionLayout->setContentsMargins(2, 2, 2, 2);
    m_optionLayout->setHorizontalSpacing(2);
    m_optionLayout->setVerticalSpacing(2);

    setStyleSheet(QStringLiteral(
        "QFrame, QCheckBox, QRadioButton{background:#EAEAEA;font-family:'Microsoft YaHei';font-size:14px;}"
        "QRadioButton::indicator:checked{image:url(:/Resources/img/radiobutton_checked.png);}"
        "QRadioButton::indicator:unchecked{image:url(:/Resources/img/radiobutton_unchecked.png);}"));
    m_labelTitle->setObjectName(QStringLiteral("labelTitle"));
    m_labelTitle->setStyleSheet(
        QStringLiteral("#labelTitle{color:#1A9EFF;font-family:'Microsoft YaHei';font-size:14px;}"));

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->addWidget(m_labelTitle);
    m_mainLayout->addWidget(m_optionFrame);

    initOptions();
    // Height is taken after the options are filled, so it covers the grid plus 40 for the title.
    setFixedHeight(m_optionFrame->height() + 40);
    setTitle(m_info.num, getTypeName(m_info.type));
}

void RWObjectsBoxs::initOptions()
{
    QStringList texts;
    // One text per option, up to optionCnt; a count of 0 gives an empty grid.
    for (int option = 0; option < m_info.optionCnt; ++option)
        texts << optionText(m_info.type, option);
    m_options = CheckBoxGrid::fill(m_optionFrame, m_optionLayout, texts, m_iColumns, 170);
}

QString RWObjectsBoxs::optionText(const QString &type, int option)
{
    // Only the first two options of a true/false question are T and F; a third would be "C".
    if (type == QLatin1String("Judge") && option < 2)
        return option == 0 ? QStringLiteral("T") : QStringLiteral("F");
    if (option < 26)
        return QString(QChar('A' + option));
    // Past 26 options the text is the number: option 26 gives "27".
    return QString::number(option + 1);
}

QString RWObjectsBoxs::getTypeName(const QString &type)
{
    if (type == QLatin1String("SingleChoice"))
        return QStringLiteral("单选题");
    if (type == QLatin1String("Judge"))
        return QStringLiteral("判断题");
    if (type == QLatin1String("MultiChoice"))
        return QStringLiteral("多选题");
    return QString();
}

void RWObjectsBoxs::setTitle(int num, const QString &typeName)
{
    m_labelTitle->setText(QStringLiteral("第%1题  (%2)").arg(num).arg(typeName));
}

void RWObjectsBoxs::setAnswer(const QString &answer)
{
    for (QAbstractButton *box : qAsConst(m_options)) {
        // Each character of the answer is matched against the box text, so "AC" checks A and C;
        // boxes with texts longer than one character, such as "27", never match.
        for (const QChar ch : answer) {
            if (QString(ch) == box->text()) {
                box->setChecked(true);
                break;
            }
        }
    }
}

ObjectInfo RWObjectsBoxs::getObjectInfo()
{
    // Only val is refreshed; the other fields are returned as given.
    m_info.val = CheckBoxGrid::checkedMask(m_options);
    return m_info;
}

void RWObjectsBoxs::release()
{
    CheckBoxGrid::release(m_options);
    deleteLater();
}
