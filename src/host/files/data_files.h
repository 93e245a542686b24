// SPDX-License-Identifier: GPL-2.0-or-later
// Where the built data files are, their first-run copy into drive C:, and the check of the copies
// there that the program could not use.
#pragma once
#include <string>
#include <vector>

namespace host {

// data/ beside the executable, the install's share/vantor, or the build tree's data directory.
std::string findDataDirectory();

// $XDG_DATA_HOME/vantor/drive_c, or ~/.local/share/vantor/drive_c; a relative XDG_DATA_HOME is
// ignored, as the XDG rules say.
std::string defaultDriveC();

// What DIR/VANTOR holds of the built data files: the names that are missing, and the names of
// the files there that the program cannot use (not a regular file, larger than their kind
// allows, or other bytes than the built ones or than their kind has). Each file is checked on its
// size first and then on the fewest bytes that tell, so a huge or special file costs nothing.
struct DataFileCheck {
  std::vector<std::string> missing;
  std::vector<std::string> damaged;
  bool settingsUnusable = false; // a VANTOR.CFG that is no plain file, which no save can replace
};
DataFileCheck checkDataFiles(const std::string& driveC);

// Copies every data file missing from DIR/VANTOR (created if need be) and, with `repair`, puts
// the built file in place of a damaged one and sets aside a VANTOR.CFG that is no plain file; a
// file the program can use is never touched. What it replaces is kept as NAME.bad, and its names
// are added to `setAside`. False with a message.
bool installDataFiles(const std::string& driveC, bool repair, std::vector<std::string>& setAside,
                      std::string& error);

// The names, comma separated: "VANTOR.DAT, STANDARD.CRD".
std::string joinNames(const std::vector<std::string>& names);

} // namespace host
