#pragma once

namespace Oss {

// Settings of an OssClient.
struct ClientConfiguration
{
    // A request that has not been answered in full by then fails with the
    // error code "RequestTimeout".
    int requestTimeoutMs = 60000;
};

} // namespace Oss
