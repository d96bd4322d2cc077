/*
 * Turns a transfer condition code into a cause and a remedy, then formats them into the operator's
 * message for a stopped job or a failed start. Codes not listed fall back to a generic scanner
 * fault.
 */
#include "ScanFaultText.h"

namespace {

struct Fault
{
    QString cause;
    QString remedy;
};

Fault faultOf(TW_UINT16 condition, TW_UINT32 timeoutMs)
{
    switch (condition) {
    case TWCC_PAPERJAM:
        return {QStringLiteral("扫描仪卡纸"), QStringLiteral("取出卡住的答题卡")};
    case TWCC_INTERLOCK:
        return {QStringLiteral("扫描仪盖板未关好"), QStringLiteral("关好盖板")};
    case TWCC_CHECKDEVICEONLINE:
        return {QStringLiteral("扫描仪读写出错"), QStringLiteral("检查扫描仪的连接线和电源")};
    case TWCC_DEVICETIMEOUT:
        // The timeout is shown in seconds, so 30000 ms reads as 30.
        return {QStringLiteral("扫描仪%1秒内无响应").arg(timeoutMs / 1000.0),
                QStringLiteral("检查扫描仪的连接线和电源")};
    case TWCC_MAXCONNECTIONS:
        return {QStringLiteral("扫描仪正被其他程序使用"), QStringLiteral("关闭使用扫描仪的其他程序")};
    case TWCC_DENIED:
        return {QStringLiteral("无权使用扫描仪"), QStringLiteral("检查扫描仪的使用权限")};
    case TWCC_LOWMEMORY:
        return {QStringLiteral("内存不足"), QStringLiteral("关闭其他程序")};
    case TWCC_FILEWRITEERROR:
        return {QStringLiteral("扫描图片保存失败"), QStringLiteral("检查图片存储文件夹和磁盘空间")};
    default:
        return {QStringLiteral("扫描仪出现故障"), QStringLiteral("检查扫描仪")};
    }
}

} // namespace

QString ScanFaultText::text(TW_UINT16 condition, int sheetsStored, TW_UINT32 timeoutMs)
{
    const Fault fault = faultOf(condition, timeoutMs);
    // The sheet to resume from is one past those stored: with 12 stored, scanning resumes from the
    // 13th.
    return QStringLiteral("%1，扫描已停止，本次已扫描%2份。请%3后，从本次第%4份答题卡起重新放入扫描仪继续扫描")
        .arg(fault.cause)
        .arg(sheetsStored)
        .arg(fault.remedy)
        .arg(sheetsStored + 1);
}

QString ScanFaultText::startText(TW_UINT16 condition, TW_UINT32 timeoutMs)
{
    const Fault fault = faultOf(condition, timeoutMs);
    // The two-argument arg fills %1 and %2 in one pass, so text inside the cause is not itself
    // substituted.
    return QStringLiteral("%1，扫描未能开始。请%2后重新开始扫描").arg(fault.cause, fault.remedy);
}
