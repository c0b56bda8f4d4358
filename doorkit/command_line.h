#pragma once
// The door's command line, the way Linux programs take it: options anywhere, the other words
// the drop file's path tail, joined by blanks as a DOS program sees its command tail. After
// "--" every word is part of the tail.

#include <string>

namespace doorkit {

struct CommandLine {
  enum class Action {
    kRun,        // play the call named by the tail (an empty tail is local mode)
    kHelp,       // print the usage on standard output, exit 0
    kVersion,    // print the program name and version, exit 0
    kWatch,      // attach to a running call's local screen
    kReplay,     // play a call record (replay_file) at this terminal
    kCheck,      // report what a call would meet in a node folder, exit 0 or 1
    kLeague,     // one league round in the current folder (league_show: print the table)
    kPlayers,    // list the contest's players (upkeep_folder; tsv: for scripts)
    kRemove,     // remove one player's record (remove_name), then write the bulletins
    kBulletins,  // write the bulletins and the scores page from the player file
    kBar,        // lock a caller out (upkeep_name) in FIVEDRAW.BAR
    kUnbar,      // let a locked-out caller (upkeep_name) in again
    kBarred,     // list the callers locked out
    kError,      // print `error` and the short usage on standard error, exit 2
  };

  Action action = Action::kRun;
  // --stdio: the caller is on standard input and output whatever the drop file says.
  bool stdio = false;
  // --raw: the board's socket (DOOR32.SYS comm type 2) carries no telnet protocol.
  bool raw = false;
  // --charset=cp437|utf8|auto, upper-cased ("CP437", "UTF8", "AUTO"); empty when not given.
  std::string charset;
  // --watch [FOLDER]: the node folder to look for running calls in (empty: the current one).
  std::string watch_folder;
  // --door-user=USER with --watch: the user the doors to watch run as (empty: not given).
  std::string door_user;
  // --replay FILE: the call record to play.
  std::string replay_file;
  // --check [FOLDER]: the node folder to check (empty: the current one).
  std::string check_folder;
  // --league --show: print the league table and the links instead of running a round.
  bool league_show = false;
  // --league --forget ADDRESS: forget what the league holds of that link (empty: none).
  std::string league_forget;
  // --players, --remove NAME, --bulletins, --bar NAME, --unbar NAME, --barred [FOLDER]: the
  // node folder (empty: the current one).
  std::string upkeep_folder;
  bool tsv = false;         // --players --tsv
  std::string remove_name;  // --remove NAME, --bar NAME, --unbar NAME
  // The drop file's path tail (the words after the options, joined by blanks).
  std::string tail;
  // For kError: one line that names what was wrong.
  std::string error;
};

// Reads argv[1..argc-1]. "--" ends the options; a lone "-" and every word not starting
// with "-" belong to the tail, wherever they stand; -h and -V are --help and --version, and
// any other word starting with "-" is an unknown option, never a drop file. A command
// (--watch, --replay, --check, --players, --remove, --bulletins, --bar, --unbar, --barred,
// --league) takes the words after it
// and must come before any word of a tail. Never exits, never prints.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The short usage: the forms of the command line and where the help is, each line ending
// in a newline. A bad command line gets it after its one line of error.
std::string Usage();

// The whole help (--help): the forms of the command line and every option.
std::string Help();

// "fivedraw <version>".
std::string VersionText();

}  // namespace doorkit
