#include "JVMainWindows.h"

// The request to upload the answers.

void JVMainWindows::OnUploadStuInfo()
{
}

void JVMainWindows::UploadStuInfo(bool)
{
}

void JVMainWindows::setUploadEnabled(bool)
{
}
