/*
 * Maps each errorCode constant to the label the console shows, covering every defined code from
 * JV_ERR_UNSCANNED (-1) through JV_ERR_SUBJECTIVE (10).
 */
#include "DbVocabulary.h"

QString jvErrorCodeLabel(int errorCode)
{
    switch (errorCode) {
    case JV_ERR_UNSCANNED: return QStringLiteral("未扫");
    case JV_ERR_NONE: return QStringLiteral("正常");
    case JV_ERR_IMAGE: return QStringLiteral("扫描图像不合格");
    case JV_ERR_ID_UNRECOGNIZED: return QStringLiteral("准考证号无法识别");
    case JV_ERR_ABSENT: return QStringLiteral("缺考");
    case JV_ERR_ID_REPEAT: return QStringLiteral("准考证号重复");
    case JV_ERR_OBJECTIVE: return QStringLiteral("客观题异常");
    case JV_ERR_PAGE_UNRECOGNIZED: return QStringLiteral("页码无法识别");
    case JV_ERR_PAGE_MISSING: return QStringLiteral("缺页");
    case JV_ERR_CHOOSE_TOPIC: return QStringLiteral("选做题异常");
    case JV_ERR_SUBJECTIVE: return QStringLiteral("主观题异常");
    // Code 2 and any other undefined value get a null QString, which callers see as empty text.
    default: return QString();
    }
}
