/*
 * Turns argument strings into calls on the caller's option table, running the matching entry's
 * Take as soon as an argument is read. Options before a bad argument have therefore already taken
 * effect when TUsageError is thrown. Entries built around a reference write straight into the
 * caller's variable, which must outlive the table.
 */
#include "cli/CommandLine.h"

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

void ParseCommandLine(const std::vector<std::string> &args, const std::vector<TOption> &options,
                      TSingleDash singleDash) {
  std::set<std::string> seen;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &given = args[i];
    std::string name = given;
    // With one dash accepted, "-out" becomes "--out" here, so both spellings share one name in the
    // lookup, the repeat check and the errors. A lone "-" is left as it is.
    if (singleDash == TSingleDash::Accepted && name.size() > 1 && name[0] == '-' && name[1] != '-')
      name = "-" + name;
    std::optional<std::string> value;
    if (name.rfind("--", 0) == 0) {
      // Splits at the first equals sign: "--out=a=b" gives "--out" and "a=b". "--out=" gives a
      // present but empty value, refused below instead of taking the next argument.
      if (const size_t equals = name.find('='); equals != std::string::npos) {
        value = name.substr(equals + 1);
        name.resize(equals);
      }
    }
    const TOption *option = nullptr;
    for (const TOption &candidate : options)
      if (candidate.Name == name) option = &candidate;
    if (option == nullptr) throw TUsageError("unknown option \"" + given + "\" (see --help)");
    if (!option->TakesValue) {
      if (value) throw TUsageError(name + " takes no value");
      option->Take(name, std::string());
      continue;
    }
    if (!seen.insert(name).second) throw TUsageError(name + " given more than once");
    if (!value) {
      if (i + 1 >= args.size()) throw TUsageError(name + " needs a value (see --help)");
      // Stepping i past the value keeps the loop from reading it as an option.
      value = args[++i];
    }
    if (value->empty()) throw TUsageError(name + ": empty value");
    option->Take(name, *value);
  }
}
