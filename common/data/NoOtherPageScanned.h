#pragma once

#include <QString>

#include <optional>

// Which pages of a multi-sheet student are in: stored (State not -1) with
// errorCode 0 or 8 in the current exam, subject and school. These run on the
// calling thread's connection and change nothing.
//
// The one home of the sheet-mode completeness rule for the console and the
// server: a student is complete when all GlobalData::g_iSheetCount of their
// pages are in.

// How many of the student's pages are in, page `exceptPage` left out when
// given; nullopt when the query fails.
std::optional<int> ScannedPageCount(const QString &stusysid, std::optional<int> exceptPage = std::nullopt);

// Whether all of the student's pages are in. With `withPage`, that page counts
// as in whatever its row holds: the page about to be stored completes the
// student. nullopt when the query fails.
std::optional<bool> AllPagesScanned(const QString &stusysid, std::optional<int> withPage = std::nullopt);

// True when no page of the student other than `page` is in: the page has no
// partner yet. False when such a page exists, and false when the query fails.
//
// The one implementation behind JVMainWindows::NoOtherPageScanned (the
// console's sheet-mode correction) and JVDealScanResult::NoOtherPageScanned
// (the server storing a page of a multi-sheet student).
bool NoOtherPageScanned(const QString &stusysid, int page);
