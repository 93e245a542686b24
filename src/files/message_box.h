// SPDX-License-Identifier: GPL-2.0-or-later
// A small modal window with one line of text, closed by a key or a mouse press.
#pragma once

// Formats as printf does, into at most 255 characters. Pass outside text as an argument to "%s",
// never as the format.
void showMessageBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
