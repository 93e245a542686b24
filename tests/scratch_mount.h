// SPDX-License-Identifier: GPL-2.0-or-later
// A mount of a test's own over one of its folders: a small tmpfs (a disk that fills) or a
// read-only bind of another folder, gone when the object goes. Only where the test may mount
// (as root in most containers); `mounted` says whether it is there, `why` why not.
#pragma once
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace testing_mount {

struct ScratchMount {
  std::string path;
  bool mounted = false;
  std::string why;

  ScratchMount() = default;
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;
  ~ScratchMount() {
    if (mounted) umount2(path.c_str(), MNT_DETACH);
  }

  // A tmpfs of `size_bytes` over `folder`.
  void smallDisk(const std::string& folder, size_t size_bytes) {
    path = folder;
    const std::string options = "size=" + std::to_string(size_bytes);
    mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted) why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  }

  // `source` shown read-only at `folder`.
  void readOnlyView(const std::string& source, const std::string& folder) {
    path = folder;
    mounted = mount(source.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (!mounted) {
      why = std::string("cannot bind-mount: ") + std::strerror(errno);
      return;
    }
    if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      why = std::string("cannot make the bind mount read-only: ") + std::strerror(errno);
      umount2(folder.c_str(), MNT_DETACH);
      mounted = false;
    }
  }
};

} // namespace testing_mount
