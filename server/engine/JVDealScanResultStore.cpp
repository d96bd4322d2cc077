// Storing a recognised sheet of a student with one sheet, and the row
// writers and queries the storing of sheets and pages shares.

#include "JVDealScanResult.h"

#include "ConsoleLink.h"
#include "DbConnection.h"
#include "DbTransaction.h"
#include "DbVocabulary.h"
#include "GlobalData.h"
#include "KillPoint.h"
#include "Loggers.h"
#include "RWSubjectInfo.h"
#include "ServerGlobalData.h"
#include "SheetUtils.h"
#include "StoreStatements.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace StoreStatements;

namespace {

const char kDealPrefix[] = "[JVDealScanResult::DealOCRReasult]:";

// The steps of storing a sheet that can fail. Each logs its own text and
// number; the duplicate steps have a text of their own in the absent variant.
enum class Step {
    // The logged number is the enum value, 1 to 14. In the absent variant, the four duplicate
    // steps add 100, so Reopen (8) is logged as 108.
    Begin = 1,
    ImageRow,
    AbsentRow,
    AbsentNotListedRow,
    NotListedRow,
    Query,
    EarlierSheetRow,
    Reopen,
    OwnDuplicateRow,
    DeleteOpenRows,
    ScanInfoUpdate,
    OptionalQuestionRow,
    SubjectiveRow,
    Commit,
};

using Failure = std::optional<Step>;

const char *stepText(Step step, bool absent)
{
    switch (step) {
    case Step::Begin:
        return "DataBase begin Error ";
    case Step::ImageRow:
        return "ErrorDataToDataBase Error4 ";
    case Step::AbsentRow:
        return "ErrorDataToDataBase Error5 ";
    case Step::AbsentNotListedRow:
        return "ErrorDataToDataBase Error6 ";
    case Step::NotListedRow:
        return "ErrorDataToDataBase Error3 ";
    case Step::Query:
        return "DataBase query Error ";
    case Step::EarlierSheetRow:
        return absent ? "DataBaseError3 " : "DataBase Error3 ";
    case Step::Reopen:
        return absent ? "DataBaseError1 " : "DataBase Error1 ";
    case Step::OwnDuplicateRow:
        return absent ? "DataBaseError2 " : "DataBase Error2 ";
    case Step::DeleteOpenRows:
        return absent ? "DataBaseError4 " : "DataBase Error4 ";
    case Step::ScanInfoUpdate:
        return "ChangeDataToDataBase Error ";
    case Step::OptionalQuestionRow:
        return "ErrorDataToDataBase Error7 ";
    case Step::SubjectiveRow:
        return "ErrorDataToDataBase Error8 ";
    case Step::Commit:
        return "DataBase commit Error ";
    }
    // Only reached for a value outside the enum.
    return "";
}

int stepNumber(Step step, bool absent)
{
    const bool variant = step == Step::EarlierSheetRow || step == Step::Reopen || step == Step::OwnDuplicateRow
                         || step == Step::DeleteOpenRows;
    return int(step) + (absent && variant ? 100 : 0);
}

// Stores one sheet in one transaction; the failed step, if any, after which
// everything the sheet wrote is rolled back.
class SheetStore
{
public:
    // The exam context is read once, so every row of the sheet carries the same exam, subject and
    // school.
    SheetStore(JVDealScanResult &owner, ScanErrorInfo &record)
        : m_owner(owner)
        , m_record(record)
        , m_context(GlobalData::examContext())
    {
    }

    // Any failed step returns before commit, so nothing the sheet wrote is kept. A nullopt result
    // means everything was committed.
    Failure run()
    {
        DbTransaction transaction;
        if (!transaction.isActive())
            return Step::Begin;
        Failure failed;
        // An unreadable sheet gets only its error row, and its page row is left unchanged. An
        // absent sheet and every other code go through the student checks.
        switch (m_record.errorCode) {
        case JV_ERR_IMAGE:
            if (!m_owner.ErrorDataToDataBase(m_record))
                failed = Step::ImageRow;
            break;
        case JV_ERR_ABSENT:
            failed = storeAbsent();
            break;
        default:
            failed = storeNormal();
            break;
        }
        // The anomaly rows are written for every code, including an unreadable sheet, and only
        // once the main rows have succeeded.
        if (!failed)
            failed = writeAnomalyRows();
        if (failed)
            return failed;
        if (!transaction.commit())
            return Step::Commit;
        return std::nullopt;
    }

    bool absentVariant() const { return m_absentVariant; }
    const QList<ScanErrorInfo> &earlierSheets() const { return m_earlierSheets; }

private:
    // An override of -1 means the code stays as read. A student missing from the list gets an
    // unrecognised-id row, and the page row then carries that code unless it became a duplicate.
    Failure storeNormal()
    {
        int override = -1;
        const std::optional<bool> listed = JVDealScanResult::StuIdExists(m_record.Stusysid);
        if (!listed)
            return Step::Query;
        if (!*listed) {
            g_zarorLogger(0) << "no stdsid" << m_record.Stusysid << m_context.examId << m_context.subjectId;
            m_record.errorCode = override = JV_ERR_ID_UNRECOGNIZED;
            if (!m_owner.ErrorDataToDataBase(m_record))
                return Step::NotListedRow;
        }
        if (Failure failed = markDuplicateIfScanned(override))
            return failed;
        if (override >= 0)
            m_record.errorCode = override;
        return updateScanInfo();
    }

    // The absent row is written first, whether or not the student is listed. The page row then
    // gets the absent code, unless the student is unlisted or is a duplicate.
    Failure storeAbsent()
    {
        m_absentVariant = true;
        if (!m_owner.ErrorDataToDataBase(m_record))
            return Step::AbsentRow;
        int override = JV_ERR_ABSENT;
        const std::optional<bool> listed = JVDealScanResult::StuIdExists(m_record.Stusysid);
        if (!listed)
            return Step::Query;
        if (!*listed) {
            m_record.errorCode = override = JV_ERR_ID_UNRECOGNIZED;
            if (!m_owner.ErrorDataToDataBase(m_record))
                return Step::AbsentNotListedRow;
        }
        if (Failure failed = markDuplicateIfScanned(override))
            return failed;
        m_record.errorCode = override;
        return updateScanInfo();
    }

    Failure updateScanInfo()
    {
        // Updates the student's page row with the code that was decided.
        if (!m_owner.ChangeDataToDataBase(m_record))
            return Step::ScanInfoUpdate;
        KillPoint::reach("sheet-row-written");
        return std::nullopt;
    }

    // A student counts as scanned with any student row whose State is not -1. A failed count stops
    // the sheet as a query error.
    Failure markDuplicateIfScanned(int &override)
    {
        const std::optional<bool> scanned = JVDealScanResult::StuIdScanned(m_record.Stusysid);
        if (!scanned)
            return Step::Query;
        if (!*scanned)
            return std::nullopt;
        if (Failure failed = markDuplicate())
            return failed;
        override = JV_ERR_ID_REPEAT;
        return std::nullopt;
    }

    // A sheet of a student who already has a stored sheet: both sheets become
    // one duplicate group, a group handled before is opened again.
    Failure markDuplicate()
    {
        // nullopt means the query failed, and an empty string means no row was found. A found row
        // means the student already has a duplicate group.
        const std::optional<QString> groupRow = firstErrorRowGuid(QStringLiteral(" and Stusysid = ? and errorCode = ?"),
                                                                  {m_record.Stusysid, JV_ERR_ID_REPEAT});
        if (!groupRow)
            return Step::Query;
        const bool found = !groupRow->isEmpty();
        QString groupGuid = *groupRow;
        // In the absent variant, the fallback takes any other row of the student, excluding the
        // absent row just written under this guid. In the normal variant, it takes an open row of
        // the student.
        if (groupGuid.isEmpty()) {
            const std::optional<QString> other =
                m_absentVariant
                    ? firstErrorRowGuid(QStringLiteral(" and Stusysid = ? and guid <> ?"),
                                        {m_record.Stusysid, m_record.guid})
                    : firstErrorRowGuid(QStringLiteral(" and State = ? and Stusysid = ?"),
                                        {JV_ERRSTATE_OPEN, m_record.Stusysid});
            if (!other)
                return Step::Query;
            groupGuid = *other;
        }
        // With no row to join, a new group guid is made.
        if (groupGuid.isEmpty())
            groupGuid = createGuid();

        // A new group first records the earlier sheet. An existing group has its handled rows
        // under that guid set back to open.
        if (!found) {
            if (Failure failed = writeEarlierSheet(groupGuid))
                return failed;
        } else {
            QSqlQuery reopen = prepared(
                QStringLiteral("update ScanInfoError set State = ?,UpdataTime = datetime('now','localtime') WHERE "
                               "errorCode = ? and Examid = ? and SubJectid = ? and Schoolid = ? and State = ?")
                    + QStringLiteral(" and guid = ?"),
                {JV_ERRSTATE_OPEN, JV_ERR_ID_REPEAT, m_context.examId, m_context.subjectId, m_context.schoolId,
                 JV_ERRSTATE_HANDLED, groupGuid});
            if (!reopen.exec()) {
                qDebug() << reopen.lastError().text();
                return Step::Reopen;
            }
        }

        // The current sheet's duplicate row stays under its own guid, not the group's.
        m_record.errorCode = JV_ERR_ID_REPEAT;
        if (!m_owner.ErrorDataToDataBase(m_record))
            return Step::OwnDuplicateRow;

        // Removes the student's open objective and optional-question rows. The absent variant
        // names codes 9 and 10 directly, while the other variant binds the two codes as values.
        const QString base = QStringLiteral("delete from ScanInfoError where Examid = ? and SubJectid = ? and Schoolid = ?");
        QVariantList values{m_context.examId, m_context.subjectId, m_context.schoolId, m_record.Stusysid};
        QString statement;
        if (m_absentVariant) {
            statement = base + QStringLiteral(" and Stusysid = ? and errorCode in (9,10) and State = 1");
        } else {
            statement = base + QStringLiteral(" and Stusysid = ? and State = 1 and errorCode in (?,?)");
            values << JV_ERR_OBJECTIVE << JV_ERR_CHOOSE_TOPIC;
        }
        QSqlQuery remove = prepared(statement, values);
        if (!remove.exec()) {
            qDebug() << remove.lastError().text();
            return Step::DeleteOpenRows;
        }
        qDebug() << "Success";
        return std::nullopt;
    }

    // The first duplicate of the student: the earlier sheet, read from its
    // page row, gets its own duplicate row under the group's guid.
    Failure writeEarlierSheet(const QString &groupGuid)
    {
        // Reads the student's page 0 row. False means the read failed. No earlier row leaves
        // nothing to add.
        std::optional<ScanErrorInfo> earlier;
        int firstCheck = 0;
        if (!readEarlierPage(m_record.Stusysid, 0, earlier, firstCheck))
            return Step::Query;
        if (!earlier)
            return std::nullopt;
        earlier->guid = groupGuid;
        earlier->Page = 0;
        earlier->isAbsent = 0;
        // Passes the earlier row's first-check value so the row keeps the scan type it was read
        // with.
        if (!m_owner.ErrorDataToDataBase(*earlier, firstCheck))
            return Step::EarlierSheetRow;
        // These rows reach the assistant through the notices, and only after a commit.
        m_earlierSheets.append(*earlier);
        return std::nullopt;
    }

    // The optional-question and subjective anomalies of the sheet; they leave
    // the page row as it is.
    Failure writeAnomalyRows()
    {
        // For a normal sheet, the optional-question exceptions come from the current template
        // student, and the objective exceptions are cleared. These writes change the caller's
        // record, so its final code is that of the last row written, for example
        // JV_ERR_SUBJECTIVE.
        if (m_record.errorCode == JV_ERR_NONE) {
            m_record.ChooseTopicExcept = QString::fromUtf8(currentStudentInfo()->getChooseTopicExceptJson(false));
            m_record.ObjectExcept = QStringLiteral("");
        }
        if (!m_record.ChooseTopicExcept.isEmpty()) {
            m_record.errorCode = JV_ERR_CHOOSE_TOPIC;
            if (!m_owner.ErrorDataToDataBase(m_record))
                return Step::OptionalQuestionRow;
        }
        if (!m_record.ErrorData.isEmpty()) {
            m_record.errorCode = JV_ERR_SUBJECTIVE;
            if (!m_owner.ErrorDataToDataBase(m_record))
                return Step::SubjectiveRow;
        }
        return std::nullopt;
    }

    JVDealScanResult &m_owner;
    // A reference, so the caller sees the final guid and code.
    ScanErrorInfo &m_record;
    const GlobalData::ExamContext m_context;
    bool m_absentVariant = false;
    QList<ScanErrorInfo> m_earlierSheets;
};

} // namespace

int JVDealScanResult::DealOCRResult(ScanErrorInfo &record, SheetNotices &notices)
{
    g_zarorLogger(1) << kDealPrefix << "OCRProcess DataBaseDealStart stuId is:" << record.Stusysid
                     << ",and ErrorType is:" << record.errorCode;
    // A fresh guid replaces whatever the record carried.
    record.guid = createGuid();

    SheetStore store(*this, record);
    const Failure failed = store.run();
    if (failed) {
        g_zarorLogger(3) << kDealPrefix << stepText(*failed, store.absentVariant())
                         << stepNumber(*failed, store.absentVariant());
    }
    // Earlier sheets are announced only when their rows were committed.
    notices.assistantRecords = failed ? QList<ScanErrorInfo>() : store.earlierSheets();

    // The completion message is built even after a failure. Its error type is 1 for any non-zero
    // final code, including an anomaly code set during storing.
    notices.scanItemComplete = ScanItemCompleteText(record, record.errorCode != JV_ERR_NONE ? 1 : 0);
    g_zarorLogger(1) << "[JVDealScanResult::DealOCRResult]:OCRProcess DataBaseDealEnd";
    return failed ? -1 : 0;
}

QString JVDealScanResult::ScanItemCompleteText(const ScanErrorInfo &record, int errorType)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    const QJsonObject message{{QStringLiteral("ExamId"), context.examId},
                              {QStringLiteral("SubjectId"), context.subjectId},
                              {QStringLiteral("SchoolId"), context.schoolId},
                              {QStringLiteral("Sysid"), record.Stusysid},
                              {QStringLiteral("zsguid"), record.guid},
                              {QStringLiteral("ScanType"), GlobalData::g_iFirstCheck.load()},
                              {QStringLiteral("ErrorType"), errorType},
                              {QStringLiteral("PageSheet"), record.Page}};
    // The document is serialised as indented JSON in UTF-8.
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Indented));
}

void JVDealScanResult::SendNotices(SheetNotices &notices)
{
    for (ScanErrorInfo &earlier : notices.assistantRecords)
        sendToAssitant(earlier);
    // Without a console link, only the assistant is told.
    if (const ConsoleLink *console = m_console.load())
        console->send(WindowProtocol::ToConsole::ScanItemComplete, notices.scanItemComplete);
}

bool JVDealScanResult::ErrorDataToDataBase(ScanErrorInfo &record, std::optional<int> firstCheck)
{
    // Objective rows are not written here, yet they report success.
    if (record.errorCode == JV_ERR_OBJECTIVE)
        return true;
    const GlobalData::ExamContext context = GlobalData::examContext();
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd:hh:mm:ss"));
    // The 19 values follow the table's column order. Because of "insert or ignore", a row that
    // collides with an existing key is silently skipped and still counts as success.
    QSqlQuery query = prepared(
        QStringLiteral("insert or ignore into ScanInfoError values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        {record.guid, record.Stusysid, context.examId, context.subjectId, context.schoolId, JV_ERRSTATE_OPEN,
         record.Imagepath, record.OcrImagepath, record.UploadImagepath, record.AnswerInfo, record.errorCode,
         record.Page, record.ObjectExcept, firstCheck.value_or(GlobalData::g_iFirstCheck.load()), record.isAbsent,
         record.ChooseTopicExcept, record.ErrorData, now, now});
    if (query.exec())
        return true;
    qDebug() << query.lastError().text();
    return false;
}

bool JVDealScanResult::ChangeDataToDataBase(ScanErrorInfo &record)
{
    // The page row is set to recognised only with no error, and to exception otherwise. Its upload
    // path is cleared.
    QSqlQuery query = pageRowUpdate(
        {record.errorCode == JV_ERR_NONE ? JV_STATE_RECOGNIZED : JV_STATE_EXCEPTION, record.Imagepath,
         record.OcrImagepath, QStringLiteral(""), record.AnswerInfo, record.errorCode, record.ObjectExcept,
         GlobalData::g_iFirstCheck.load(), record.isAbsent},
        record.Stusysid, record.Page);
    if (query.exec())
        return true;
    const QString error = query.lastError().text();
    g_zarorLogger(1) << "[JVDealScanResult::ChangeDataToDataBase]:" << error;
    qDebug() << error;
    return false;
}

std::optional<bool> JVDealScanResult::StuIdExists(const QString &stusysid)
{
    bool rowCame = false;
    // nullopt means the count failed, which callers treat as a query error, distinct from "not
    // listed".
    const std::optional<int> count = countStudentRows(QStringLiteral(" and Stusysid = ?"), {stusysid}, &rowCame);
    if (!count) {
        g_zarorLogger(3) << "[JVDealScanResult::IsStuIdExist]:sql_query error";
        return std::nullopt;
    }
    if (rowCame)
        g_zarorLogger(1) << "[JVDealScanResult::IsStuIdExist]:IsStuIdExist next error" << *count;
    return *count > 0;
}

std::optional<bool> JVDealScanResult::StuIdScanned(const QString &stusysid)
{
    const std::optional<int> count = countStudentRows(QStringLiteral(" and Stusysid = ? and  State<>-1"), {stusysid});
    return count ? std::optional<bool>(*count > 0) : std::nullopt;
}

std::optional<bool> JVDealScanResult::PageScanned(const QString &stusysid, int page)
{
    const std::optional<int> count =
        countStudentRows(QStringLiteral(" and Stusysid = ? and Page = ? and State<>-1"), {stusysid, page});
    return count ? std::optional<bool>(*count > 0) : std::nullopt;
}

bool JVDealScanResult::IsStuIdExist(QString stusysid)
{
    // A failed query reads as false here, which is indistinguishable from "not listed".
    return StuIdExists(stusysid).value_or(false);
}

bool JVDealScanResult::IsStuIdScanned(QString stusysid)
{
    return StuIdScanned(stusysid).value_or(false);
}

bool JVDealScanResult::IsPageScanned(QString stusysid, int page)
{
    return PageScanned(stusysid, page).value_or(false);
}
