#include "doorkit/command_line.h"

#include <string_view>
#include <vector>

namespace doorkit {

namespace {

constexpr const char* kVersion = "1.2.0";

// "cp437" -> "CP437"; an unknown charset gives an empty text.
std::string CharsetName(std::string_view value) {
  // Letters are upper-cased by hand over a-z, so the result does not depend on the locale;
  // "cp-437" and "Cp437" both become "CP437".
  std::string name;
  for (char c : value) {
    if (c == '-' || c == '_') continue;  // "utf-8" and "UTF_8" mean UTF8
    name += static_cast<char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
  }
  // None of the accepted names is empty, which lets the empty text stand for failure in
  // ParseCommandLine.
  if (name == "CP437" || name == "UTF8" || name == "AUTO") return name;
  return {};
}

// Starts from a fresh CommandLine, so switches read before the mistake are dropped and only the
// action and the message are set.
CommandLine Fail(std::string message) {
  CommandLine line;
  line.action = CommandLine::Action::kError;
  line.error = std::move(message);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  std::vector<std::string_view> words;  // the drop file's path tail, in order
  bool options = true;                  // until "--"
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (options && word == "--") {
      options = false;
      continue;
    }
    if (!options || word.size() < 2 || word[0] != '-') {
      words.push_back(word);
      continue;
    }
    if (word == "--help" || word == "-h") {
      line.action = CommandLine::Action::kHelp;
      return line;
    }
    if (word == "--version" || word == "-V") {
      line.action = CommandLine::Action::kVersion;
      return line;
    }
    if (word == "--stdio") {
      line.stdio = true;
      continue;
    }
    if (word == "--raw") {
      line.raw = true;
      continue;
    }
    if (word.substr(0, 10) == "--charset=") {
      line.charset = CharsetName(word.substr(10));
      if (line.charset.empty()) {
        return Fail("fivedraw: unknown charset '" + std::string(word.substr(10)) +
                    "' (cp437, utf8 or auto)");
      }
      continue;
    }
    if (word == "--charset") return Fail("fivedraw: --charset needs a value: --charset=utf8");
    if (word.substr(0, 12) == "--door-user=") {
      line.door_user = word.substr(12);
      if (line.door_user.empty()) return Fail("fivedraw: --door-user needs a user");
      continue;
    }
    if (word == "--door-user") return Fail("fivedraw: --door-user needs a value: --door-user=bbs");
    const bool command = word == "--watch" || word == "--replay" || word == "--check" ||
                         word == "--players" || word == "--remove" || word == "--bulletins" ||
                         word == "--league" || word == "--bar" || word == "--unbar" ||
                         word == "--barred";
    // A command takes the words after it; a drop file before it would be lost.
    if (command && !words.empty())
      return Fail("fivedraw: " + std::string(word) + " goes before any other word, not after '" +
                  std::string(words.front()) + "'");
    if (word == "--watch") {
      line.action = CommandLine::Action::kWatch;
      bool folder = false;
      for (++i; i < argc; ++i) {
        std::string_view rest = argv[i];
        if (rest.substr(0, 12) == "--door-user=" && rest.size() > 12) {
          line.door_user = rest.substr(12);
        } else if (!folder && rest.substr(0, 2) != "--") {
          line.watch_folder = rest;
          folder = true;
        } else {
          return Fail("fivedraw: --watch takes one folder and --door-user=USER");
        }
      }
      return line;
    }
    if (word == "--replay") {
      line.action = CommandLine::Action::kReplay;
      if (i + 2 != argc || argv[i + 1][0] == '\0')
        return Fail("fivedraw: --replay takes one call record");
      line.replay_file = argv[i + 1];
      return line;
    }
    if (word == "--check") {
      line.action = CommandLine::Action::kCheck;
      if (i + 1 < argc) line.check_folder = argv[i + 1];
      if (i + 2 < argc) return Fail("fivedraw: --check takes one folder");
      return line;
    }
    if (word == "--players" || word == "--remove" || word == "--bulletins" || word == "--bar" ||
        word == "--unbar" || word == "--barred") {
      const bool takes_name = word == "--remove" || word == "--bar" || word == "--unbar";
      line.action = word == "--players"  ? CommandLine::Action::kPlayers
                    : word == "--remove" ? CommandLine::Action::kRemove
                    : word == "--bar"    ? CommandLine::Action::kBar
                    : word == "--unbar"  ? CommandLine::Action::kUnbar
                    : word == "--barred" ? CommandLine::Action::kBarred
                                         : CommandLine::Action::kBulletins;
      const std::string usage =
          std::string("fivedraw: ") + std::string(word) +
          (word == "--players" ? " takes --tsv and one folder"
           : word == "--remove"
               ? " takes a player's name and one folder"
               : (takes_name ? " takes a caller's name and one folder" : " takes one folder"));
      bool folder = false;
      bool name = !takes_name;
      for (++i; i < argc; ++i) {
        std::string_view rest = argv[i];
        if (word == "--players" && rest == "--tsv" && !line.tsv) {
          line.tsv = true;
        } else if (!name && !rest.empty() && rest.substr(0, 2) != "--") {
          line.remove_name = rest;
          name = true;
        } else if (name && !folder && !rest.empty() && rest.substr(0, 2) != "--") {
          line.upkeep_folder = rest;
          folder = true;
        } else {
          return Fail(usage);
        }
      }
      if (!name) return Fail(usage);
      return line;
    }
    if (word == "--league") {
      line.action = CommandLine::Action::kLeague;
      const char* usage = "fivedraw: --league takes --show or --forget ADDRESS";
      for (++i; i < argc; ++i) {
        const std::string_view rest = argv[i];
        if (rest == "--show" && !line.league_show && line.league_forget.empty()) {
          line.league_show = true;
        } else if (rest == "--forget" && !line.league_show && line.league_forget.empty() &&
                   i + 1 < argc && argv[i + 1][0] != '\0') {
          line.league_forget = argv[++i];
        } else {
          return Fail(usage);
        }
      }
      return line;
    }
    return Fail("fivedraw: unknown option '" + std::string(word) + "'");
  }
  if (!line.door_user.empty()) return Fail("fivedraw: --door-user goes with --watch");
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (k > 0) line.tail += ' ';
    line.tail += words[k];
  }
  return line;
}

// The forms of the command line, the first lines of the usage and of the help.
constexpr const char* kForms =
    "Usage: fivedraw [OPTION]... [DROPFILE [WORD]...]\n"
    "       fivedraw --watch [FOLDER] [--door-user=USER]\n"
    "       fivedraw --check [FOLDER]\n"
    "       fivedraw --league [--show | --forget ADDRESS]\n"
    "       fivedraw --players [--tsv] [FOLDER]\n"
    "       fivedraw --remove|--bar|--unbar NAME [FOLDER]\n"
    "       fivedraw --bulletins|--barred [FOLDER]\n";

std::string Usage() { return std::string(kForms) + "'fivedraw --help' tells every option.\n"; }

std::string Help() {
  return std::string(kForms) +
         "Five-card draw video poker, a BBS door. DROPFILE is the board's DOOR.SYS,\n"
         "DOOR32.SYS, CALLINFO.BBS, SFDOORS.DAT, DORINFO1.DEF (DORINFOn.DEF for node n)\n"
         "or CHAIN.TXT; a file of another name is read as the one kind its lines fit. No\n"
         "DROPFILE (or LOCAL) plays at this terminal. Run it in the node folder that holds\n"
         "FIVEDRAW.CFG. Options may stand anywhere before a lone --; every word after it\n"
         "is part of DROPFILE's line.\n"
         "\n"
         "  --stdio            the caller is on standard input and output, whatever the\n"
         "                     drop file's comm type or port says\n"
         "  --charset=CHARSET  the caller's charset: cp437 (default), utf8 or auto\n"
         "                     (wins over FIVEDRAW.CFG's CHARSET)\n"
         "  --raw              the board's socket (DOOR32.SYS comm type 2) speaks no\n"
         "                     telnet: send no negotiation (as TELNET=OFF in FIVEDRAW.CFG)\n"
         "  --watch [FOLDER]   show a running call's screen and take its keys\n"
         "  --door-user=USER   with --watch: the user the doors run as (default: your\n"
         "                     own; for root, the owner of FOLDER); sockets of any\n"
         "                     other user are refused\n"
         "  --replay FILE      play a call record (CALLREC) at this terminal at its own\n"
         "                     pace: Space pauses and goes on, q leaves\n"
         "  --check [FOLDER]   say what a call would meet in the node folder, changing\n"
         "                     nothing; exit 0 when a call would play, 1 when not\n"
         "  --league           one league round: take the mailer's inbound, send this\n"
         "                     board's standings or the league table, write the league\n"
         "                     bulletins (run in the node folder, from cron or an event)\n"
         "  --league --show    print the league table as this board holds it, and each\n"
         "                     link with the date of its last file\n"
         "  --league --forget ADDRESS  forget that link's last sequence and standings\n"
         "  --players [--tsv]  the contest's players (rank, name, money, last call), last\n"
         "                     month's top and the year's best; --tsv for scripts\n"
         "  --remove NAME      remove that player's record, then rewrite the bulletins\n"
         "  --bulletins        rewrite the bulletins and the scores page now\n"
         "  --bar NAME         lock that caller out (FIVEDRAW.BAR): their next calls are\n"
         "                     told so and sent back to the board, their money untouched\n"
         "  --unbar NAME       let a locked-out caller in again\n"
         "  --barred           list the callers locked out\n"
         "  -h, --help         print this help and exit\n"
         "  -V, --version      print the version and exit\n";
}

// The std::string comes first because two plain character pointers cannot be added; no newline is
// appended.
std::string VersionText() { return std::string("fivedraw ") + kVersion; }

}  // namespace doorkit
