#pragma once
// The option parser of every command-line program. A program lists its
// options, each a flag or an option with a value, and what is done with
// each; the parser reads the arguments and gives every program the same
// forms and the same error lines.
//
// Forms: "--name value" and "--name=value"; with TSingleDash::Accepted also
// "-name value" and "-name=value" (XScreenSaver writes its programs' options
// with one dash). A value is the next argument whatever it looks like, a
// leading dash included. A flag may be repeated; an option with a value is
// given at most once. There are no plain arguments: "--" and any word that
// names no option are unknown options.
//
// A program may also take commands (ParseCommandOrOptions): words its first
// argument may be, each standing alone, without options and without a second
// command. Such a word anywhere else is no option either; as the value of an
// option it is that option's value.
//
// Errors (TUsageError), with NAME the option's name with two dashes:
//   unknown option "X" (see --help)     X the argument as given
//   NAME needs a value (see --help)
//   NAME: empty value
//   NAME given more than once
//   NAME takes no value                 a flag written --name=value
// and, for a program with commands:
//   COMMAND takes no options: "X" (see --help)          X the argument after it
//   one command at a time: "COMMAND" and "OTHER"         two commands
//   COMMAND: a command comes alone, first (see --help)   a command after options

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cli/UsageError.h"

struct TOption {
  std::string Name;  // with its two dashes: "--out"
  bool TakesValue = false;
  // Called with the option's name and its value (never empty); a flag's value is empty.
  std::function<void(const std::string &name, const std::string &value)> Take;
};

// A flag that sets `flag`.
TOption FlagOption(const std::string &name, bool &flag);
// A flag that calls `set`.
TOption FlagOption(const std::string &name, std::function<void()> set);
// An option whose value is kept as given.
TOption ValueOption(const std::string &name, std::string &value);
// An option whose value goes to `store(name, value)`.
TOption ValueOption(const std::string &name,
                    std::function<void(const std::string &name, const std::string &value)> store);
// An option whose value is read by `parse(name, value)` into `target` (a
// value or a std::optional). A parser refuses a value with a TUsageError
// that names the option.
template <class TTarget, class TParse>
TOption ValueOption(const std::string &name, TTarget &target, TParse parse) {
  return ValueOption(name, [&target, parse = std::move(parse)](const std::string &n, const std::string &v) {
    target = parse(n, v);
  });
}

enum class TSingleDash { Refused, Accepted };

// Reads the arguments (without the program's name), calling each option's
// Take in the order given. Raises TUsageError at the first bad argument.
void ParseCommandLine(const std::vector<std::string> &args, const std::vector<TOption> &options,
                      TSingleDash singleDash = TSingleDash::Refused);

// For a program with commands: the command the arguments are, when the first
// is one of `commands`; otherwise an empty string, and the arguments are read
// as ParseCommandLine reads them. Raises TUsageError at the first bad argument.
std::string ParseCommandOrOptions(const std::vector<std::string> &args,
                                  const std::vector<std::string> &commands,
                                  const std::vector<TOption> &options,
                                  TSingleDash singleDash = TSingleDash::Refused);
