#pragma once

class Sheetserver;

// The server's recognition worker: one program-wide object that recognises
// the queued sheets and carries the re-recognitions of single pages and
// unacceptable sheets.
class JVDealScanResult
{
public:
    // The program-wide object, created on the first call; never freed.
    static JVDealScanResult *Instance();

    // The main object through which results reach the console.
    void SetOwner(Sheetserver *owner);

private:
    JVDealScanResult() = default;

    Sheetserver *m_owner = nullptr;
};
