#include "TNToolBoxItem.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

TNToolBoxItem::TNToolBoxItem(QWidget *parent)
{
    m_pLayout = new QVBoxLayout;
    m_pLayout->setSpacing(0);
    m_pLayout->setAlignment(Qt::AlignTop);

    m_pHeader = new QPushButton;
    m_pHeader->setFixedSize(220, 32);
    // Every header style asks for the hand on hover; style sheets cannot set it.
    m_pHeader->setCursor(Qt::PointingHandCursor);

    m_pBody = new QWidget(parent);
    m_pScrollArea = new QScrollArea(m_pBody);
    m_pScrollArea->setGeometry(0, 0, 220, 412);
    m_pScrollArea->setFrameShape(QFrame::NoFrame);
    m_pScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScrollArea->setStyleSheet(QStringLiteral("QScrollArea {background-color:transparent;}"));
    m_pScrollArea->viewport()->setStyleSheet(QStringLiteral("background-color:transparent;"));

    m_pContent = new QWidget;
    m_pContent->setGeometry(0, 0, 0, 0);
    m_pContent->setStyleSheet(QStringLiteral("border-width: 0px;"));
    m_pScrollArea->setWidget(m_pContent);

    m_pLayout->addWidget(m_pHeader);
    m_pLayout->addWidget(m_pBody);
    connect(m_pHeader, &QPushButton::clicked, this, &TNToolBoxItem::OnToolBtnClieck);
}

// Inside a box the header, the body and the layout went with the box's
// container; a lone item still owns them.
TNToolBoxItem::~TNToolBoxItem()
{
    delete m_pLayout;
    delete m_pHeader;
    delete m_pBody;
}

void TNToolBoxItem::SetBtnText(const QString &text)
{
    m_pHeader->setText(text);
}

void TNToolBoxItem::SetBtnObjectName(const QString &name)
{
    m_pHeader->setObjectName(name);
}

void TNToolBoxItem::SetBtnStyle(const QString &style, int height, int width)
{
    m_pHeader->setStyleSheet(style);
    m_pHeader->setFixedSize(width, height);
}

void TNToolBoxItem::SetItemSize(int width, int height)
{
    m_pBody->setFixedHeight(height);
    m_pBody->setFixedWidth(width);
}

void TNToolBoxItem::SetScrollAreaGeometry(int x, int y, int w, int h)
{
    m_pScrollArea->setGeometry(x, y, w, h);
}

void TNToolBoxItem::SetSubItemSize(int height, int width)
{
    m_iRowHeight = height;
    m_iRowWidth = width;
}

void TNToolBoxItem::AddSubItem(QWidget *row)
{
    const int n = m_rows.size();
    row->setGeometry(0, n * m_iRowHeight, m_iRowWidth, m_iRowHeight);
    row->setMaximumHeight(m_iRowHeight);
    row->show();
    m_rows.append(row);
    // The content grows with its rows, so the scroll area can scroll.
    m_pContent->resize(m_iRowWidth, (n + 1) * m_iRowHeight);
}

void TNToolBoxItem::ClearSubItems()
{
    for (const QPointer<QWidget> &row : qAsConst(m_rows))
        delete row.data();
    m_rows.clear();
}

QWidget *TNToolBoxItem::GetSubItem(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows.at(index).data() : nullptr;
}

int TNToolBoxItem::GetSubItemCount() const
{
    return m_rows.size();
}

QScrollArea *TNToolBoxItem::GetScrollArea() const
{
    return m_pScrollArea;
}

void TNToolBoxItem::SetContentVisible(bool visible)
{
    m_pBody->setVisible(visible);
}

void TNToolBoxItem::OnToolBtnClieck()
{
    const QString name = m_pHeader->objectName();
    const QChar last = name.isEmpty() ? QChar() : name.back();
    emit SigToolBtnClieck(last.isDigit() ? last.digitValue() : 0);
}
