// Storing a recognised page of a student with several sheets.

#include "JVDealScanResult.h"

#include "DbTransaction.h"
#include "DbVocabulary.h"
#include "GlobalData.h"
#include "KillPoint.h"
#include "Loggers.h"
#include "NoOtherPageScanned.h"
#include "SheetUtils.h"
#include "StoreStatements.h"

#include <QDebug>
#include <QSqlError>

using namespace StoreStatements;

namespace {

const char kSheetsPrefix[] = "[JVDealScanResult::DealSheetsOCRResult]:";

// The steps of storing a page that can fail, each with its own text.
enum class Step {
    Begin = 1,
    ImageRow,
    PageUnreadRow,
    NotListedRow,
    Query,
    EarlierPageRow,
    Reopen,
    OwnDuplicateRow,
    PartnerMissing,
    DeleteRows,
    CompleteOtherPages,
    ScanInfoUpdate,
    Exceptions,
    Commit,
};

using Failure = std::optional<Step>;

const char *stepText(Step step)
{
    switch (step) {
    case Step::Begin:
        return "DataBase begin Error ";
    case Step::ImageRow:
        return "ErrorDataToDataBase Error4 ";
    case Step::PageUnreadRow:
        return "ErrorDataToDataBase Error7 ";
    case Step::NotListedRow:
        return "ErrorDataToDataBase Error3 ";
    case Step::Query:
        return "DataBase query Error ";
    case Step::EarlierPageRow:
        return "DataBase Error3 ";
    case Step::Reopen:
        return "DataBase Error1 ";
    case Step::OwnDuplicateRow:
        return "DataBase Error2 ";
    case Step::PartnerMissing:
        return "DataBase Error5 ";
    case Step::DeleteRows:
        return "DataBase Error4 ";
    case Step::CompleteOtherPages:
        return "DataBase Error6 ";
    case Step::ScanInfoUpdate:
        return "ChangeDataToDataBase Error ";
    case Step::Exceptions:
        return "dealException Error ";
    case Step::Commit:
        return "DataBase commit Error ";
    }
    return "";
}

// "ErrorType" of message 12: 0 when the page's ScanInfo row holds it, 1 when
// only a ScanInfoError row does.
int errorType(int errorCode)
{
    switch (errorCode) {
    case JV_ERR_NONE:
    case JV_ERR_ABSENT:
    case JV_ERR_OBJECTIVE:
    case JV_ERR_PAGE_MISSING:
    case JV_ERR_CHOOSE_TOPIC:
    case JV_ERR_SUBJECTIVE:
        return 0;
    default:
        return 1;
    }
}

// Runs an update or delete; false after its error went to the debug output.
bool execute(const QString &statement, const QVariantList &values)
{
    QSqlQuery query = prepared(statement, values);
    if (query.exec())
        return true;
    qDebug() << query.lastError().text();
    return false;
}

// Stores one page in one transaction; the failed step, if any, after which
// everything the page wrote is rolled back.
class PageStore
{
public:
    PageStore(JVDealScanResult &owner, RWDataManager &dataManager, ScanErrorInfo &record)
        : m_owner(owner)
        , m_dataManager(dataManager)
        , m_record(record)
        , m_context(GlobalData::examContext())
    {
    }

    Failure run()
    {
        // dealException rolls back the innermost open level when one of its
        // insertions fails, and then goes on inserting; the outer level
        // holds what it writes after that, so it is rolled back as well.
        DbTransaction outer;
        if (!outer.isActive())
            return Step::Begin;
        DbTransaction page;
        if (!page.isActive())
            return Step::Begin;

        if (m_record.errorCode == JV_ERR_IMAGE) {
            if (!m_owner.ErrorDataToDataBase(m_record))
                return Step::ImageRow;
        } else if (Failure failed = storePage()) {
            return failed;
        }
        if (m_record.errorCode == JV_ERR_NONE) {
            m_dataManager.dealException(m_record);
            if (!page.isActive())
                return Step::Exceptions;
        }
        if (!page.commit() || !outer.commit())
            return Step::Commit;
        return std::nullopt;
    }

    const QList<ScanErrorInfo> &earlierPages() const { return m_earlierPages; }

private:
    // A page read without its number, or with a number the student has no
    // placeholder for, is kept as a ScanInfoError row only.
    Failure storeUnreadPage()
    {
        m_record.errorCode = JV_ERR_PAGE_UNRECOGNIZED;
        return m_owner.ErrorDataToDataBase(m_record) ? Failure() : Step::PageUnreadRow;
    }

    Failure storePage()
    {
        if (m_record.Page == 0 || m_record.Page == -1)
            return storeUnreadPage();

        const std::optional<bool> listed = JVDealScanResult::StuIdExists(m_record.Stusysid);
        if (!listed)
            return Step::Query;
        if (!*listed) {
            g_zarorLogger(0) << "no stdsid" << m_record.Stusysid << m_context.examId << m_context.subjectId;
            m_record.errorCode = JV_ERR_ID_UNRECOGNIZED;
            return m_owner.ErrorDataToDataBase(m_record) ? Failure() : Step::NotListedRow;
        }
        const std::optional<int> placeholders =
            countStudentRows(QStringLiteral(" and Stusysid = ? and Page = ?"), {m_record.Stusysid, m_record.Page});
        if (!placeholders)
            return Step::Query;
        if (*placeholders == 0)
            return storeUnreadPage();

        const std::optional<bool> scanned = JVDealScanResult::PageScanned(m_record.Stusysid, m_record.Page);
        if (!scanned)
            return Step::Query;
        Failure failed = *scanned ? markDuplicate() : markPartners();
        if (failed)
            return failed;
        if (!m_owner.ChangeDataToDataBase(m_record))
            return Step::ScanInfoUpdate;
        KillPoint::reach("sheet-row-written");
        return std::nullopt;
    }

    // A new page: 8 until all of the student's pages are in; the page that
    // completes the student makes all of them 0.
    Failure markPartners()
    {
        const std::optional<bool> complete = AllPagesScanned(m_record.Stusysid, m_record.Page);
        if (!complete)
            return Step::Query;
        if (!*complete) {
            m_record.errorCode = JV_ERR_PAGE_MISSING;
            return std::nullopt;
        }
        m_record.errorCode = JV_ERR_NONE;
        const bool updated = execute(
            QStringLiteral("UPDATE ScanInfo set errorCode = 0,UpdataTime = datetime('now','localtime') WHERE "
                           "Stusysid = ? and Page <> ? and Examid = ? and SubJectid = ? and Schoolid = ? "
                           "and State <> -1"),
            {m_record.Stusysid, m_record.Page, m_context.examId, m_context.subjectId, m_context.schoolId});
        return updated ? Failure() : Step::CompleteOtherPages;
    }

    // A page of the student stored before: both copies become one duplicate
    // group (a group handled before is opened again), the student's other
    // pages wait again and the rows judged over the student go.
    Failure markDuplicate()
    {
        const std::optional<QString> groupRow =
            firstErrorRowGuid(QStringLiteral(" and Stusysid = ? and Page = ? and errorCode = ?"),
                              {m_record.Stusysid, m_record.Page, JV_ERR_ID_REPEAT});
        if (!groupRow)
            return Step::Query;
        const bool found = !groupRow->isEmpty();
        QString groupGuid = *groupRow;
        if (groupGuid.isEmpty()) {
            const std::optional<QString> open =
                firstErrorRowGuid(QStringLiteral(" and State = ? and Stusysid = ? and Page = ?"),
                                  {JV_ERRSTATE_OPEN, m_record.Stusysid, m_record.Page});
            if (!open)
                return Step::Query;
            groupGuid = *open;
        }
        if (groupGuid.isEmpty())
            groupGuid = createGuid();

        if (!found) {
            if (Failure failed = writeEarlierPage(groupGuid))
                return failed;
        } else {
            const bool reopened = execute(
                QStringLiteral("update ScanInfoError set State = ?,UpdataTime = datetime('now','localtime') WHERE "
                               "errorCode = ? and Examid = ? and SubJectid = ? and Schoolid = ? and State = ?")
                    + QStringLiteral(" and guid = ?"),
                {JV_ERRSTATE_OPEN, JV_ERR_ID_REPEAT, m_context.examId, m_context.subjectId, m_context.schoolId,
                 JV_ERRSTATE_HANDLED, groupGuid});
            if (!reopened)
                return Step::Reopen;
        }

        m_record.errorCode = JV_ERR_ID_REPEAT;
        if (!m_owner.ErrorDataToDataBase(m_record))
            return Step::OwnDuplicateRow;

        const std::optional<int> others = ScannedPageCount(m_record.Stusysid, m_record.Page);
        if (!others)
            return Step::Query;
        if (*others > 0
            && !execute(QStringLiteral("update ScanInfo set errorCode = 8,UpdataTime = datetime('now','localtime') "
                                       "where Stusysid = ? and  Page <> ? and Examid = ? and SubJectid = ? and "
                                       "Schoolid = ? and State <> -1"),
                        {m_record.Stusysid, m_record.Page, m_context.examId, m_context.subjectId,
                         m_context.schoolId})) {
            return Step::PartnerMissing;
        }

        if (!execute(QStringLiteral("delete from ScanInfoError where Examid = ? and SubJectid = ? and Schoolid = ?")
                         + QStringLiteral(" and Stusysid = ? and errorCode in (?,?,?)"),
                     {m_context.examId, m_context.subjectId, m_context.schoolId, m_record.Stusysid, JV_ERR_ABSENT,
                      JV_ERR_OBJECTIVE, JV_ERR_CHOOSE_TOPIC})) {
            return Step::DeleteRows;
        }
        qDebug() << "Success";
        return std::nullopt;
    }

    // The first duplicate of the page: the earlier copy, read from its page
    // row, gets its own duplicate row under the group's guid.
    Failure writeEarlierPage(const QString &groupGuid)
    {
        std::optional<ScanErrorInfo> earlier;
        int firstCheck = 0;
        if (!readEarlierPage(m_record.Stusysid, m_record.Page, earlier, firstCheck))
            return Step::Query;
        if (!earlier)
            return std::nullopt;
        earlier->guid = groupGuid;
        if (!m_owner.ErrorDataToDataBase(*earlier, firstCheck))
            return Step::EarlierPageRow;
        m_earlierPages.append(*earlier);
        return std::nullopt;
    }

    JVDealScanResult &m_owner;
    RWDataManager &m_dataManager;
    ScanErrorInfo &m_record;
    const GlobalData::ExamContext m_context;
    QList<ScanErrorInfo> m_earlierPages;
};

} // namespace

int JVDealScanResult::DealSheetsOCRResult(ScanErrorInfo &record, SheetNotices &notices)
{
    g_zarorLogger(1) << kSheetsPrefix << "OCRProcess DataBaseDealStart stuId:" << record.Stusysid
                     << ",pageSheet:" << record.Page << "and ErrorType is " << record.errorCode;
    record.guid = createGuid();

    PageStore store(*this, m_dataManager, record);
    const Failure failed = store.run();
    if (failed)
        g_zarorLogger(3) << kSheetsPrefix << stepText(*failed) << int(*failed);
    notices.assistantRecords = failed ? QList<ScanErrorInfo>() : store.earlierPages();

    g_zarorLogger(1) << kSheetsPrefix << "OCRProcess DataBaseDealEnd";
    notices.scanItemComplete = ScanItemCompleteText(record, errorType(record.errorCode));
    return failed ? -1 : 0;
}

bool JVDealScanResult::NoOtherPageScanned(QString stusysid, int page)
{
    return ::NoOtherPageScanned(stusysid, page);
}
