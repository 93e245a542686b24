// SPDX-License-Identifier: GPL-2.0-or-later
// Code page 437, the PC's character set, against Unicode.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pc {

// The Unicode code point of character c (0..255). Characters below 20h are the control codes.
uint32_t cp437ToUnicode(uint8_t c);
// The character for a code point; false when code page 437 has none.
bool unicodeToCp437(uint32_t codepoint, uint8_t& c);

// One code point of UTF-8 text starting at `at`; 0 with `length` 0 for a malformed sequence.
uint32_t decodeUtf8(std::string_view text, size_t at, size_t& length);

} // namespace pc
