// SPDX-License-Identifier: GPL-2.0-or-later
// DOS file handles: create, open, close, read, write, seek. A file opened for writing is written
// under a temporary name and replaces the old file only when it is closed, so a crash or a kill
// never leaves half a file behind. An existing file that is only written at its end keeps its
// new bytes until it is closed, and then takes them onto its end in one write: a kill leaves it
// as it was or with all of them, and the cost is theirs alone, not the file's.
#pragma once
#include <cstdint>
#include <string>

#include "pc/registers.h"

namespace pc {

void filesInit();
// Removes the replacements that a killed process left in a directory (relative to the drive
// root), so that the next search there, such as the program's first at start-up, finds it clean.
void removeStaleReplacements(uint8_t drive, const std::string& hostRelative);
// Closes every open file: `keep` commits what was written (as DOS does at program exit),
// otherwise it is dropped and the old files stay.
void closeAllFiles(bool keep);

void dosCreateFile(Registers& r); // 3Ch: CX attributes; AX handle
void dosOpenFile(Registers& r);   // 3Dh: AL access (0 read, 1 write, 2 both); AX handle
void dosCloseFile(Registers& r);  // 3Eh: BX handle
void dosReadFile(Registers& r);   // 3Fh: BX handle, CX bytes into `pointer`; AX bytes read
void dosWriteFile(Registers& r);  // 40h: BX handle, CX bytes from `pointer`; AX bytes written
void dosSeekFile(Registers& r);   // 42h: BX handle, AL origin, CX:DX offset; DX:AX position

} // namespace pc
