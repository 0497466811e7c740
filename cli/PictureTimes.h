#pragma once
// The options of the programs that show one picture after another
// (chromulet-saver, chromulet-wallpaper): how long each picture stays and how
// long a new one takes to fade in. Each program has its own defaults.
//
//   --duration SECONDS   whole seconds, 1..86400
//   --fade SECONDS       0..60, fractions allowed; 0 cuts

#include <string>
#include <vector>

#include "cli/CommandLine.h"

constexpr int MaxDuration = 86400;  // a day
constexpr int MaxFade = 60;

//   --duration: bad value "X" (expected an integer 1..86400)
int ParseDuration(const std::string &name, const std::string &text);
//   --fade: bad value "X" (expected a number of seconds 0..60)
double ParseFade(const std::string &name, const std::string &text);

// Appends --duration and --fade to a program's list, storing into `duration`
// and `fade`, which hold the program's defaults until given.
void AddPictureTimeOptions(std::vector<TOption> &options, int &duration, double &fade);
