// SPDX-License-Identifier: GPL-2.0-or-later
// Journal lines for the reader's and the report's tests: a good line whose fields are given one
// by one, to be spoiled or varied.
#pragma once
#include <string>

namespace host_test {

inline std::string line(const std::string& notes = "c5 e5 g5", const std::string& asked = "+4 +3",
                        const std::string& answered = "4 esc", const std::string& verdicts = "R W",
                        const std::string& right = "1", const std::string& wrong = "1",
                        const std::string& kind = "intervals", const std::string& date = "2026-11-03",
                        const std::string& time = "19:00:07", const std::string& device = "mpu401") {
  return date + "\t" + time + "\t20261103-190002\t1037\t1\t" + kind + "\t" + device + "\tmouse\t" + notes + "\t" +
         asked + "\t" + answered + "\t" + verdicts + "\t" + right + "\t" + wrong;
}

inline const std::string CHORD_NOTES = "d5+f#5+a5 e5+g5+b5";

inline std::string withMode(std::string text, const std::string& mode) {
  return text.replace(text.find("\tmouse\t"), 7, "\t" + mode + "\t");
}

} // namespace host_test
