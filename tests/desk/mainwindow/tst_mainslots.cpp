/*
 * Checks that JVMainWindows exposes exactly the signals and slots that other code relies on when
 * it connects by signature text. One test walks the class's meta-object and compares each of its
 * own methods, in order, with interfaceTable. The other tests reuse table positions to pick out a
 * method: 24 and 25 for the OnIgnoreAll overloads, 43 for ShowWaitForm, 56 for GetStrAnsChosen. A
 * second test makes text connections from a local SignalSource or from the window itself, then
 * uses disconnects to prove which overload was bound. A third calls GetStrAnsChosen by name and
 * checks its return value and both reference outputs.
 */
#include "DeskTest.h"
#include "JVMainWindows.h"

#include <QAction>
#include <QMetaMethod>

#include <vector>

// Lets QtTest hold std::vector<int> in a data column and hand it back through QFETCH in the
// GetStrAnsChosen rows.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// One expected meta-method, in the form QMetaMethod reports it, so each field can be compared
// directly.
struct Method
{
    // Signal or slot; the Sig and Slot aliases below keep the table rows short.
    QMetaMethod::MethodType kind;
    const char *name;
    // Normalized parameter type names, e.g. "QString&" with no space, as parameterTypes() returns
    // them.
    QList<QByteArray> types;
    // Declared parameter names; an empty entry stands for a parameter declared without a name.
    QList<QByteArray> names;
};

const QMetaMethod::MethodType Sig = QMetaMethod::Signal;
const QMetaMethod::MethodType Slot = QMetaMethod::Slot;

// The window's interface, in declaration order: other code connects to it by
// signature text.
const QList<Method> &interfaceTable()
{
    // Built once, on first use, and returned by reference so every test sees the same list; a
    // row's position must equal the method's offset from methodOffset().
    static const QList<Method> table = {
        {Sig, "SigLogin", {"int", "QString"}, {"iErrorcode", "zsResult"}},
        {Sig, "SigGetExamInfo", {"int"}, {"iErrorcode"}},
        {Sig, "sing_ShowWaitForm", {"int", "int", "QString", "bool"}, {"x", "y", "zsTitle", "bShowPress"}},
        {Sig, "sing_CloseWaitForm", {}, {}},
        {Sig, "sing_Exit", {}, {}},
        {Sig, "sing_ShowPopWindows", {"int", "QString"}, {"iType", "zsMsg"}},
        {Sig, "sing_NetError", {}, {}},
        {Sig, "showWaitForm", {"QString", "bool", "int"}, {"zsTitle", "sShowPrss", "val"}},
        {Slot, "trigerMenu", {"QAction*"}, {"act"}},
        {Slot, "OnMainFromMsg", {"QString"}, {"zsMsg"}},
        {Slot, "OnMainTabChange", {}, {}},
        {Slot, "OnTimeOut", {}, {}},
        {Slot, "SendMessageToZaror", {"int", "QString"}, {"Type", "zsSendStr"}},
        {Slot, "OnShowMsg", {"QString"}, {"zsMsg"}},
        {Slot, "OnChangeTitleInfo", {"QString"}, {"zsPath"}},
        {Slot, "OnChangeImageStorePath", {}, {}},
        {Slot, "OnChageSubj", {}, {}},
        {Slot, "OnBeginScan", {"bool"}, {"IsFirstCheck"}},
        {Slot, "OnStartScan", {}, {}},
        {Slot, "OnRefreshZadeVudi", {}, {}},
        {Slot, "ResetLackMiss", {}, {}},
        {Slot, "OnDeleteItem", {}, {}},
        {Slot, "OnSaveTips", {}, {}},
        {Slot, "OnIngroTips", {}, {}},
        {Slot, "OnIgnoreAll", {}, {}},
        {Slot, "OnIgnoreAll", {"bool"}, {"isShowWaitForm"}},
        {Slot, "OnHandChageSysId", {}, {}},
        {Slot, "OnChageSysId", {}, {}},
        {Slot, "OnSheetChageSysId", {}, {}},
        {Slot, "OnDealError", {}, {}},
        {Slot, "OnSelectErrorItem", {}, {}},
        {Slot, "OnShowPreImage", {}, {}},
        {Slot, "OnShowNextImage", {}, {}},
        {Slot, "nextExceptionImage", {"int"}, {"iType"}},
        {Slot, "preExceptionImage", {"int"}, {"iType"}},
        {Slot, "OnHandToolIndex", {"int"}, {"index"}},
        {Slot, "OnToolIndex", {"int"}, {"index"}},
        {Slot, "OnSheetToolIndex", {"int"}, {"index"}},
        {Slot, "OnTipsSingleChoseClicked", {"QAbstractButton*"}, {""}},
        {Slot, "OnExport", {}, {}},
        {Slot, "OnExportSearch", {}, {}},
        {Slot, "OnShowSrcPage", {}, {}},
        {Slot, "OnUploadStuInfo", {}, {}},
        {Slot, "ShowWaitForm", {"QString", "bool", "int"}, {"zsTips", "bShowPress", "val"}},
        {Slot, "ChoseStu", {}, {}},
        {Slot, "SlotLoginInfo", {"QNetworkReply*"}, {"reply"}},
        {Slot, "SlotExam", {"QNetworkReply*"}, {"reply"}},
        {Slot, "SlotGetScore", {"QNetworkReply*"}, {"reply"}},
        {Slot, "OnStuNumChage", {"QString"}, {"zsText"}},
        {Slot, "OnStuNameChage", {"QString"}, {"zsText"}},
        {Slot, "OnTipsCheckBoxStateChage", {"int"}, {"state"}},
        {Slot, "OnReScan", {}, {}},
        {Slot, "OnExitProc", {}, {}},
        {Slot, "OnShowExamInfo", {"QString", "QString"}, {"zsExam", "zsSubject"}},
        {Slot, "OnMainMin", {}, {}},
        {Slot, "onMyScrollMoved", {"int"}, {"value"}},
        {Slot, "GetStrAnsChosen", {"int", "QString&", "std::vector<int>&"}, {"val", "strAns", "idxList"}},
        {Slot, "onFirstCheckChanged", {}, {}},
        {Slot, "onReRec", {}, {}},
        {Slot, "onHandReRec", {}, {}},
        {Slot, "resetState", {"bool"}, {"success"}},
        {Slot, "resetRectsPos", {"QString", "bool"}, {"imagePath", "page"}},
        {Slot, "setRadioButtonState", {}, {}},
        {Slot, "onRecRedMarkChanged", {"bool"}, {"checked"}},
        {Slot, "onUpdateSubjectException", {}, {}},
        {Slot, "onUpdateChooseException", {}, {}},
        {Slot, "onUpdateHandledChooseException", {}, {}},
        {Slot, "onIgnoreObjectExceptions", {}, {}},
        {Slot, "onUpdateObjectExceptions", {}, {}},
        {Slot, "updateExceptionItems", {"int"}, {"errorType"}},
        {Slot, "onResetExceptionState", {}, {}},
        {Slot, "onResetHandExceptionState", {}, {}},
        {Slot, "onHandNormalStuClicked", {"StudentItemInfo&"}, {"item"}},
        {Slot, "onDeleteSudentItem", {"StudentItemInfo&"}, {"item"}},
        {Slot, "onCorrectionTabChanged", {"int"}, {""}},
        {Slot, "onCorrectionTabClicked", {"int"}, {""}},
        {Slot, "onPageItemScoreChanged", {"int", "QString", "double", "QString", "int"},
         {"ix", "blockIndex", "score", "type", "sectionIdx"}},
        {Slot, "onDealUnsavedScore", {}, {}},
        {Slot, "hideAllScoreBoxEdit", {}, {}},
    };
    return table;
}

} // namespace

// QtTest runs these private slots in declaration order, and it feeds each *_data function's rows
// to the test of the same name.
class TestMainSlots : public QObject
{
    Q_OBJECT

private slots:
    void metaObjectMatchesTheInterface();
    void connectionsBySignatureTextReachTheirSlots_data();
    void connectionsBySignatureTextReachTheirSlots();
    void getStrAnsChosenThroughTheMetaObject_data();
    void getStrAnsChosenThroughTheMetaObject();
};

void TestMainSlots::metaObjectMatchesTheInterface()
{
    // Compares only the members declared in JVMainWindows itself; everything below the offsets
    // belongs to QDialog and its bases.
    const QMetaObject &meta = JVMainWindows::staticMetaObject;
    QCOMPARE(meta.className(), "JVMainWindows");
    QCOMPARE(meta.superClass(), &QDialog::staticMetaObject);
    // A count equal to its offset means the class adds no properties of its own; the next two
    // lines apply the same check to enums and class info.
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    QCOMPARE(meta.enumeratorCount(), meta.enumeratorOffset());
    QCOMPARE(meta.classInfoCount(), meta.classInfoOffset());
    QCOMPARE(meta.constructorCount(), 0);

    const QList<Method> &table = interfaceTable();
    // Own methods are methodCount minus methodOffset, so one extra or missing signal or slot fails
    // here before any per-row comparison runs.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), table.size());
    for (int i = 0; i < table.size(); ++i) {
        const QMetaMethod method = meta.method(meta.methodOffset() + i);
        const Method &expected = table.at(i);
        // Label for the QVERIFY2 failures, e.g. "25 OnIgnoreAll(bool)", because those checks print
        // no values themselves.
        const QByteArray where = QByteArray::number(i) + ' ' + method.methodSignature();
        QVERIFY2(method.methodType() == expected.kind, where);
        QCOMPARE(method.name(), QByteArray(expected.name));
        QCOMPARE(method.parameterTypes(), expected.types);
        QCOMPARE(method.parameterNames(), expected.names);
        // Position 56 is GetStrAnsChosen, the only entry that returns a value; every other entry
        // must return void.
        QCOMPARE(method.typeName(), i == 56 ? "int" : "void");
        QVERIFY2(method.access() == QMetaMethod::Public, where);
        // Zero attributes rules out moc's Cloned entries, which it generates for default
        // arguments, so OnIgnoreAll() has to be its own declaration and not a defaulted
        // OnIgnoreAll(bool).
        QVERIFY2(method.attributes() == 0, where);
        QCOMPARE(method.revision(), 0);
    }
}

namespace {

// Signals of the shapes the console's text-based connections use.
class SignalSource : public QObject
{
    Q_OBJECT
signals:
    void plain();
    void withBool(bool);
    void withText(QString);
    void withInt(int);
    void withStudent(StudentItemInfo &);
    void withMessage(int, QString);
    void triggered(QAction *);
};

} // namespace

void TestMainSlots::connectionsBySignatureTextReachTheirSlots_data()
{
    // True means the window sends the signal to itself; false means SignalSource sends it.
    QTest::addColumn<bool>("fromWindow");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QByteArray>("slot");
    // The expected slot's position in interfaceTable, used to check which method the text
    // connection bound.
    QTest::addColumn<int>("index");

    // The two OnIgnoreAll rows differ only in argument list, so each must bind its own overload,
    // 24 or 25.
    QTest::newRow("OnIgnoreAll()") << false << QByteArray("plain()") << QByteArray("OnIgnoreAll()") << 24;
    QTest::newRow("OnIgnoreAll(bool)") << false << QByteArray("withBool(bool)") << QByteArray("OnIgnoreAll(bool)") << 25;
    QTest::newRow("OnChageSubj") << false << QByteArray("plain()") << QByteArray("OnChageSubj()") << 16;
    QTest::newRow("OnChageSysId") << false << QByteArray("plain()") << QByteArray("OnChageSysId()") << 27;
    QTest::newRow("OnIngroTips") << false << QByteArray("plain()") << QByteArray("OnIngroTips()") << 23;
    QTest::newRow("OnStuNumChage") << false << QByteArray("withText(QString)") << QByteArray("OnStuNumChage(QString)")
                                   << 48;
    QTest::newRow("OnTipsCheckBoxStateChage")
        << false << QByteArray("withInt(int)") << QByteArray("OnTipsCheckBoxStateChage(int)") << 50;
    QTest::newRow("onDeleteSudentItem") << false << QByteArray("withStudent(StudentItemInfo&)")
                                        << QByteArray("onDeleteSudentItem(StudentItemInfo&)") << 73;
    QTest::newRow("SendMessageToZaror")
        << false << QByteArray("withMessage(int,QString)") << QByteArray("SendMessageToZaror(int,QString)") << 12;
    QTest::newRow("trigerMenu") << false << QByteArray("triggered(QAction*)") << QByteArray("trigerMenu(QAction*)")
                                << 8;
    // The window's own showWaitForm signal goes to ShowWaitForm, whose name differs only by the
    // capital S, at position 43.
    QTest::newRow("showWaitForm") << true << QByteArray("showWaitForm(QString,bool,int)")
                                  << QByteArray("ShowWaitForm(QString,bool,int)") << 43;
}

void TestMainSlots::connectionsBySignatureTextReachTheirSlots()
{
    QFETCH(bool, fromWindow);
    QFETCH(QByteArray, signal);
    QFETCH(QByteArray, slot);
    QFETCH(int, index);
    // The console's start registers the reference type the same way.
    qRegisterMetaType<StudentItemInfo>("StudentItemInfo&");

    SignalSource source;
    JVMainWindows window;
    // The cast gives both branches of the conditional the same type, since SignalSource and
    // JVMainWindows have no common pointer type otherwise.
    QObject *sender = fromWindow ? static_cast<QObject *>(&window) : &source;
    // Prefixing QSIGNAL_CODE and QSLOT_CODE builds the same strings as the SIGNAL() and SLOT()
    // macros, e.g. "2plain()" and "1OnChageSubj()".
    const QByteArray signalText = QByteArray::number(QSIGNAL_CODE) + signal;
    const QByteArray slotText = QByteArray::number(QSLOT_CODE) + slot;
    QVERIFY(QObject::connect(sender, signalText.constData(), &window, slotText.constData()));

    // Disconnecting succeeds only for the method the text connection chose.
    const QMetaObject &meta = JVMainWindows::staticMetaObject;
    // indexOfSignal takes the bare signature, without the code prefix added above.
    const QMetaMethod signalMethod = sender->metaObject()->method(sender->metaObject()->indexOfSignal(signal));
    // The decoy is the other OnIgnoreAll overload for row 24 and position 24 for every other row,
    // so the decoy is never the slot that was connected.
    const QMetaMethod neighbour = meta.method(meta.methodOffset() + (index == 24 ? 25 : 24));
    // Must fail: no connection to the decoy exists, so the text connection did not bind it.
    QVERIFY(!QObject::disconnect(sender, signalMethod, &window, neighbour));
    // Must succeed, which shows the connection reached the method at the expected position and
    // removes it.
    QVERIFY(QObject::disconnect(sender, signalMethod, &window, meta.method(meta.methodOffset() + index)));
}

void TestMainSlots::getStrAnsChosenThroughTheMetaObject_data()
{
    QTest::addColumn<int>("val");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<std::vector<int>>("indexes");

    // 5 is binary 101, so bits 0 and 2 are set and the row expects "AC", indexes {0, 2} and a
    // count of 2.
    QTest::newRow("A and C") << 5 << 2 << QStringLiteral("AC") << std::vector<int>{0, 2};
    QTest::newRow("none") << 0 << 0 << QString() << std::vector<int>{};
    QTest::newRow("A and D") << 0b1001 << 2 << QStringLiteral("AD") << std::vector<int>{0, 3};
    // Only bit 1 and the sign bit are set, and the row expects just "B", so the sign bit must not
    // count as an option.
    QTest::newRow("sign bit is no option") << int(0x80000002) << 1 << QStringLiteral("B") << std::vector<int>{1};
}

void TestMainSlots::getStrAnsChosenThroughTheMetaObject()
{
    QFETCH(int, val);
    QFETCH(int, count);
    QFETCH(QString, answer);
    QFETCH(std::vector<int>, indexes);

    JVMainWindows window;
    // Old contents go: the slot fills both outputs afresh.
    QString strAns = QStringLiteral("Z");
    std::vector<int> idxList{7};
    // Set to -1, which no row expects, so the comparison below shows the slot returned a value.
    int result = -1;
    // The direct connection runs the slot before invokeMethod returns, and the reference Q_ARGs
    // let it write into strAns and idxList.
    QVERIFY(QMetaObject::invokeMethod(&window, "GetStrAnsChosen", Qt::DirectConnection, Q_RETURN_ARG(int, result),
                                      Q_ARG(int, val), Q_ARG(QString &, strAns), Q_ARG(std::vector<int> &, idxList)));
    QCOMPARE(result, count);
    QCOMPARE(strAns, answer);
    QCOMPARE(idxList, indexes);
}

DESK_TEST_MAIN(TestMainSlots)
#include "tst_mainslots.moc"
