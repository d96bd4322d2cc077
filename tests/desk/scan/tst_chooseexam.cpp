#include "DeskTest.h"
class TestChooseExam : public QObject
{
    Q_OBJECT
};
DESK_TEST_MAIN(TestChooseExam)
#include "tst_chooseexam.moc"
