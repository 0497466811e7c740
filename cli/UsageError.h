#pragma once
// The one error a command-line program raises for bad usage or an input it
// cannot use, found before it does its work. Each program ends on it with one
// line on stderr and its own exit status for bad usage.

#include <stdexcept>

// The text is the error line, without the program's name.
class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
