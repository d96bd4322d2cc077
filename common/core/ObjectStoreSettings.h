#pragma once

#include <QByteArray>
#include <QString>

// Where Sheetserver uploads the sheet images: the object "ObjectStore" under
// "data" of conf/conf.json below the program folder, beside "DbPassword",
//
//   {"data": {..., "ObjectStore": {"Endpoint": "oss-region.example.com", "PublicUrlPrefix": "...",
//                                  "AccessKeyId": "...", "AccessKeySecret": "..."}}}
//
// Only the local file sets them, never the scan configuration of the web
// API. The key pair is never logged.
struct ObjectStoreSettings
{
    static constexpr const char *kBucket = "velmo-online";

    QString endpoint;
    // Ends with "/"; the object key follows it in a public URL.
    QString publicUrlPrefix;
    QString accessKeyId;
    QString accessKeySecret;

    // Endpoint and key pair are all set.
    bool isComplete() const;

    // The "ObjectStore" object under "data" of the given conf.json text. Values that are
    // not JSON strings count as empty. Without "PublicUrlPrefix" the prefix
    // is "http://velmo-online.<endpoint host>/".
    static ObjectStoreSettings fromConfJson(const QByteArray &json);
    // The settings of the program's conf/conf.json.
    static ObjectStoreSettings fromConfFile();
};
