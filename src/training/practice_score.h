// SPDX-License-Identifier: GPL-2.0-or-later
// Practice mode's numbers on the main screen: the counts of right and wrong answers above the
// meters and their shares below, every verdict of a sequence on lines of its own, and the hint
// that the last exercise can be heard again.
#pragma once
#include <cstdint>

// Right and wrong answers as the meters count them.
struct PracticeScore {
  unsigned right, wrong;
};
PracticeScore practiceScore();
// The share in whole percent, halves upward; 0 when nothing was answered.
unsigned sharePercent(unsigned part, unsigned total);
// The numbers beside the meters drawn as the meters stand.
void drawPracticeScore();

// The verdict lines of a sequence, one per question (a chord's with the roots' interval after it).
constexpr uint16_t VERDICT_LIST_ROW = 268;
constexpr uint16_t VERDICT_LIST_STEP = 18;
constexpr int VERDICT_LIST_LINES = 5;
void clearVerdictList();
// Line `line` shows "N. text", N = line + 1.
void showListedVerdict(uint8_t line, const char* text);
// The text added at the end of what the line shows.
void appendListedVerdict(uint8_t line, const char* text);

// The hint above the status line while the last exercise can be heard again.
constexpr uint16_t HEAR_HINT_ROW = 230;
void showHearHint(bool shown);
