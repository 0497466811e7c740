/*
 * Turns an argument list into calls of the options' Take functions, in one pass from left to
 * right. The builders wrap a variable or a callback in a TOption, and both public parsers share
 * one loop, differing only in whether command words are recognised. Nothing is rolled back: when a
 * TUsageError is thrown, the options before the bad argument have already been taken. Builders
 * given a variable hold a reference to it, so it must outlive the option list.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <optional>
#include <set>

TOption FlagOption(const std::string &name, bool &flag) {
  return {name, false, [&flag](const std::string &, const std::string &) { flag = true; }};
}

TOption FlagOption(const std::string &name, std::function<void()> set) {
  return {name, false, [set = std::move(set)](const std::string &, const std::string &) { set(); }};
}

TOption ValueOption(const std::string &name, std::string &value) {
  return {name, true, [&value](const std::string &, const std::string &v) { value = v; }};
}

TOption ValueOption(const std::string &name,
                    std::function<void(const std::string &name, const std::string &value)> store) {
  return {name, true, std::move(store)};
}

namespace {

bool IsCommand(const std::vector<std::string> &commands, const std::string &word) {
  return std::find(commands.begin(), commands.end(), word) != commands.end();
}

// An argument that names no option: a command word out of its place is told
// as such.
[[noreturn]] void RefuseUnknown(const std::string &given, const std::vector<std::string> &commands) {
  if (IsCommand(commands, given)) throw TUsageError(given + ": a command comes alone, first (see --help)");
  throw TUsageError("unknown option \"" + given + "\" (see --help)");
}

void ParseOptions(const std::vector<std::string> &args, const std::vector<TOption> &options,
                  TSingleDash singleDash, const std::vector<std::string> &commands) {
  std::set<std::string> seen;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &given = args[i];
    std::string name = given;
    // Rewrites "-out=a=b" to "--out=a=b", which the split at the first '=' turns into "--out" and
    // "a=b". A lone "-" stays as it is.
    if (singleDash == TSingleDash::Accepted && name.size() > 1 && name[0] == '-' && name[1] != '-')
      name = "-" + name;
    // Unset means no '=' was written, so the next argument is the value; "--out=" sets an empty
    // value, which is refused below rather than taking the next argument.
    std::optional<std::string> value;
    if (name.rfind("--", 0) == 0) {
      if (const size_t equals = name.find('='); equals != std::string::npos) {
        value = name.substr(equals + 1);
        name.resize(equals);
      }
    }
    const TOption *option = nullptr;
    // The search runs to the end, so of two options with one name the later applies.
    for (const TOption &candidate : options)
      if (candidate.Name == name) option = &candidate;
    if (option == nullptr) RefuseUnknown(given, commands);
    if (!option->TakesValue) {
      if (value) throw TUsageError(name + " takes no value");
      option->Take(name, std::string());
      continue;
    }
    // Keyed by the normalised name, so "-out a --out=b" counts as a repeat. Flags have already
    // continued past this check.
    if (!seen.insert(name).second) throw TUsageError(name + " given more than once");
    if (!value) {
      if (i + 1 >= args.size()) throw TUsageError(name + " needs a value (see --help)");
      value = args[++i];
    }
    if (value->empty()) throw TUsageError(name + ": empty value");
    option->Take(name, *value);
  }
}

}  // namespace

void ParseCommandLine(const std::vector<std::string> &args, const std::vector<TOption> &options,
                      TSingleDash singleDash) {
  ParseOptions(args, options, singleDash, {});
}

std::string ParseCommandOrOptions(const std::vector<std::string> &args,
                                  const std::vector<std::string> &commands,
                                  const std::vector<TOption> &options, TSingleDash singleDash) {
  if (args.empty() || !IsCommand(commands, args[0])) {
    ParseOptions(args, options, singleDash, commands);
    return {};
  }
  // Tested before the general refusal below, which would otherwise report a second command as an
  // option.
  if (args.size() > 1 && IsCommand(commands, args[1]))
    throw TUsageError("one command at a time: \"" + args[0] + "\" and \"" + args[1] + "\"");
  if (args.size() > 1) throw TUsageError(args[0] + " takes no options: \"" + args[1] + "\" (see --help)");
  return args[0];
}
