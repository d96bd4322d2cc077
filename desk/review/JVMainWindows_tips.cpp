#include "JVMainWindows.h"

#include "RWObjectsBoxs.h"

// The objective-answer panel widget_tips. The window never shows it, so its
// buttons only hand on to the exception panel's own save and ignore.

void JVMainWindows::OnSaveTips()
{
    onUpdateObjectExceptions();
}

void JVMainWindows::OnIngroTips()
{
    onIgnoreObjectExceptions();
}

void JVMainWindows::OnTipsSingleChoseClicked(QAbstractButton *)
{
}

void JVMainWindows::OnTipsCheckBoxStateChage(int)
{
}

int JVMainWindows::GetStrAnsChosen(int val, QString &strAns, std::vector<int> &idxList)
{
    strAns.clear();
    idxList.clear();
    // Bit i is option i; the sign bit is no option.
    for (int i = 0; i < 31; ++i) {
        if (val & (1 << i)) {
            strAns.append(RWObjectsBoxs::optionText(QString(), i));
            idxList.push_back(i);
        }
    }
    return int(idxList.size());
}
