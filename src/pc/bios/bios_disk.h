// SPDX-License-Identifier: GPL-2.0-or-later
// The disk BIOS (INT 13h): one 1.44 MB floppy drive with no disk in it, or no floppy drive, and
// no fixed disks (DOS reaches drive C: and the others through its own redirector).
#pragma once

namespace pc {

void biosDiskInit(bool floppy);

} // namespace pc
