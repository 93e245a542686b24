// SPDX-License-Identifier: GPL-2.0-or-later
#include "training/practice_score.h"

#include <cstdio>
#include <cstring>

#include "graphics/text.h"
#include "shell/main_screen.h"
#include "training/exercise.h"
#include "ui/meter.h"
#include "ui/widget.h"

namespace {

// The panels beside the meters: the counts above them, the shares below.
constexpr uint16_t LEFT_PANEL_X1 = 2, LEFT_PANEL_X2 = 69;
constexpr uint16_t RIGHT_PANEL_X1 = 571, RIGHT_PANEL_X2 = 637;
constexpr uint16_t COUNT_ROW = 132;
constexpr uint16_t SHARE_ROW = 384;
// Five characters in a panel: "221", "100%".
constexpr uint8_t PANEL_CHARACTERS = 5;

constexpr uint16_t VERDICT_LIST_X = 96;
constexpr int VERDICT_CHARACTERS = 58;

char listed[VERDICT_LIST_LINES][VERDICT_CHARACTERS + 1];

unsigned steps(const LevelMeter& m) { return static_cast<unsigned>(m.level * m.rect.innerHeight + 0.5f); }

void panelText(uint16_t x1, uint16_t x2, uint16_t row, const char* text) {
  uint16_t middle = static_cast<uint16_t>((x1 + x2) / 2);
  uint16_t half = 4 * PANEL_CHARACTERS;
  fillTextLine(static_cast<uint16_t>(middle - half), static_cast<uint16_t>(middle + half), row, COLOUR_LIGHT_GREY, 0, 0);
  printCentered(x1, x2, row, COLOUR_BLACK, COLOUR_LIGHT_GREY, "%s", text);
}

void drawListed(uint8_t line) {
  uint16_t row = static_cast<uint16_t>(VERDICT_LIST_ROW + VERDICT_LIST_STEP * line);
  clearTrainingLine(row);
  printAt(VERDICT_LIST_X, row, COLOUR_WHITE, COLOUR_BLACK, "%s", listed[line]);
}

} // namespace

PracticeScore practiceScore() { return PracticeScore{steps(rightMeter), steps(wrongMeter)}; }

unsigned sharePercent(unsigned part, unsigned total) { return total ? (200 * part + total) / (2 * total) : 0; }

void drawPracticeScore() {
  PracticeScore s = practiceScore();
  unsigned total = s.right + s.wrong;
  char text[8];
  std::snprintf(text, sizeof text, "%u", s.wrong);
  panelText(LEFT_PANEL_X1, LEFT_PANEL_X2, COUNT_ROW, text);
  std::snprintf(text, sizeof text, "%u", s.right);
  panelText(RIGHT_PANEL_X1, RIGHT_PANEL_X2, COUNT_ROW, text);
  std::snprintf(text, sizeof text, total ? "%u%%" : "-", sharePercent(s.wrong, total));
  panelText(LEFT_PANEL_X1, LEFT_PANEL_X2, SHARE_ROW, text);
  std::snprintf(text, sizeof text, total ? "%u%%" : "-", sharePercent(s.right, total));
  panelText(RIGHT_PANEL_X1, RIGHT_PANEL_X2, SHARE_ROW, text);
}

void clearVerdictList() {
  for (uint8_t line = 0; line < VERDICT_LIST_LINES; ++line) {
    listed[line][0] = 0;
    clearTrainingLine(static_cast<uint16_t>(VERDICT_LIST_ROW + VERDICT_LIST_STEP * line));
  }
}

void showListedVerdict(uint8_t line, const char* text) {
  if (line >= VERDICT_LIST_LINES) return;
  std::snprintf(listed[line], sizeof listed[line], "%u. %s", line + 1u, text);
  drawListed(line);
}

void appendListedVerdict(uint8_t line, const char* text) {
  if (line >= VERDICT_LIST_LINES) return;
  size_t used = std::strlen(listed[line]);
  std::snprintf(listed[line] + used, sizeof listed[line] - used, "%s", text);
  drawListed(line);
}

void showHearHint(bool shown) {
  clearTrainingLine(HEAR_HINT_ROW);
  if (shown) showTrainingLine(HEAR_HINT_ROW, "R: hear it again    A: hear your answer");
}
