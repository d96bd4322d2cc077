#include "JVMainWindows.h"

// Login reply, scan configuration, exam list and standard answers.

void JVMainWindows::SlotLoginInfo(QNetworkReply *)
{
}

void JVMainWindows::SlotExam(QNetworkReply *)
{
}

void JVMainWindows::SlotGetScore(QNetworkReply *)
{
}
