// SPDX-License-Identifier: GPL-2.0-or-later
// The Save As dialog: the user confirms or changes the directory and the file name under which
// a file is written.
#pragma once

// Proposes `proposedName` lower case, cut to 8 characters with blanks as "_", in
// `initialDirectory` (empty: the current directory). True for Ok, false for Cancel, Esc or a
// request to close the program; in every case `path` (a PATH_BUFFER) receives the directory and
// the name with its extension forced to `extension`, lower case (empty when that would not fit).
// Nothing checks whether the file exists.
bool openSaveAsDialog(char* path, const char* proposedName, const char* initialDirectory, const char* extension);
