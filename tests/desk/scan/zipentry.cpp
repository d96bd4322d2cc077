// Writes one entry of a zip file to standard output; exit status 1 when the
// file or the entry cannot be read. The spreadsheet test reads its
// workbooks through it: the spreadsheet library and QuaZip bring zip
// functions of the same names, so one process cannot hold both.
#include <QFile>

#include <quazip.h>
#include <quazipfile.h>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 3)
        return 2;
    QuaZip zip(QString::fromLocal8Bit(argv[1]));
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(QString::fromLocal8Bit(argv[2])))
        return 1;
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly))
        return 1;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    out.write(entry.readAll());
    return 0;
}
