/*
 * Archive helpers for update tests. writeZip writes the entries through QuaZip with Unix mode bits
 * in each entry's external attributes. zipBytes does the same through a temporary file and returns
 * the bytes. withDeclaredSize edits the size fields of an existing archive. largeBody produces a
 * repeatable byte stream piece by piece. listTree lists a folder recursively as sorted relative
 * paths.
 */
#include "TestPackages.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace TestPackages {

bool writeZip(const QString &path, const QList<Entry> &entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const Entry &entry : entries) {
        QuaZipNewInfo info(entry.name);
        // Unix host, so that the mode in the upper half counts.
        const bool folder = entry.name.endsWith('/');
        // Standard Unix file type bits: 0120000 for a symbolic link, 040000 for a directory and
        // 0100000 for a regular file.
        const quint32 type = entry.link ? 0120000 : (folder ? 040000 : 0100000);
        // For example, the folder "client/" with mode 0 becomes 040000 | 0755 = 040755, and a link
        // with mode 0 becomes 0120777.
        const quint32 mode = type | (entry.mode ? entry.mode : (entry.link ? 0777 : (folder ? 0755 : 0644)));
        // The mode occupies the upper 16 bits of the external attributes.
        info.externalAttr = mode << 16;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info))
            return false;
        // For a link, the data written is the link's target path.
        file.write(entry.data);
        file.close();
        if (file.getZipError() != ZIP_OK)
            return false;
    }
    zip.close();
    return zip.getZipError() == ZIP_OK;
}

QByteArray zipBytes(const QList<Entry> &entries)
{
    // The folder and the archive in it are removed on return, after the bytes have been read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.zip"));
    if (!writeZip(path, entries))
        return {};
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QString md5Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QByteArray withDeclaredSize(const QByteArray &zip, const QString &name, quint32 size)
{
    QByteArray patched = zip;
    const QByteArray wanted = name.toUtf8();
    // Little-endian 16-bit read of a name length.
    auto u16 = [&](int at) { return int(quint8(patched[at])) | int(quint8(patched[at + 1])) << 8; };
    auto put32 = [&](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            patched[at + i] = char((value >> (8 * i)) & 0xff);
    };
    // Local header: size at 22, name length at 26, name at 30; central
    // header: size at 24, name length at 28, name at 46.
    const struct
    {
        const char *signature;
        int sizeAt, lengthAt, nameAt;
    } headers[] = {{"PK\x03\x04", 22, 26, 30}, {"PK\x01\x02", 24, 28, 46}};
    for (const auto &header : headers) {
        // Every occurrence of the signature is checked. A header is patched only if its name
        // equals `name` exactly, so both the local and the central copy of that entry change.
        for (int at = patched.indexOf(header.signature); at >= 0; at = patched.indexOf(header.signature, at + 1)) {
            // Stops once the name field of a header would start past the end of the data.
            if (at + header.nameAt > patched.size())
                break;
            if (patched.mid(at + header.nameAt, u16(at + header.lengthAt)) == wanted)
                put32(at + header.sizeAt, size);
        }
    }
    return patched;
}

QByteArray largeBody(qint64 offset, qint64 size)
{
    // The piece runs to the end of the current block or of the body, whichever comes first. For
    // example, offset 70000 and size 100000 give min(131072 − 70000, 30000) = 30000. An offset at
    // or past `size` gives an empty piece.
    const qint64 length = std::min<qint64>(kLargeBodyBlock - offset % kLargeBodyBlock, size - offset);
    if (length <= 0)
        return {};
    QByteArray piece(int(length), Qt::Uninitialized);
    const quint32 block = quint32(offset / kLargeBodyBlock);
    for (qint64 i = 0; i < length; ++i) {
        const quint32 position = quint32((offset + i) % kLargeBodyBlock);
        // Each byte depends on both its position within the block and the block number, so equal
        // positions in different blocks give different bytes.
        piece[int(i)] = char((position * 31u + block * 7u + (position >> 8) * block) & 0xff);
    }
    return piece;
}

QStringList listTree(const QString &root)
{
    QStringList paths;
    // Hidden and System entries are included, so dot-files and broken links are listed as well.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext())
        paths << base.relativeFilePath(it.next());
    // Sorting makes the result independent of directory order, so it can be compared with a fixed
    // list.
    paths.sort();
    return paths;
}

}
