#pragma once
// What a call of the file library failed with, as "operation errno-name"
// ("create EISDIR", "open not-regular"), or "none" when it did not fail.

#include <cstring>
#include <string>

#include "files/Files.h"

template <class TCall>
std::string FailureOf(TCall call) {
  try {
    call();
  } catch (const TFileError &e) {
    const char *operation[] = {"open", "read", "create", "write"};
    const char *name = e.Error() == NotRegularFileError ? "not-regular" : strerrorname_np(e.Error());
    return std::string(operation[static_cast<int>(e.Operation())]) + " " +
           (name != nullptr ? name : std::to_string(e.Error()));
  }
  return "none";
}
