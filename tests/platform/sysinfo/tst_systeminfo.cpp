/*
 * Checks SystemInfo's readings against what the kernel itself reports: /proc/meminfo for memory,
 * statvfs for free disk space, /proc/cpuinfo for the processor name and /sys/class/net for
 * hardware addresses. Each slot reads the reference value first, then compares it within bounds
 * that allow for values that move between readings.
 */
#include "SystemInfo.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/statvfs.h>

namespace {

QString readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty string, so the regular expressions then find no
    // match and an empty address is skipped.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

}

class TestSystemInfo : public QObject
{
    Q_OBJECT

private slots:
    void memoryAgreesWithMeminfo()
    {
        const QRegularExpressionMatch total = QRegularExpression(QStringLiteral("MemTotal:\\s+(\\d+) kB"))
                                                  .match(readFile(QStringLiteral("/proc/meminfo")));
        QVERIFY(total.hasMatch());
        const qint64 kb = total.captured(1).toLongLong();
        // MemTotal leaves out what the kernel reserved at boot.
        QVERIFY(SystemInfo::totalMemoryBytes() >= kb * 1024);
        // The upper bound allows 10% plus 256 MiB above MemTotal; e.g. MemTotal 8,000,000 kB is
        // 8,192,000,000 bytes, so the limit is 9,011,200,000 + 268,435,456 bytes.
        QVERIFY(SystemInfo::totalMemoryBytes() < kb * 1024 * 11 / 10 + (256 << 20));
        // Megabytes are the byte count truncated by integer division, so 1,610,612,736 bytes give
        // 1536 and one byte less gives 1535.
        QCOMPARE(SystemInfo::memorySizeMB(), int(SystemInfo::totalMemoryBytes() / 1048576));
    }

    void osNameAndWordSize()
    {
        QVERIFY(!SystemInfo::osName().isEmpty());
        // A 64-bit build runs only on a 64-bit system.
        if (sizeof(void *) == 8)
            QCOMPARE(SystemInfo::osWordSize(), 64);
        // Whatever the build, only 32 and 64 are accepted.
        QVERIFY(SystemInfo::osWordSize() == 64 || SystemInfo::osWordSize() == 32);
    }

    void diskFreeCountsAllFreeBlocks()
    {
        QTemporaryDir dir;
        struct statvfs vfs;
        QCOMPARE(::statvfs(QFile::encodeName(dir.path()).constData(), &vfs), 0);
        // f_bfree counts all free blocks, including those f_bavail leaves out, and f_frsize is the
        // size each one counts for.
        const qint64 expected = qint64(vfs.f_bfree) * qint64(vfs.f_frsize);
        // Other programs write meanwhile; allow some drift.
        QVERIFY(qAbs(SystemInfo::diskFreeBytes(dir.path()) - expected) < (64 << 20));
        // The megabytes lie between two byte readings taken around them.
        const qint64 before = SystemInfo::diskFreeBytes(dir.path()) / 1048576;
        const qint64 megabytes = SystemInfo::diskFreeMB(dir.path());
        const qint64 after = SystemInfo::diskFreeBytes(dir.path()) / 1048576;
        // Free space may rise or fall between readings, so the megabytes are checked against
        // whichever of the two is lower and whichever is higher.
        QVERIFY2(megabytes >= qMin(before, after) && megabytes <= qMax(before, after),
                 qPrintable(QStringLiteral("%1 MB, not between %2 and %3").arg(megabytes).arg(before).arg(after)));
    }

    void diskFreeOfMissingPath()
    {
        // A missing path reports -1 bytes but 0 megabytes, and an empty path also gives 0
        // megabytes.
        QCOMPARE(SystemInfo::diskFreeBytes(QStringLiteral("/no/such/folder")), qint64(-1));
        QCOMPARE(SystemInfo::diskFreeMB(QStringLiteral("/no/such/folder")), qint64(0));
        QCOMPARE(SystemInfo::diskFreeMB(QString()), qint64(0));
    }

    void processorNameFromCpuinfo()
    {
        // MultilineOption makes ^ and $ match at each line, so the first "model name" line in the
        // file is the one compared.
        const QRegularExpressionMatch model = QRegularExpression(QStringLiteral("^model name\\s*:\\s*(.+)$"),
                                                                 QRegularExpression::MultilineOption)
                                                  .match(readFile(QStringLiteral("/proc/cpuinfo")));
        if (!model.hasMatch())
            QSKIP("this machine's /proc/cpuinfo names no model");
        QCOMPARE(SystemInfo::processorName(), model.captured(1).trimmed());
    }

    void hardwareAddressesAgreeWithSysfs()
    {
        QStringList expected;
        const QStringList names = QDir(QStringLiteral("/sys/class/net")).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
        for (const QString &name : names) {
            const QString address = readFile(QStringLiteral("/sys/class/net/%1/address").arg(name)).toUpper();
            // Loopback, empty and all-zero addresses are not expected; addresses are upper-cased
            // to compare with SystemInfo's form.
            if (name != QLatin1String("lo") && !address.isEmpty() && address != QLatin1String("00:00:00:00:00:00"))
                expected.append(address);
        }
        QStringList got = SystemInfo::hardwareAddresses();
        // macAddress() must be the first hardware address, or an empty string when the list is
        // empty, since value(0) then gives a default QString.
        QCOMPARE(SystemInfo::macAddress(), got.value(0));
        // Both lists are sorted, so only their contents count, not their order.
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
    }
};

QTEST_GUILESS_MAIN(TestSystemInfo)
#include "tst_systeminfo.moc"
