#pragma once

#include "CTwainHelper.h"
#include "GlobalData.h"
#include "PageImages.h"
#include "ProgramFolder.h"

// A program folder with a copy of the source manager and its sources, made
// the program folder of this process for the test's duration.
class TwainProgramFolder : public ProgramFolder
{
public:
    explicit TwainProgramFolder(const QByteArray &ini)
    {
        addSourceManager(ini);
        GlobalData::setAppDir(path());
    }
    ~TwainProgramFolder() { GlobalData::setAppDir(QString()); }
};
