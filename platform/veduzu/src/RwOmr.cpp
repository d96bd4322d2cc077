/*
 * C entry points for mark recognition. RwOmrInit stores the settings that each later recognizer
 * reads when it is built. Each recognise call splits its comma-separated image paths, fills a
 * SheetRecognizer request (plain, with an appointed sheet, or with operator anchor frames), clears
 * the caller's record and hands the card text to SheetRecognizer::run.
 */
#include "RwOmr.h"

#include "OmrSettings.h"
#include "SheetRecognizer.h"

#include <cstring>

using veduzu::SheetRecognizer;

namespace {

const char kVersion[] = "veduzu 1.0.0";
// The copy in RwOmrVersion includes the terminating NUL, so the caller's buffer must hold
// RwOmrVersionSize bytes.
static_assert(sizeof(kVersion) <= RwOmrVersionSize, "version text too long");

// Callers zero the record, but a reused one must not carry old answers.
void clear(RwOmrResult &result)
{
    std::memset(result.imagePaths, 0, sizeof(result.imagePaths));
    std::memset(result.studentId, 0, sizeof(result.studentId));
    result.zoom = 0;
    for (RwOmrQuestion &q : result.questions)
        q = RwOmrQuestion();
    result.pageIndex = 0;
    result.chooseGroups.clear();
    result.fillBlanks.clear();
    result.answerItems.clear();
}

int recognise(const char *card, SheetRecognizer::Request &request, RwOmrResult *result)
{
    if (!result || !card)
        return RwOmrBadArguments;
    clear(*result);
    return SheetRecognizer::run(QByteArray(card), request, *result);
}

}

void RwOmrVersion(char *buffer)
{
    if (buffer)
        std::memcpy(buffer, kVersion, sizeof(kVersion));
}

int RwOmrInit(int, int, const RwOmrParam *param)
{
    veduzu::OmrSettings::set(param);
    return 0;
}

int RwOmrDo(const char *imagePaths, const char *card, RwOmrResult *result)
{
    SheetRecognizer::Request request;
    request.paths = SheetRecognizer::splitPaths(imagePaths);
    return recognise(card, request, result);
}

int RwOmrDoAppointPage(const char *imagePath, const char *card, int page, RwOmrResult *result)
{
    // Only the lower bound is checked here; execute rejects a sheet at or beyond the card's sheet
    // count.
    if (page < 0)
        return RwOmrBadArguments;
    SheetRecognizer::Request request;
    request.paths = SheetRecognizer::splitPaths(imagePath);
    request.appointedSheet = page;
    return recognise(card, request, result);
}

int RwOmrSpecDo(const char *imagePaths, const char *card, const RwOmrAnchorFrame *frames,
                RwOmrResult *result)
{
    // registerPage reads four frames per image, at 4 * index + k, so the array must hold four per
    // path.
    if (!frames)
        return RwOmrBadArguments;
    SheetRecognizer::Request request;
    request.paths = SheetRecognizer::splitPaths(imagePaths);
    request.frames = frames;
    return recognise(card, request, result);
}
