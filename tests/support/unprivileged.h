// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace nimbrel::testing {

// Problems found, as text, so that a case can also run in a child process
// and send them back.
using Problems = std::vector<std::string>;

// The system's temporary folder when every user can reach it, else /tmp:
// the folder of a case that runs unprivileged (a TMPDIR under root's mode
// 700 home would hide its files from that user).
std::filesystem::path FolderEveryoneReaches();

// Mounts a tmpfs at `folder` with `options` ("size=64k"). Root mounts it
// as it is. Any other user's process first enters, once and for good, a
// user namespace of its own with its user and group mapped to themselves
// and a mount namespace of its own, keeping only the capability to mount
// there: file permissions stop it as before, and the mount is seen by this
// process and its children alone. Returns an empty text, or why no tmpfs
// could be mounted (a kernel that allows no user namespaces, a process
// already threaded).
std::string MountTmpfs(const std::string& folder, const char* options);

// Runs `work` as the unprivileged user "nobody" in a child process when this
// process is root (file permissions do not stop root), or here otherwise:
// the work then runs as the owner of the test's files, so a case that needs
// "cannot write" closes its folders to the owner too (mode 555).
// Returns the problems the work found, or sets `skip` with a reason.
Problems RunUnprivileged(const std::function<Problems()>& work,
                         std::string* skip);

// Runs `work` in a child process once `enter` has prepared it (dropped
// privileges, limited memory); `enter` returns what went wrong, or an empty
// text. The child's problems come back as the result; a child that dies or
// hangs is a problem of its own.
Problems RunInChild(const std::function<std::string()>& enter,
                    const std::function<Problems()>& work);

// Makes this process the user `uid` with the one group `gid`, for good;
// empty on success, else what failed.
std::string BecomeUser(uid_t uid, gid_t gid);

// Drops the privileges of this process for good (the child's side of
// RunUnprivileged). Returns false when there is no user to drop to.
bool BecomeNobody();

// Makes `path` the unprivileged user's (the one RunUnprivileged becomes)
// when this process is root, so that a case run as that user meets it as
// its own file or folder. Returns false when that fails.
bool GiveToUnprivileged(const std::filesystem::path& path);

// Runs `checks`, a test's own expectations (EXPECT_..., ASSERT_...), as
// RunUnprivileged does and reports those that fail as this test's failures.
// Returns false, with the reason in `skip`, when there is no user to drop to.
bool ExpectUnprivileged(const std::function<void()>& checks, std::string* skip);

}  // namespace nimbrel::testing
