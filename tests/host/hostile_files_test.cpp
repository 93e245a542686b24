// SPDX-License-Identifier: GPL-2.0-or-later
// Files and arguments as a hostile or unlucky machine hands them over: huge sparse data files,
// special files where files belong, read-only and full disks, numbers past their range. Each
// case ends with its one line, its exit status, and every other file of drive C: as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/run_vantor.h"
#include "e2e/screen_text.h"
#include "host/options.h"
#include "scratch_mount.h"

namespace {

namespace fs = std::filesystem;

constexpr uintmax_t HUGE_BYTES = uintmax_t{8} << 30;

std::string firstBytes(const std::string& path, size_t count) {
  std::string bytes(count, '\0');
  FILE* f = std::fopen(path.c_str(), "rb");
  bytes.resize(f ? std::fread(bytes.data(), 1, count, f) : 0);
  if (f) std::fclose(f);
  return bytes;
}

// What a folder holds: each entry's kind and size, and the bytes of the small files (a huge
// sparse file is compared by its size and first bytes).
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) continue;
    std::string what = std::to_string(st.st_mode & S_IFMT) + ":" + std::to_string(st.st_size) + ":";
    if (S_ISREG(st.st_mode)) what += std::to_string(std::hash<std::string>{}(firstBytes(p.string(), 65536)));
    entries[fs::relative(p, folder).string()] = what;
  }
  return entries;
}

void hugeSparseFile(const std::string& path) {
  e2e::writeFile(path, "");
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(HUGE_BYTES)), 0) << path;
}

// One run: the drive and a folder outside it for scripts and outputs; mounts where asked.
struct Attempt {
  e2e::TempDrive drive;
  e2e::TempDrive outside{false};
  std::vector<std::string> words;
  testing_mount::ScratchMount mount;
  std::string vantor() const { return drive.vantorDir(); }
  std::string out(const std::string& name) const { return outside.root + "/" + name; }
  void script(const std::string& text) {
    e2e::writeFile(out("script.txt"), text);
    words.insert(words.end(), {"--script", out("script.txt")});
  }
};

struct Case {
  const char* what;
  std::function<void(Attempt&)> prepare;
  int exitCode;
  // stderr, line by line: {C} stands for the drive's folder, {OUT} for the one outside it.
  std::vector<std::string> lines;
  // Entries of drive C: the run may change; nothing else may.
  std::set<std::string> changes;
  bool needsMount = false;
};

std::string expand(std::string text, const Attempt& s) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{C}", s.drive.root}, {"{OUT}", s.outside.root}})
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

const std::string QUIT = "wait 2s\nquit\n";
// One interval exercise, answered with Enter, then the main screen.
const std::string ONE_INTERVAL_ANSWERED =
    "wait 2s\nkey i\nwait 300ms\nkey Enter\nwait 500ms\nkey Enter\nwait 3s\nkey Esc\nwait 1s\nquit\n";

TEST(HostileFiles, EachEndsWithItsLineItsExitStatusAndEveryOtherFileAsItWas) {
  const Case cases[] = {
      {"8 GB sparse data files",
       [](Attempt& s) {
         for (const char* name : {"STANDARD.CRD", "VANTOR.DAT", "PIANO.SND"}) hugeSparseFile(s.vantor() + "/" + name);
         s.script(QUIT);
       },
       0,
       {"vantor: C:\\VANTOR ({C}/VANTOR) holds PIANO.SND, STANDARD.CRD, VANTOR.DAT that the program cannot use; "
        "--install restores them"},
       {"VANTOR/VANTOR.CFG"}},
      {"8 GB sparse data files with --install",
       [](Attempt& s) {
         for (const char* name : {"STANDARD.CRD", "VANTOR.DAT", "PIANO.SND"}) hugeSparseFile(s.vantor() + "/" + name);
         s.words.push_back("--install");
         s.script(QUIT);
       },
       0,
       {"vantor: --install replaced PIANO.SND, STANDARD.CRD, VANTOR.DAT in {C}/VANTOR, which the program could not "
        "use; each is kept as NAME.bad"},
       {"VANTOR/VANTOR.CFG", "VANTOR/STANDARD.CRD", "VANTOR/VANTOR.DAT", "VANTOR/PIANO.SND", "VANTOR/STANDARD.CRD.bad",
        "VANTOR/VANTOR.DAT.bad", "VANTOR/PIANO.SND.bad"}},
      {"--script /dev/zero", [](Attempt& s) { s.words.insert(s.words.end(), {"--script", "/dev/zero"}); }, 2,
       {"vantor: cannot read script /dev/zero: it is a device, not a file"}},
      {"--script /dev/urandom", [](Attempt& s) { s.words.insert(s.words.end(), {"--script", "/dev/urandom"}); }, 2,
       {"vantor: cannot read script /dev/urandom: it is a device, not a file"}},
      {"--script DIR", [](Attempt& s) { s.words.insert(s.words.end(), {"--script", s.outside.root}); }, 2,
       {"vantor: cannot read script {OUT}: it is a directory"}},
      {"--script FIFO",
       [](Attempt& s) {
         ASSERT_EQ(mkfifo(s.out("fifo").c_str(), 0644), 0);
         s.words.insert(s.words.end(), {"--script", s.out("fifo")});
       },
       2,
       {"vantor: cannot read script {OUT}/fifo: it is a pipe, not a file"}},
      {"--script of 8 GB",
       [](Attempt& s) {
         hugeSparseFile(s.out("huge.txt"));
         s.words.insert(s.words.end(), {"--script", s.out("huge.txt")});
       },
       2,
       {"vantor: cannot read script {OUT}/huge.txt: it is larger than 4 MiB"}},
      {"a script line of 5000 bytes", [](Attempt& s) { s.script("wait 1s\ntype " + std::string(5000, 'a') + "\n"); }, 2,
       {"vantor: {OUT}/script.txt:2: a line longer than 4096 bytes"}},
      {"wait 99999999999999999999s", [](Attempt& s) { s.script("wait 99999999999999999999s\nquit\n"); }, 2,
       {"vantor: {OUT}/script.txt:1: a wait is at most 10000000s"}},
      {"move past the int range", [](Attempt& s) { s.script("move 4294967296 10\n"); }, 2,
       {"vantor: {OUT}/script.txt:1: move needs a column 0..639 and a screen line 0..479"}},
      {"--clock 2026-02-30T12:00:00", [](Attempt& s) { s.words.insert(s.words.end(), {"--clock", "2026-02-30T12:00:00"}); },
       2, {"vantor: bad value for --clock: '2026-02-30T12:00:00' (YYYY-MM-DDTHH:MM:SS)"}},
      {"shot /dev/full", [](Attempt& s) { s.script("wait 2s\nshot /dev/full\nquit\n"); }, 2,
       {"vantor: {OUT}/script.txt:2: cannot write /dev/full: No space left on device"}},
      {"shot DIR", [](Attempt& s) { s.script("wait 2s\nshot " + s.outside.root + "\nquit\n"); }, 2,
       {"vantor: {OUT}/script.txt:2: cannot write {OUT}: Is a directory"}},
      {"--record on a disk that fills",
       [](Attempt& s) {
         fs::create_directories(s.out("disk"));
         s.mount.smallDisk(s.out("disk"), 65536);
         s.words.insert(s.words.end(), {"--record", s.out("disk/sound.wav")});
         s.script("wait 5s\nquit\n");
       },
       2,
       {"vantor: --record {OUT}/disk/sound.wav: cannot write the recording: No space left on device"},
       {},
       true},
      {"--midi-log on a full disk",
       [](Attempt& s) {
         fs::create_directories(s.out("disk"));
         s.mount.smallDisk(s.out("disk"), 4096);
         e2e::writeFile(s.out("disk/filler"), std::string(4096, 'x'));
         s.words.insert(s.words.end(), {"--midi-log", s.out("disk/midi.txt")});
         s.script("wait 5s\nquit\n");
       },
       2,
       {"vantor: --midi-log {OUT}/disk/midi.txt: cannot write the log: No space left on device"},
       {"VANTOR/VANTOR.CFG"}, // the first flush fails at the end, after the program has saved
       true},
      {"a drive mounted read-only",
       [](Attempt& s) {
         fs::create_directories(s.out("view"));
         s.mount.readOnlyView(s.drive.root, s.out("view"));
         for (std::string& w : s.words)
           if (w == s.drive.driveOption()) w = "C=" + s.out("view");
         s.script(QUIT);
       },
       0,
       {"vantor: c:\\vantor\\vantor.cfg not saved: read-only file system"},
       {},
       true},
      {"settings marked read-only",
       [](Attempt& s) {
         e2e::writeFile(s.vantor() + "/VANTOR.CFG", std::string(103, '\0'));
         chmod((s.vantor() + "/VANTOR.CFG").c_str(), 0444);
         s.script(QUIT);
       },
       0,
       {"vantor: c:\\vantor\\vantor.cfg not saved: the file is read-only"}},
      {"VANTOR.CFG a directory",
       [](Attempt& s) {
         fs::create_directories(s.vantor() + "/VANTOR.CFG");
         s.script(QUIT);
       },
       0,
       {"vantor: C:\\VANTOR\\VANTOR.CFG ({C}/VANTOR/VANTOR.CFG) is not a plain file, so no settings can be saved; "
        "--install sets it aside",
        "vantor: c:\\vantor\\vantor.cfg not saved: is a directory"}},
      {"VANTOR.CFG a FIFO with --install",
       [](Attempt& s) {
         ASSERT_EQ(mkfifo((s.vantor() + "/VANTOR.CFG").c_str(), 0644), 0);
         s.words.push_back("--install");
         s.script(QUIT);
       },
       0,
       {"vantor: --install replaced VANTOR.CFG in {C}/VANTOR, which the program could not use; each is kept as "
        "NAME.bad"},
       {"VANTOR/VANTOR.CFG", "VANTOR/VANTOR.CFG.bad"}},
      {"JOURNAL.TXT a directory",
       [](Attempt& s) {
         fs::create_directories(s.vantor() + "/JOURNAL.TXT");
         s.words.insert(s.words.end(), {"--journal", "--gus", "none", "--midi", "none"});
         s.script(ONE_INTERVAL_ANSWERED);
       },
       0,
       {"vantor: c:\\vantor\\journal.txt not saved: is a directory"},
       {"VANTOR/VANTOR.CFG"}},
      {"VANTOR.CFG a link to /dev/zero",
       [](Attempt& s) {
         ASSERT_EQ(symlink("/dev/zero", (s.vantor() + "/VANTOR.CFG").c_str()), 0);
         s.script(QUIT);
       },
       0,
       {"vantor: C:\\VANTOR\\VANTOR.CFG ({C}/VANTOR/VANTOR.CFG) is not a plain file, so no settings can be saved; "
        "--install sets it aside",
        "vantor: c:\\vantor\\vantor.cfg not saved: it is a link leading out of the drive"}},
  };
  for (const Case& c : cases) {
    Attempt s;
    s.words = s.drive.baseWords();
    c.prepare(s);
    if (c.needsMount && !s.mount.mounted) {
      std::printf("[  SKIPPED ] %s: %s\n", c.what, s.mount.why.c_str());
      continue;
    }
    const auto before = snapshot(s.drive.root);
    e2e::RunResult r = e2e::runVantor(s.words);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.err;
    std::string expected;
    for (const std::string& line : c.lines) expected += expand(line, s) + "\n";
    EXPECT_EQ(r.err, expected) << c.what;
    auto after = snapshot(s.drive.root);
    for (const std::string& name : c.changes) after.erase(name);
    auto unchanged = before;
    for (const std::string& name : c.changes) unchanged.erase(name);
    for (const auto& [name, what] : unchanged)
      EXPECT_EQ(after.count(name) ? after[name] : "gone", what) << c.what << ": " << name << " changed";
    for (const auto& [name, what] : after) EXPECT_TRUE(unchanged.count(name)) << c.what << ": " << name << " appeared";
    if (c.changes.count("VANTOR/VANTOR.CFG.bad") || c.changes.count("VANTOR/PIANO.SND.bad")) {
      // What --install set aside is still there, and what it put in place is the program's.
      EXPECT_EQ(fs::file_size(s.vantor() + "/VANTOR.CFG"), 103u) << c.what;
      for (const std::string& name : c.changes) {
        const std::string built = e2e::dataDirectory() + "/" + fs::path(name).filename().string();
        if (name.ends_with(".bad")) {
          EXPECT_TRUE(fs::exists(fs::symlink_status(s.drive.root + "/" + name))) << name;
        } else if (fs::exists(built)) {
          EXPECT_EQ(e2e::readFile(s.drive.root + "/" + name), e2e::readFile(built)) << name;
        }
      }
    }
  }
}

// A library saved where the host refuses it: stderr has the host's reason, the screen the
// program's own message, as it always had.
TEST(HostileFiles, ARefusedSaveAsKeepsTheProgramsMessageOnScreenAndSaysWhyOnStderr) {
  struct Case {
    const char* what;
    const char* name; // typed into the Save As dialog
    bool readOnlyLibrary, readOnlyMount;
    const char* onScreen;
    const char* onStderr;
  };
  const Case cases[] = {
      {"a name with blanks", "v qr 17", false, false, "Path not found", "c:\\vantor\\v qr 17.crd not saved: not a valid DOS name"},
      {"over a library marked read-only", "mine", true, false, "Permission denied",
       "c:\\vantor\\mine.crd not saved: the file is read-only"},
      {"over a library on a read-only drive", "mine", false, true, "Permission denied",
       "c:\\vantor\\mine.crd not saved: read-only file system"},
  };
  for (const Case& c : cases) {
    e2e::TempDrive drive, outside(false);
    const std::string mine = drive.vantorDir() + "/MINE.CRD";
    e2e::writeFile(mine, e2e::readFile(drive.vantorDir() + "/STANDARD.CRD"));
    if (c.readOnlyLibrary) chmod(mine.c_str(), 0444);
    std::vector<std::string> extra = {"--opl", "none", "--gus", "none", "--sb", "none", "--mpu", "none"};
    testing_mount::ScratchMount view;
    std::string driveOption = drive.driveOption();
    if (c.readOnlyMount) {
      fs::create_directories(outside.root + "/view");
      view.readOnlyView(drive.root, outside.root + "/view");
      if (!view.mounted) {
        std::printf("[  SKIPPED ] %s: %s\n", c.what, view.why.c_str());
        continue;
      }
      driveOption = "C=" + outside.root + "/view";
    }
    e2e::writeFile(outside.root + "/script.txt",
                   "wait 2s\nmove 600 470\nwait 100ms\nkey e\nwait 500ms\nkey s\nwait 500ms\nclick 300 232\ntype " +
                       std::string(c.name) + "\nkey Enter\nkey Enter\nwait 500ms\nmove 600 470\nwait 100ms\nshot " +
                       outside.root + "/message.png\nkey Enter\nwait 300ms\nquit\n");
    const std::string before = e2e::readFile(mine);
    std::vector<std::string> words = {"--headless", "--virtual-time", "--drive", driveOption, "--timeout", "600",
                                      "--script", outside.root + "/script.txt"};
    words.insert(words.end(), extra.begin(), extra.end());
    e2e::RunResult r = e2e::runVantor(words);
    EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(std::string("vantor: ") + c.onStderr + "\n"), std::string::npos) << c.what << "\n" << r.err;
    e2e::Shot shot = e2e::readShot(outside.root + "/message.png");
    EXPECT_EQ(e2e::readLine(shot, 216, 0x000000, 212, 428), c.onScreen) << c.what;
    EXPECT_EQ(e2e::readFile(mine), before) << c.what;
  }
}

// Calendar dates have their month's days, leap years included; numbers of options stay in range
// however many digits they have.
TEST(HostileFiles, OptionNumbersAndDatesAreCheckedForRangeAndOverflow) {
  struct Case {
    std::vector<std::string> words;
    bool accepted;
  };
  const Case cases[] = {
      {{"--clock", "2026-02-28T23:59:59"}, true},  {{"--clock", "2026-02-29T00:00:00"}, false},
      {{"--clock", "2024-02-29T12:00:00"}, true},  {{"--clock", "2000-02-29T12:00:00"}, true},
      {{"--clock", "2026-02-30T12:00:00"}, false}, {{"--clock", "2026-04-31T12:00:00"}, false},
      {{"--clock", "2026-12-31T12:00:00"}, true},  {{"--clock", "2026-4-01T12:00:00"}, false},
      {{"--clock", "2026-04-01T1:00:000"}, false}, {{"--clock", "2026-04-01T12:00:00 "}, false},
      {{"--clock", "+026-04-01T12:00:00"}, false}, {{"--memory", "18446744073709552256"}, false},
      {{"--memory", "640"}, true},                 {{"--memory", " 640"}, false},
      {{"--memory", "+640"}, false},               {{"--scale", "99999999999999999999"}, false},
      {{"--audio-rate", "48000"}, true},           {{"--audio-rate", "4294967296048000"}, false},
      {{"--gus", "240"}, true},                    {{"--gus", "0x24"}, false},
      {{"--sb", " 220"}, false},                   {{"--mpu", "+330"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"vantor"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    host::Options options;
    std::string error;
    EXPECT_EQ(host::parseOptions(static_cast<int>(argv.size()), argv.data(), options, error), c.accepted)
        << c.words[0] << " " << c.words[1] << ": " << error;
  }
}

} // namespace
