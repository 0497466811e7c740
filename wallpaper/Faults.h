#pragma once
// The two kinds of fault of chromulet-wallpaper's back ends and of what they
// use (Backend.h tells when each is raised): one that ends the program, one
// that skips the pictures of a change.

#include <stdexcept>

// The program's name, as its lines on stderr and stdout begin.
inline constexpr char ProgramName[] = "chromulet-wallpaper";

// Where a back end cannot work, or lost its display: one line for stderr.
class TBackendError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A fault that passes: the pictures of this change are skipped; one line for
// stderr.
class TPassingFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
