#pragma once

#include <QString>

// The console's public address as an outside look-up page reports it. The
// page carries the location after "位置" up to "</p>" and the address after
// "=" in its fourth "<br/>"-separated part.
namespace PublicAddress {

struct Parsed
{
    QString address;
    // Empty when the page names no location past its first 50 characters.
    QString location;
};

// The address and location read from the page text; any page that does not
// have the expected shape gives the address unknownText().
Parsed parse(const QString &page);

QString unknownText();

// One GET limited to `timeoutMs`; the body decoded from the local 8-bit
// encoding, empty on an error or a time-out (the request is then aborted).
QString HttpGetSync(const QString &url, int timeoutMs = 3000);

// The page named by "PublicAddressUrl" under "data" of conf/conf.json,
// fetched and parsed; stores a found location in
// DeskGlobalData::g_strGeographyAddr. Nothing is fetched while the setting
// is missing or empty.
QString GetPublicIp();

}
