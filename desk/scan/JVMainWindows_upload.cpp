#include "JVMainWindows.h"

// The request to upload the answers.

void JVMainWindows::OnUploadStuInfo()
{
}
