#pragma once
// What follows each change once it has finished showing: the stable files
// of the pictures shown now, the colours of the picture, and the user's own
// command (--exec).
//
// In the state folder, each output's picture is "OUTPUT.png" (at its
// pixels, with its recipe; replaced whole, so a lock screen or a colour tool
// never reads half a picture) and the colour scheme of the first output's
// picture by name "colors.json" (the form colour-scheme tools exchange). A
// thread of its own writes them, so that nothing of the loop waits; the
// command then starts through /bin/sh with the pictures' facts in its
// environment:
//   CHROMULET_PICTURE   the first output's picture file
//   CHROMULET_OUTPUT, CHROMULET_SEED, CHROMULET_SIZE   its name, seed, WxH
//   CHROMULET_PICTURES  a line per output: NAME<TAB>PATH<TAB>SEED<TAB>WxH
//   CHROMULET_COLORS    the colour scheme's file
// A command still running when the next change has its files is not
// started a second time beside it: it starts once more when it ends, for
// the newest pictures. A command that fails is told on stderr with its exit
// status, once for each status, and the pictures go on.

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "wallpaper/Pictures.h"

class TAfterChange {
 public:
  // `command` empty: the files only.
  TAfterChange(std::string stateFolder, std::string command);
  ~TAfterChange();
  TAfterChange(const TAfterChange &) = delete;
  TAfterChange &operator=(const TAfterChange &) = delete;

  // A change has finished showing these pictures.
  void Changed(std::vector<TPicture> shown);
  // Readable once a change's files are written: then Handle().
  int Descriptor() const { return Ready; }
  void Handle();
  // A child process ended (SIGCHLD): the command's end is taken.
  void ChildEnded();

 private:
  // A change's files, written.
  struct TWritten {
    std::vector<std::string> Lines;  // CHROMULET_PICTURES
    std::string Picture, Output, Seed, Size, Colors;
    std::string Failure;  // what could not be written; empty where all was
  };
  void Work();
  std::optional<TWritten> Write(const std::vector<TPicture> &shown);
  void StartCommand();
  void Tell(const std::string &line);

  std::string StateFolder, Command;
  int Ready = -1;  // an eventfd
  std::mutex Lock;
  std::condition_variable Wake;
  std::optional<std::vector<TPicture>> Job;  // the newest change not yet written
  std::optional<TWritten> Done;              // written, its command not yet started
  bool Ending = false;
  std::optional<TWritten> Newest;  // the facts the command starts with
  bool CommandWanted = false;      // the command starts once the running one ends
  pid_t Running = 0;
  std::vector<std::string> Told;
  std::thread Worker;
};
