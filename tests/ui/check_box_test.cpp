// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/check_box.h"

#include "ui_fixture.h"

namespace {

using ui_test::UiTest;

TEST_F(UiTest, CheckBoxShowsItsStateAsAGlyphCell) {
  CheckBox box;
  initCheckBox(box, 100, 200, 0);
  EXPECT_TRUE(glyphAt(2, 100, 200, 0, 7));
  setChecked(box, 1);
  EXPECT_EQ(box.state, 1);
  EXPECT_TRUE(glyphAt(3, 100, 200, 0, 7));
  const std::vector<uint8_t> checked = planes();
  toggleChecked(box);
  EXPECT_EQ(box.state, 0);
  EXPECT_TRUE(glyphAt(2, 100, 200, 0, 7));
  toggleChecked(box);
  EXPECT_TRUE(checked == planes());
  // Any non-zero state is "on".
  setChecked(box, 5);
  EXPECT_EQ(box.state, 1);
}

TEST_F(UiTest, CheckBoxAnswersPressesOneColumnAndRowBeyondItsCell) {
  CheckBox box;
  initCheckBox(box, 100, 200, 0);
  struct PressCase {
    int x, row;
    bool hit;
  };
  const PressCase cases[] = {{100, 200, true}, {108, 216, true}, {104, 208, true},
                             {109, 200, false}, {100, 217, false}, {99, 200, false}, {100, 199, false}};
  for (const PressCase& c : cases) {
    click(c.x, c.row);
    EXPECT_EQ(checkBoxClicked(box), c.hit) << c.x << ", " << c.row;
  }
}

} // namespace
