#pragma once
// Replacing a file's whole content safely: the settings file and saved
// pictures both go through here. Plain C++ and POSIX.
//
// The new content is written to a file beside the target, flushed to disk and
// renamed over the target, so a failure part way never leaves a truncated file.
// A symbolic link is followed and its target written, so the link stays a link.
// An existing target must open for writing as it is, or the write is refused
// before anything is touched. The replacement keeps the old file's permissions
// and, when written by root, its owner. A device or a pipe cannot be replaced
// and is written in place.

#include <string>
#include <string_view>

struct TReplaceResult {
  bool CreateFailed = false;  // the file could not be created or opened for writing at all
  int Error = 0;              // errno of the failure, 0 when written
};

// What happens to a writable file in a folder that takes no new entries, where
// the file can be rewritten but not replaced.
enum class TLockedFolder {
  RewriteInPlace,  // overwrite the file itself (a failure part way can leave it cut short)
  Refuse,          // report the folder's error and leave the file as it is
};

TReplaceResult ReplaceFileContents(const std::string &path, std::string_view bytes,
                                   TLockedFolder lockedFolder = TLockedFolder::RewriteInPlace);
