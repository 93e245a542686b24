// SPDX-License-Identifier: GPL-2.0-or-later
// Console output during start-up, through DOS, as printf would.
#pragma once

void consolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same on the standard error handle, for what the user should hear of but not see on screen.
void consoleError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints "\n%s\n" and ends the program with exit code 255.
[[noreturn]] void fatalError(const char* message);

// DOS function 4Ch.
[[noreturn]] void dosExit(unsigned char code);
