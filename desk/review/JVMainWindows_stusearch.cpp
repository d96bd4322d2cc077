/*
 * Looks students up from the number and name inputs of the active review mode and shows a hit in
 * that mode's four-label information box. panelOf maps a mode to its widgets, so the change slots
 * work on one panel whatever the mode. A single hit fills the box directly. Several hits go into
 * m_SearchStuList and the popup list, and ChoseStu later reads the chosen row of that same list,
 * so OnStuNameChage must fill it first. Inputs written from code have their signals blocked so
 * that the change slots do not search again.
 */
#include "JVMainWindows.h"

#include "DeskGlobalData.h"
#include "JVSelectPopForm.h"
#include "StudentSearch.h"
#include "ui_MainWindows.h"

#include <QSignalBlocker>

// Student search for the admission-number correction.

namespace {

// One mode's search panel: the two inputs and the information box.
struct SearchPanel
{
    QLineEdit *number;
    QLineEdit *name;
    // Values of the rows "考号：", "姓名：", "学校：", "班级：".
    std::array<QLabel *, 4> values;
    std::array<QLabel *, 4> captions;
};

// Sheet and hand modes have their own widgets; normal mode and any other value fall through to the
// default panel after the switch.
SearchPanel panelOf(Ui::MainWindows *ui, DeskGlobalData::ReviewMode mode)
{
    switch (mode) {
    case DeskGlobalData::ReviewMode::Sheet:
        return {ui->lineEdit_9,
                ui->lineEdit_8,
                {ui->label_stusysid_7, ui->label_stuname_7, ui->label_classname_7, ui->label_school_8},
                {ui->label_stusysid_8, ui->label_stuname_8, ui->label_school_7, ui->label_classname_8}};
    case DeskGlobalData::ReviewMode::Hand:
        return {ui->editStuNo,
                ui->editStuName,
                {ui->label_stusysid_3, ui->label_stuname_3, ui->label_classname_3, ui->label_school_4},
                {ui->label_stusysid_4, ui->label_stuname_4, ui->label_school_3, ui->label_classname_4}};
    case DeskGlobalData::ReviewMode::Normal:
        break;
    }
    return {ui->lineEdit_2,
            ui->lineEdit_3,
            {ui->label_stusysid, ui->label_stuname, ui->label_classname, ui->label_school},
            {ui->label_stusysid_2, ui->label_stuname_2, ui->label_school_2, ui->label_classname_2}};
}

// Writes number, name, school and class into values in that order and makes every caption visible.
void fillBox(const SearchPanel &panel, const StuScanInfo &hit)
{
    const QString texts[] = {hit.m_sysid, hit.m_stuName, hit.m_schoolName, hit.m_className};
    for (int i = 0; i < 4; ++i) {
        panel.values[i]->setText(texts[i]);
        panel.captions[i]->setVisible(true);
    }
}

void emptyBox(const SearchPanel &panel)
{
    for (QLabel *value : panel.values)
        value->setText(QString());
}

void hideCaptions(const SearchPanel &panel)
{
    for (QLabel *caption : panel.captions)
        caption->setVisible(false);
}

} // namespace

void JVMainWindows::ChoseStu()
{
    // The popup's selected row is an index into m_SearchStuList; anything outside it, such as -1
    // with no selection, is ignored.
    const int row = m_pSelectPopForm->m_iSelectRow;
    if (row < 0 || row >= m_SearchStuList.size())
        return;
    const StuScanInfo hit = m_SearchStuList.at(row);
    // Sheet mode has only its own panel, while the other modes share one student, so the normal
    // and hand boxes both get the hit.
    if (DeskGlobalData::reviewMode() == DeskGlobalData::ReviewMode::Sheet) {
        fillBox(panelOf(ui, DeskGlobalData::ReviewMode::Sheet), hit);
        return;
    }
    fillBox(panelOf(ui, DeskGlobalData::ReviewMode::Normal), hit);
    fillBox(panelOf(ui, DeskGlobalData::ReviewMode::Hand), hit);
    // Blocked so that setText emits no textChanged and the chosen student is not searched for
    // again through the change slots.
    const QSignalBlocker numberBlocker(ui->editStuNo);
    const QSignalBlocker nameBlocker(ui->editStuName);
    ui->editStuNo->setText(hit.m_sysid);
    ui->editStuName->setText(hit.m_stuName);
}

void JVMainWindows::OnStuNumChage(const QString &)
{
    const DeskGlobalData::ReviewMode mode = DeskGlobalData::reviewMode();
    const SearchPanel panel = panelOf(ui, mode);
    const QString name = panel.name->text().trimmed();
    const QString number = panel.number->text().trimmed();
    // In hand mode two empty inputs leave the box as it is instead of clearing it.
    if (mode == DeskGlobalData::ReviewMode::Hand && name.isEmpty() && number.isEmpty())
        return;

    const std::optional<QList<StuScanInfo>> hits =
        StudentSearch::byNumber(number, name, mode == DeskGlobalData::ReviewMode::Sheet);
    if (hits && !hits->isEmpty()) {
        fillBox(panel, hits->first());
        return;
    }
    // A failed search (no value) and an empty result both clear the box and hide its captions.
    emptyBox(panel);
    hideCaptions(panel);
}

void JVMainWindows::OnStuNameChage(const QString &)
{
    const DeskGlobalData::ReviewMode mode = DeskGlobalData::reviewMode();
    const SearchPanel panel = panelOf(ui, mode);
    const QString name = panel.name->text().trimmed();
    if (mode == DeskGlobalData::ReviewMode::Hand) {
        // Hand mode searches by name alone: the number is cleared with its signals blocked, so the
        // number slot does not run a search on the emptied input.
        const QSignalBlocker blocker(panel.number);
        panel.number->clear();
        if (name.isEmpty())
            return;
    } else if (name.isEmpty()) {
        if (m_pSelectPopForm->isVisible())
            m_pSelectPopForm->close();
        return;
    }

    const std::optional<QList<StuScanInfo>> hits =
        StudentSearch::byName(name, panel.number->text().trimmed(), mode == DeskGlobalData::ReviewMode::Sheet);
    // Emptied before the result is checked; a failed search returns here and leaves the captions
    // as they were.
    emptyBox(panel);
    if (!hits)
        return;
    hideCaptions(panel);
    m_SearchStuList.clear();
    // After the loop m_SearchStuScanInfo holds the last hit.
    for (const StuScanInfo &hit : *hits) {
        m_SearchStuScanInfo = hit;
        m_SearchStuList.append(m_SearchStuScanInfo);
    }

    if (m_SearchStuList.size() == 1) {
        if (m_pSelectPopForm->isVisible())
            m_pSelectPopForm->close();
        fillBox(panel, m_SearchStuList.first());
    } else if (m_SearchStuList.isEmpty()) {
        if (m_pSelectPopForm->isVisible())
            m_pSelectPopForm->close();
    } else {
        // Centres the popup on the window: a window at x 100 that is 1000 wide, with a 400-wide
        // popup, puts the popup at 100 + 300 = 400.
        m_pSelectPopForm->setGeometry(x() + (width() - m_pSelectPopForm->width()) / 2,
                                      y() + (height() - m_pSelectPopForm->height()) / 2,
                                      m_pSelectPopForm->width(), m_pSelectPopForm->height());
        m_pSelectPopForm->ShowStuList(m_SearchStuList);
        // Focus goes back to the name input so that typing continues while the list is open.
        panel.name->setFocus();
    }
}
