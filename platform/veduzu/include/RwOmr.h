#ifndef RWOMR_H
#define RWOMR_H

// Public interface of the veduzu optical-mark-recognition engine.
// The records keep the field order and limits the server relies on, in the
// natural layout of this build; the engine allocates the vectors of a result
// and the caller's RwOmrResult destroys them, so both sides must share one
// C++ run-time.

#include <string>
#include <vector>

#if defined(VEDUZU_BUILD)
#define VEDUZU_EXPORT __attribute__((visibility("default")))
#else
#define VEDUZU_EXPORT
#endif

enum {
    RwOmrMaxQuestions = 1000,
    RwOmrMaxChosen = 30,
    RwOmrImagePathsSize = 608,
    RwOmrStudentIdSize = 24,
    RwOmrVersionSize = 30,
    RwOmrFrameCount = 8
};

// Return codes of the recognition functions. The server treats 0, 14, 15,
// 16, 18 and 21 as a usable sheet, 17 as an absent student and every other
// value as an unusable page.
enum RwOmrCode {
    RwOmrOk = 0,
    RwOmrImageUnreadable = 2,
    RwOmrAnchorsMissing = 3,
    RwOmrBlankPage = 4,
    RwOmrBadArguments = 5,
    RwOmrCardUnusable = 6,
    RwOmrOutputFailed = 7,
    RwOmrPageOrderUnknown = 8,
    RwOmrStudentIdUnread = 14,
    RwOmrPageNumberUnread = 15,
    RwOmrAmbiguousMarks = 16,
    RwOmrAbsent = 17
};

struct RwOmrParam
{
    int compressImageRatio = 50;    // JPEG quality of the output images
    int bitDepth = 8;               // 8: grey output images, 24: colour
    double outScore = 0.5;          // ink share from which a hand mark (score cell, fill-in tick) is marked
    int redPixelType = 1;           // 1: red ink is R - max(G, B) >= 60
    bool reserved20 = true;
    bool isWriteRecImg = true;      // not used: output images are always written
    bool isDisRecMark = false;      // outline the read marks on the output images
    bool isBarCodeEnhance = true;   // second, slower bar-code pass over the whole page
    bool reserved24 = false;
    float markRatio = 0.4f;         // ink share from which a box is marked
    float cleanShare = 0.4f;        // below markRatio * cleanShare a box is clean
    float anchorFill = 0.68f;       // least ink share of an anchor's bounding box
    float codeCellRatio = 0.6f;     // ink share of a page-number cell that is set
    float anchorSizeTolerance = 0.8f; // how far an anchor's side may differ from the expected side
    int thresholds[6] = {250, 160, 160, 160, 200, 120};
    bool isReadRed = false;         // hand marks (scores, fill-in judgements) only in red ink
};

// Indexes into RwOmrParam::thresholds (grey levels: a pixel darker than the
// value is ink).
enum RwOmrThreshold {
    RwOmrThresholdSelectBranchPreDo = 0, // not used
    RwOmrThresholdLocatePoint = 1,  // anchors and blank pages
    RwOmrThresholdNoAnswerMark = 2, // option and choice boxes
    RwOmrThresholdTestLackMark = 3, // the absent mark
    RwOmrThresholdBlackRectangle = 4, // page-number cells
    RwOmrThresholdSelectBranch = 5  // hand marks when red ink is not asked for
};

struct RwOmrChosen
{
    int idx = 0;        // option index, 0 = first option
    float score = 0;    // ink coverage 0..255, a whole number
};

struct RwOmrQuestion
{
    int ix = 0;
    int num = 0;
    int type = 0;       // 1 single, 2 multiple, 3 judge, 8 generic objective; 0 ends the list
    int val = 0;        // bit k = option k marked
    int chosenCount = 0;
    RwOmrChosen chosen[RwOmrMaxChosen];
};

struct RwOmrChooseItem
{
    int ix = 0;
    int num = 0;
    int score = 0;      // ink coverage 0..255 of the choice box
    bool chosen = false;
};

struct RwOmrChooseGroup
{
    int group = 0;
    int mode = 0;
    std::vector<RwOmrChooseItem> items;
};

struct RwOmrFillBlank
{
    std::string key;    // "ix.blockIndex.num", or the card's "ixs" text
    int ix = 0;
    int num = 0;
    bool isRight = false;
};

struct RwOmrAnswerItem
{
    std::vector<int> cells; // indexes of the marked score-bar cells
    std::vector<int> ixs;
    std::vector<int> nums;
    bool isException = false;
    float score = 0;
    int blockIndex = 0;
};

struct RwOmrResult
{
    char imagePaths[RwOmrImagePathsSize] = {};
    char studentId[RwOmrStudentIdSize] = {};
    double reserved632[4] = {};
    double zoom = 0;
    char reserved672[28] = {};
    RwOmrQuestion questions[RwOmrMaxQuestions];
    int pageIndex = 0;
    std::vector<RwOmrChooseGroup> chooseGroups;
    std::vector<RwOmrFillBlank> fillBlanks;
    std::vector<RwOmrAnswerItem> answerItems;
};

struct RwOmrAnchorFrame
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double reserved[8] = {};
};

extern "C" {

// Writes a NUL-terminated version text of at most RwOmrVersionSize - 1 bytes.
VEDUZU_EXPORT void RwOmrVersion(char *buffer);

// Sets the parameters of the calling thread; a null record restores the
// defaults. Always returns 0.
VEDUZU_EXPORT int RwOmrInit(int reserved1, int reserved2, const RwOmrParam *param);

// Recognises one sheet: imagePaths holds its page images separated by ","
// (a trailing "," is allowed); card is the UTF-8 answer-card JSON.
// Throws std::invalid_argument when the card is not a JSON object.
VEDUZU_EXPORT int RwOmrDo(const char *imagePaths, const char *card, RwOmrResult *result);

// Recognises one page image of sheet `page` (0 = the first sheet) of the card.
VEDUZU_EXPORT int RwOmrDoAppointPage(const char *imagePath, const char *card, int page,
                                     RwOmrResult *result);

// As RwOmrDo, but the page is registered on the operator's frames: frame
// 4 * p + k of page p, k = 0 top-left, 1 top-right, 2 bottom-right,
// 3 bottom-left, in raw page pixels.
VEDUZU_EXPORT int RwOmrSpecDo(const char *imagePaths, const char *card,
                              const RwOmrAnchorFrame *frames, RwOmrResult *result);
}

#endif
