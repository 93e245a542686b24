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
// the files there that the program's own readers would refuse.
struct DataFileCheck {
  std::vector<std::string> missing;
  std::vector<std::string> damaged;
};
DataFileCheck checkDataFiles(const std::string& driveC);

// Copies every data file missing from DIR/VANTOR (created if need be) and, with `repair`, puts
// the built file in place of a damaged one; a file the program can use is never touched. False
// with a message.
bool installDataFiles(const std::string& driveC, bool repair, std::string& error);

// The names, comma separated: "VANTOR.DAT, STANDARD.CRD".
std::string joinNames(const std::vector<std::string>& names);

} // namespace host
