// The XScreenSaver description of chromulet-saver: well-formed, every
// command-line form its settings dialog can write is one the program takes,
// and the dialog's number ranges stay within the program's bounds.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QXmlStreamReader>
#include <iterator>
#include <string>
#include <vector>

#include "saver/SaverOptions.h"
#include "settings/Limits.h"

namespace {

constexpr char DescriptionPath[] = CHROMULET_SAVER_DESCRIPTION;

struct TControl {
  std::string Element;
  std::string Argument;  // arg, arg-set or arg-unset
  std::string Low, High, Default;
};

std::vector<TControl> ReadControls() {
  QFile file(QString::fromUtf8(DescriptionPath));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot open the description");
  QXmlStreamReader xml(&file);
  std::vector<TControl> controls;
  bool rootSeen = false;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const QXmlStreamAttributes a = xml.attributes();
    if (xml.name() == u"screensaver") {
      rootSeen = true;
      EXPECT_EQ(a.value("name"), u"chromulet-saver");
    }
    for (const char *attribute : {"arg", "arg-set", "arg-unset"})
      if (a.hasAttribute(attribute))
        controls.push_back({xml.name().toString().toStdString(), a.value(attribute).toString().toStdString(),
                            a.value("low").toString().toStdString(), a.value("high").toString().toStdString(),
                            a.value("default").toString().toStdString()});
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_TRUE(rootSeen);
  return controls;
}

// The argument as the dialog writes it for a value, split at spaces.
std::vector<std::string> Arguments(const std::string &argument, const std::string &value) {
  std::string text = argument;
  const size_t percent = text.find('%');
  if (percent != std::string::npos) text.replace(percent, 1, value);
  std::vector<std::string> words;
  size_t start = 0;
  while (start < text.size()) {
    const size_t space = text.find(' ', start);
    const size_t end = space == std::string::npos ? text.size() : space;
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

TEST(SaverDescription, EveryValueTheDialogWritesIsTaken) {
  const std::vector<TControl> controls = ReadControls();
  ASSERT_GE(controls.size(), 7u);  // the command, duration, fade, three settings, frame time
  for (const TControl &c : controls) {
    const std::vector<std::string> values = c.Element == "number"
                                                ? std::vector<std::string>{c.Low, c.High, c.Default}
                                                : std::vector<std::string>{""};
    for (const std::string &value : values) {
      std::vector<std::string> args = Arguments(c.Argument, value);
      // The source-count pair is checked as a pair: give the other end room.
      if (c.Argument.find("--min-sources") == 0) args.insert(args.end(), {"--max-sources", "51"});
      if (c.Argument.find("--max-sources") == 0) args.insert(args.end(), {"--min-sources", "0"});
      EXPECT_NO_THROW(ParseSaverOptions(args, nullptr)) << c.Argument << " with " << value;
    }
  }
}

// The settings keep the options dialog's ranges and the program's defaults;
// the sliders of the duration and the fade show a useful part of the
// program's ranges.
struct TExpectedNumber {
  const char *Option;
  int Low, High, Default;
  bool Slider;  // low..high within Low..High rather than equal to them
};

const TExpectedNumber ExpectedNumbers[] = {
    {"--duration", 1, MaxDuration, DefaultDuration, true},
    {"--fade", 0, MaxFade, static_cast<int>(TSaverOptions{}.Fade), true},
    {"--min-sources", 0, MaxMinSources, TSettings{}.MinSources, false},
    {"--max-sources", 0, MaxSourceBound, TSettings{}.MaxSources, false},
    {"--softness", 0, MaxSoftnessRange, TSettings{}.SoftnessRange, false},
};

TEST(SaverDescription, RangesAndDefaultsAreThePrograms) {
  int checked = 0;
  for (const TControl &c : ReadControls()) {
    if (c.Element != "number") continue;
    const TExpectedNumber *expected = nullptr;
    for (const TExpectedNumber &e : ExpectedNumbers)
      if (c.Argument.rfind(std::string(e.Option) + " ", 0) == 0) expected = &e;
    ASSERT_NE(expected, nullptr) << c.Argument;
    const int low = std::stoi(c.Low), high = std::stoi(c.High);
    if (expected->Slider) {
      EXPECT_GE(low, expected->Low) << c.Argument;
      EXPECT_LE(high, expected->High) << c.Argument;
      EXPECT_LT(low, high) << c.Argument;
    } else {
      EXPECT_EQ(low, expected->Low) << c.Argument;
      EXPECT_EQ(high, expected->High) << c.Argument;
    }
    EXPECT_EQ(std::stoi(c.Default), expected->Default) << c.Argument;
    ++checked;
  }
  EXPECT_EQ(checked, std::size(ExpectedNumbers));
}

}  // namespace
