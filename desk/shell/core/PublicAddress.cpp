/*
 * Fetches the look-up page named in the configuration, strips its whitespace and cuts the location
 * and address out of fixed places in the text. GetPublicIp reads the URL, fetches the body through
 * HttpGetSync, passes it to parse and stores any location it finds globally. A missing URL, a
 * failed fetch or a page of another shape all lead to the unknownText() address.
 */
#include "PublicAddress.h"

#include "DeskGlobalData.h"
#include "RWZadeVudiConf.h"
#include "SyncHttp.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace {
const QString kLocationWord = QStringLiteral("位置");
// A location found this early is part of the page's head, not the answer.
constexpr int kLocationMinIndex = 50;
// At most this many characters, counted from the word itself, are searched for "</p>".
constexpr int kLocationLength = 50;
}

QString PublicAddress::unknownText()
{
    return QStringLiteral("无法获取公网ip");
}

PublicAddress::Parsed PublicAddress::parse(const QString &page)
{
    QString text = page;
    // Whitespace is removed first, so "<br />" becomes "<br/>" and the split below matches either
    // spelling.
    text.remove(QRegularExpression(QStringLiteral("\\s")));

    Parsed parsed;
    const int at = text.indexOf(kLocationWord);
    if (at > kLocationMinIndex) {
        const QString location = text.mid(at, kLocationLength);
        // Without "</p>", indexOf gives -1 and left(-1) keeps the whole 50-character slice.
        parsed.location = location.left(location.indexOf(QLatin1String("</p>")));
    }

    parsed.address = unknownText();
    const QStringList parts = text.split(QStringLiteral("<br/>"));
    if (text.isEmpty() || parts.size() < 4)
        return parsed;
    // For example, a fourth part "addr=x" gives "x", and any text after a second "=" is dropped.
    const QStringList pieces = parts.at(3).split(QLatin1Char('='));
    if (pieces.size() < 2)
        return parsed;
    parsed.address = pieces.at(1);
    return parsed;
}

QString PublicAddress::HttpGetSync(const QString &url, int timeoutMs)
{
    const SyncHttp::Result result = SyncHttp::get(QUrl(url), {}, timeoutMs);
    if (!result.ok())
        return QString();
    return QString::fromLocal8Bit(result.body);
}

QString PublicAddress::GetPublicIp()
{
    const QJsonObject data = QJsonDocument::fromJson(RWZadeVudiConf::instance()->readConfFile())
                                 .object()
                                 .value(QLatin1String("data"))
                                 .toObject();
    const QString url = data.value(QLatin1String("PublicAddressUrl")).toString().trimmed();
    if (url.isEmpty())
        return unknownText();

    const Parsed parsed = parse(HttpGetSync(url));
    if (!parsed.location.isEmpty())
        DeskGlobalData::g_strGeographyAddr = parsed.location;
    return parsed.address;
}
