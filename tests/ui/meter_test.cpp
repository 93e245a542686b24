// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/meter.h"

#include "ui_fixture.h"

namespace {

using ui_test::UiTest;

// The main screen's right-answer meter: inner rows 155..376, inner columns 29..42.
class MeterTest : public UiTest {
protected:
  void SetUp() override {
    UiTest::SetUp();
    initMeter(meter, 27, 153, 44, 378, 2, METER_VERTICAL);
  }
  LevelMeter meter;
};

TEST_F(MeterTest, MainScreenMeterFillsInExactly221Steps) {
  EXPECT_EQ(meter.rect.innerHeight, 221);
  EXPECT_EQ(meter.level, 0.0f);
  EXPECT_TRUE(areaIs(29, 155, 42, 376, 0));
  for (int k = 1; k <= 221; ++k) {
    ASSERT_FALSE(meterFull(meter)) << "full before step " << k;
    stepMeter(meter, 10);
    // Every step lands on the next multiple of 1/221.
    ASSERT_EQ(meter.level, static_cast<float>(k / 221.0)) << "step " << k;
  }
  EXPECT_TRUE(meterFull(meter));
  EXPECT_TRUE(areaIs(29, 155, 42, 376, 10));
  // The bevel is untouched: the sunken edges' inner ring stays dark grey and white.
  EXPECT_TRUE(areaIs(28, 154, 43, 154, 8));
  EXPECT_TRUE(areaIs(28, 377, 43, 377, 15));
  stepMeter(meter, 10);
  EXPECT_EQ(meter.level, 1.0f);
}

TEST_F(MeterTest, OnlyTheDifferenceBetweenTwoLevelsIsPainted) {
  struct LevelCase {
    const char* name;
    float from, to;
    int paintedTop, paintedBottom; // rows painted by the change, in the columns 29..42
    uint8_t colour;                 // what they are painted with
  };
  const LevelCase cases[] = {
      {"growing from empty to half", 0.0f, 0.5f, 265, 376, 10},
      {"shrinking from half to empty", 0.5f, 0.0f, 265, 376, 0},
      {"shrinking from full to half", 1.0f, 0.5f, 155, 265, 0},
      {"growing by one pixel row", 0.5f, 111.0f / 221, 264, 265, 10},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    setMeterLevel(meter, c.from, 10);
    // A marker colour over the whole inside shows every row the change paints.
    fillRect(29, 155, 42, 376, 3);
    setMeterLevel(meter, c.to, c.colour == 0 ? 10 : c.colour);
    EXPECT_TRUE(areaIs(29, c.paintedTop, 42, c.paintedBottom, c.colour));
    if (c.paintedTop > 155) {
      EXPECT_TRUE(areaIs(29, 155, 42, c.paintedTop - 1, 3));
    }
    if (c.paintedBottom < 376) {
      EXPECT_TRUE(areaIs(29, c.paintedBottom + 1, 42, 376, 3));
    }
    EXPECT_TRUE(areaIs(28, 155, 28, 376, 8)); // the columns beside the inside are not touched
    EXPECT_EQ(meter.level, c.to);
  }
}

TEST_F(MeterTest, TheSameLevelPaintsNothing) {
  setMeterLevel(meter, 0.25f, 14);
  const std::vector<uint8_t> before = planes();
  setMeterLevel(meter, 0.25f, 14);
  EXPECT_TRUE(before == planes());
}

TEST_F(MeterTest, LevelsOutsideTheBarAreTakenAsItsBounds) {
  setMeterLevel(meter, 1.5f, 10);
  EXPECT_TRUE(meterFull(meter));
  EXPECT_TRUE(areaIs(27, 153, 44, 153, 8)); // nothing above the bar
  setMeterLevel(meter, -1.0f, 10);
  EXPECT_EQ(meter.level, 0.0f);
  EXPECT_TRUE(areaIs(29, 155, 42, 376, 0));
}

TEST_F(UiTest, MeterWithAnExtentOf25StillFillsInTwentyFiveSteps) {
  // 25 times the float of 1/25 comes out just under 1; the step still advances.
  LevelMeter m;
  initMeter(m, 100, 100, 120, 129, 2, METER_VERTICAL);
  ASSERT_EQ(m.rect.innerHeight, 25);
  int steps = 0;
  while (!meterFull(m) && steps < 100) {
    stepMeter(m, 14);
    ++steps;
  }
  EXPECT_EQ(steps, 25);
  EXPECT_TRUE(areaIs(102, 102, 118, 127, 14));
}

TEST_F(UiTest, HorizontalMeterFillsRightwardAndShrinksFromTheRight) {
  LevelMeter m;
  initMeter(m, 100, 300, 131, 320, 2, METER_HORIZONTAL); // inner columns 102..129, width 27
  ASSERT_EQ(m.rect.innerWidth, 27);
  setMeterLevel(m, 1.0f, 9);
  EXPECT_TRUE(areaIs(102, 302, 129, 318, 9));
  setMeterLevel(m, 0.5f, 9); // boundary column 102 + 13 = 115
  EXPECT_TRUE(areaIs(102, 302, 114, 318, 9));
  EXPECT_TRUE(areaIs(115, 302, 129, 318, 0));
  setMeterLevel(m, 0.75f, 9); // boundary column 102 + 20 = 122
  EXPECT_TRUE(areaIs(102, 302, 122, 318, 9));
  EXPECT_TRUE(areaIs(123, 302, 129, 318, 0));
}

} // namespace
