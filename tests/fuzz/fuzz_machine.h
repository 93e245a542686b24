// SPDX-License-Identifier: GPL-2.0-or-later
// What the fuzz targets share: one PC in virtual time for the whole run, with drive C: on a
// temporary host directory of its own, and the bytes of an input put into a file on it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzing {

// Builds the machine on the first call; later calls keep it, so that each input costs only its
// own work. The drive directory is removed when the process ends.
void startMachine();
// Builds a fresh machine on the same drive (for readers that take memory they never give back).
void rebuildMachine();
const std::string& driveDirectory();

// Writes the bytes as the host file `name` in the drive directory, replacing what was there.
void writeDriveFile(const std::string& name, const uint8_t* data, size_t size);

// The input cut into pieces at every byte `separator` (the last piece may be empty).
std::vector<std::string> splitInput(const uint8_t* data, size_t size, char separator);

} // namespace fuzzing
