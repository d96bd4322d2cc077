/*
 * Lays out one accordion group and keeps its rows. A header button and a body stack in a
 * parentless layout that the box adopts, and the body's scroll area holds m_pContent, sized to row
 * count times row height so that the scroll bar spans every row. Rows live in m_rows by index.
 * With a factory, placeRowsInView runs on each scroll, resize or geometry change, makes the rows
 * near the view and releases the rest. Rows given by AddSubItem without a factory are never
 * released there. Backgrounds are kept as a default brush plus per-index brushes and applied
 * whenever a row is placed, so rows made later get them too.
 */
#include "TNToolBoxItem.h"

#include <QEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Rows made beyond each edge of the view, so a short scroll finds them made.
constexpr int kSpareRows = 4;

} // namespace

TNToolBoxItem::TNToolBoxItem(QWidget *parent)
{
    m_pLayout = new QVBoxLayout;
    m_pLayout->setSpacing(0);
    m_pLayout->setAlignment(Qt::AlignTop);

    m_pHeader = new QPushButton;
    // The default size; SetBtnStyle replaces it.
    m_pHeader->setFixedSize(220, 32);

    m_pBody = new QWidget(parent);
    m_pScrollArea = new QScrollArea(m_pBody);
    m_pScrollArea->setGeometry(0, 0, 220, 412);
    m_pScrollArea->setFrameShape(QFrame::NoFrame);
    m_pScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScrollArea->setStyleSheet(QStringLiteral("QScrollArea {background-color:transparent;}"));
    m_pScrollArea->viewport()->setStyleSheet(QStringLiteral("background-color:transparent;"));
    // The filter sees the scroll area's resizes so that a taller view fills with rows.
    m_pScrollArea->installEventFilter(this);
    connect(m_pScrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &TNToolBoxItem::placeRowsInView);

    m_pContent = new QWidget;
    // The content starts empty and grows with its rows.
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
    placeRowsInView();
}

void TNToolBoxItem::SetSubItemSize(int height, int width)
{
    m_iRowHeight = height;
    m_iRowWidth = width;
}

void TNToolBoxItem::AddSubItem(QWidget *row)
{
    // The row goes after the last index; for example, three rows of 30 px give content 90 px tall.
    const int n = m_iRowCount;
    placeRow(row, n);
    row->show();
    m_rows.insert(n, row);
    m_iRowCount = n + 1;
    // The content grows with its rows, so the scroll area can scroll.
    m_pContent->resize(m_iRowWidth, (n + 1) * m_iRowHeight);
}

void TNToolBoxItem::SetSubItems(int count, RowFactory make)
{
    ClearSubItems();
    // A negative count is taken as 0.
    m_iRowCount = qMax(0, count);
    m_makeRow = std::move(make);
    // The content is as tall as every row, though only the rows in view get widgets: 1000 rows of
    // 40 px make it 40000 px tall.
    m_pContent->resize(m_iRowWidth, m_iRowCount * m_iRowHeight);
    placeRowsInView();
}

void TNToolBoxItem::ClearSubItems()
{
    // A row already deleted elsewhere has a null pointer here, and deleting null does nothing.
    for (const QPointer<QWidget> &row : qAsConst(m_rows))
        delete row.data();
    m_rows.clear();
    m_iRowCount = 0;
    m_makeRow = nullptr;
    // Clearing also drops the backgrounds, so the next rows start unpainted.
    m_rowsBackground = QBrush();
    m_rowBackgrounds.clear();
}

QWidget *TNToolBoxItem::GetSubItem(int index)
{
    if (index < 0 || index >= m_iRowCount)
        return nullptr;
    QWidget *row = m_rows.value(index);
    // Without a factory, an index with no widget gives null rather than a new row.
    return row || !m_makeRow ? row : makeRow(index);
}

int TNToolBoxItem::GetSubItemCount() const
{
    return m_iRowCount;
}

int TNToolBoxItem::SubItemIndex(const QObject *row) const
{
    for (auto it = m_rows.constBegin(); it != m_rows.constEnd(); ++it) {
        // A null row never matches, so it gives -1.
        if (row && it.value() == row)
            return it.key();
    }
    return -1;
}

void TNToolBoxItem::SetSubItemsBackground(const QBrush &brush)
{
    m_rowsBackground = brush;
    m_rowBackgrounds.clear();
    for (auto it = m_rows.constBegin(); it != m_rows.constEnd(); ++it) {
        if (it.value())
            paintRow(it.value(), it.key());
    }
}

void TNToolBoxItem::SetSubItemBackground(int index, const QBrush &brush)
{
    // The brush is kept even when the row has no widget yet, and is used when the row is made.
    m_rowBackgrounds.insert(index, brush);
    if (QWidget *row = m_rows.value(index))
        paintRow(row, index);
}

QScrollArea *TNToolBoxItem::GetScrollArea() const
{
    return m_pScrollArea;
}

void TNToolBoxItem::SetContentVisible(bool visible)
{
    m_pBody->setVisible(visible);
}

bool TNToolBoxItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pScrollArea && event->type() == QEvent::Resize)
        placeRowsInView();
    // Returning false lets the scroll area handle its own resize as usual.
    return false;
}

QWidget *TNToolBoxItem::makeRow(int index)
{
    QWidget *row = m_makeRow(index);
    placeRow(row, index);
    row->show();
    m_rows.insert(index, row);
    return row;
}

void TNToolBoxItem::placeRow(QWidget *row, int index)
{
    // Each row sits at index times row height: row 5 at 32 px starts at y 160.
    row->setGeometry(0, index * m_iRowHeight, m_iRowWidth, m_iRowHeight);
    row->setMaximumHeight(m_iRowHeight);
    paintRow(row, index);
}

void TNToolBoxItem::paintRow(QWidget *row, int index) const
{
    // A per-index brush wins over the default. NoBrush leaves the row's own palette untouched.
    const QBrush brush = m_rowBackgrounds.value(index, m_rowsBackground);
    if (brush.style() == Qt::NoBrush)
        return;
    // Polished first: a style sheet's polish would put its own palette over ours.
    row->ensurePolished();
    QPalette palette = row->palette();
    palette.setBrush(QPalette::Window, brush);
    row->setAutoFillBackground(true);
    row->setPalette(palette);
}

void TNToolBoxItem::placeRowsInView()
{
    if (!m_makeRow || m_iRowHeight <= 0)
        return;
    const int top = m_pScrollArea->verticalScrollBar()->value();
    // With the view scrolled to 400, rows of 40 px and a 412 px area, first is 10 - 4 = 6 and last
    // is 812 / 40 + 4 = 24, capped at the last row.
    const int first = qMax(0, top / m_iRowHeight - kSpareRows);
    // With no rows, last is -1, so every widget is released and none is made.
    const int last = qMin(m_iRowCount - 1, (top + m_pScrollArea->height()) / m_iRowHeight + kSpareRows);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it.key() >= first && it.key() <= last) {
            ++it;
            continue;
        }
        // Later: the row may be inside one of its own events.
        if (QWidget *row = it.value()) {
            row->hide();
            row->deleteLater();
        }
        // The entry goes even when its widget was already deleted elsewhere.
        it = m_rows.erase(it);
    }
    for (int index = first; index <= last; ++index) {
        if (!m_rows.value(index))
            makeRow(index);
    }
}

void TNToolBoxItem::OnToolBtnClieck()
{
    const QString name = m_pHeader->objectName();
    // Only the last character counts, so "btn_12" reports 2.
    const QChar last = name.isEmpty() ? QChar() : name.back();
    emit SigToolBtnClieck(last.isDigit() ? last.digitValue() : 0);
}
