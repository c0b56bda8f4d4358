#include "check/node_check.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

#include "check/case_twins.h"
#include "check/sample_folder.h"
#include "contest/league_round.h"
#include "contest/player.h"
#include "contest/settings.h"
#include "doorkit/barred_callers.h"
#include "doorkit/door_settings.h"
#include "doorkit/drop_readers.h"
#include "doorkit/own_files.h"
#include "doorkit/session.h"
#include "doorkit/text.h"
#include "game/play.h"
#include "host/door_error.h"
#include "host/files.h"
#include "league/link_keys.h"

namespace check {

namespace {

using Kind = Finding::Kind;

constexpr const char* kProgram = "FIVEDRAW";
constexpr const char* kConfigName = "FIVEDRAW.CFG";
constexpr std::size_t kDateAt = 30;        // of LastDate in a player record
constexpr std::size_t kDamagedShown = 10;  // damaged records named by number
// The drop files boards write into node folders: a bulletin by one of these names would
// overwrite the board's file.
// DORINFOn.DEF for every node n as well (doorkit::DorInfoNode).
constexpr const char* kDropFileNames[] = {"DOOR.SYS",    "DOOR32.SYS",   "CALLINFO.BBS",
                                          "SFDOORS.DAT", "SFMAIN.DAT",   "SFFILE.DAT",
                                          "SFMES.DAT",   "DORINFO1.DEF", "CHAIN.TXT"};

// The drop file's name a bulletin's base name is, or empty.
std::string DropFileNamed(const std::string& base) {
  const std::string upper = doorkit::Upper(base);
  for (const char* drop : kDropFileNames)
    if (upper == drop) return drop;
  const std::string node = doorkit::DorInfoNode(upper);
  if (!node.empty() && upper == "DORINFO" + node + ".DEF") return upper;
  return {};
}

// One KEY=VALUE line of FIVEDRAW.CFG, read by the door's rules: blanks around the key and
// the value trimmed, anything after ";" a comment, keys and values without regard to case.
// A setting line of FIVEDRAW.CFG, read as a call reads it.
using Setting = doorkit::SettingLine;

// Whether a call reads key: one of the door kit's settings or the game's.
bool KnownKey(const std::string& key) {
  return doorkit::IsDoorKitSetting(key) || contest::Settings::Knows(key);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// What stat says about a path (links followed); errno kept in error when it fails.
struct Stat {
  bool exists = false;
  int error = 0;
  // Read it only when exists is true.
  struct stat st {};
};
Stat StatOf(const std::string& path) {
  Stat result;
  if (::stat(path.c_str(), &result.st) == 0)
    result.exists = true;
  else
    result.error = errno;
  return result;
}

// access asks the kernel, so groups, access lists and a read-only mount count as well as the mode
// bits.
bool MayWrite(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

// The folder a path's file is (or would be) in.
std::string FolderOf(const std::string& path) {
  // A bare name such as FIVEDRAW.ANS has an empty parent, which stands for the current folder;
  // "out/FIVEDRAW.ANS" gives "out".
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// A folder as an absolute path without a trailing "/." or "/".
std::string ShownFolder(const std::string& folder) {
  std::error_code error;
  // For "." in /bbs/node1, absolute gives "/bbs/node1/.", normalising leaves "/bbs/node1/", and
  // the loop below drops the slash. The loop stops at one character, so the root stays "/".
  std::string shown = std::filesystem::absolute(folder, error).lexically_normal().string();
  if (error) return folder;
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return shown;
}

std::string BaseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

class NodeCheck {
 public:
  // shown_ is built from folder_, so folder_ must stay declared before it. It is worked out here,
  // before Run changes the working folder, because a relative path would mean something else
  // afterwards.
  explicit NodeCheck(std::string folder)
      : folder_(std::move(folder)), shown_(ShownFolder(folder_)) {}

  std::vector<Finding> Run() {
    const Stat node = StatOf(folder_);
    if (!node.exists || !S_ISDIR(node.st.st_mode)) {
      Problem(shown_, node.exists ? "Is not a folder" : "Not found",
              "give --check the node folder the board starts the door in");
      return std::move(findings_);
    }
    // Names are looked up from the node folder, where a call runs.
    std::error_code error;
    const std::filesystem::path before = std::filesystem::current_path(error);
    if (error || (std::filesystem::current_path(folder_, error), error)) {
      Problem(shown_, std::string("Cannot be entered: ") + error.message(),
              "let the door's user enter the folder (chmod a+x)");
      return std::move(findings_);
    }
    folder_ = ".";
    folder_writable_ = MayWrite(folder_);
    CheckConfig();
    CheckInstructions();
    CheckBarFile();
    if (have_config_) CheckBulletins();
    if (have_config_) CheckLeague();
    if (have_config_) CheckCallRecord();
    CheckPlayerFile();
    CheckFolder();
    std::filesystem::current_path(before, error);
    return std::move(findings_);
  }

 private:
  // A single problem makes RunCheck return 1, while notes leave the result at 0. RunCheck prints
  // "what. Fix: fix." and adds the full stops itself, so the texts are passed without them.
  void Problem(std::string subject, std::string what, std::string fix) {
    findings_.push_back({Kind::kProblem, std::move(subject), std::move(what), std::move(fix)});
  }
  void Note(std::string subject, std::string what, std::string fix) {
    findings_.push_back({Kind::kNote, std::move(subject), std::move(what), std::move(fix)});
  }

  // One of the samples, by the path a sysop copies it from.
  static std::string Sample(const std::string& name) { return SampleFolder() + "/" + name; }

  // A path as the messages show it: from the root for one in the node folder.
  std::string Shown(const std::string& path) const {
    return !path.empty() && path[0] == '/' ? path : shown_ + "/" + path;
  }

  // A path inside the node folder.
  std::string InFolder(const std::string& name) const {
    return folder_ == "." ? name : (std::filesystem::path(folder_) / name).string();
  }

  // The spelling of one of the door's own files that a call finds: the exact name when it
  // is there, otherwise its only case twin; a clash of twins is reported. Empty when none
  // stands there (or the twins leave it uncertain).
  std::string FindOwnFile(const std::string& name) {
    // For FIVEDRAW.CFG: with fivedraw.cfg beside the exact name, a note is made and the exact name
    // returned; with fivedraw.cfg alone, that spelling is returned; with fivedraw.cfg and
    // Fivedraw.cfg but no exact name, a problem is reported and nothing returned.
    const std::vector<std::string> twins = CaseTwinEntries(folder_, name);
    bool exact = false;
    std::string others;
    for (const std::string& twin : twins) {
      if (twin == name) {
        exact = true;
        continue;
      }
      others += (others.empty() ? "" : " and ") + twin;
    }
    if (exact && !others.empty())
      Note(name, "Also spelt " + others + " in this folder; the door reads " + name,
           "remove " + others + " (or move its contents into " + name + ")");
    if (exact) return name;
    if (twins.size() == 1) return twins.front();
    if (twins.size() > 1)
      Problem(name, "Not there, but " + others + " are: which one a call reads is not certain",
              "rename the one you mean to " + name + " and remove the others");
    // Empty has two meanings: no such file, which is not reported here, or a clash, which is.
    // Callers ask CaseTwinEntries again to tell them apart, so that a clash is not also reported
    // as a missing file.
    return {};
  }

  // Whether a file can be read, with a problem reported when it cannot.
  bool Readable(const std::string& shown, const std::string& path, const std::string& then) {
    // Folders are sorted out first because opening one read-only succeeds, so the open below would
    // not reveal it.
    const Stat file = StatOf(path);
    if (file.exists && S_ISDIR(file.st.st_mode)) {
      Problem(shown, "Is a folder, not a file: " + then,
              "remove the folder and put the file there");
      return false;
    }
    // O_NONBLOCK keeps the check from hanging on a FIFO that has no writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      Problem(shown, std::string("Cannot be read: ") + std::strerror(errno) + ": " + then,
              "let the door's user read it, e.g. chmod a+r " + Shown(path));
      return false;
    }
    ::close(fd);
    return true;
  }

  void CheckConfig() {
    const std::string name = FindOwnFile(kConfigName);
    const std::string here = " in " + shown_;
    if (name.empty()) {
      if (CaseTwinEntries(folder_, kConfigName).empty())
        Problem(kConfigName, "Not found" + here + ": every call would run in local mode",
                "copy the sample " + Sample(kConfigName) + " into this folder and edit it");
      return;
    }
    const std::string path = InFolder(name);
    if (!Readable(name, path, "every call would run in local mode")) return;
    std::vector<std::string> lines;
    try {
      lines = host::ReadTextLines(host::ResolvedPath(path));
    } catch (const host::DoorError& error) {
      Problem(name, std::string("Cannot be read: ") + error.what(),
              "mend the file system or the file");
      return;
    }
    config_path_ = path;
    settings_ = doorkit::ReadSettingLines(lines);
    if (settings_.size() < 3) {
      Problem(name, "Has fewer than three settings" + here + ": every call would run in local mode",
              "fill it in from the sample " + Sample(kConfigName));
      return;
    }
    have_config_ = true;
    CheckSettings(name);
  }

  // Gives null for a key that is not set. The pointer leads into settings_, so it holds only while
  // that vector is left alone; CheckConfig fills it before the first search.
  const Setting* Find(const std::string& key) const {
    const Setting* found = nullptr;
    for (const Setting& setting : settings_)
      if (setting.key == key) found = &setting;  // the last one wins, as in a call
    return found;
  }

  void CheckSettings(const std::string& config) {
    auto at = [&](const Setting& setting) {
      return config + " line " + std::to_string(setting.line);
    };
    for (const Setting& setting : settings_)
      if (!KnownKey(setting.key))
        Note(at(setting), "Unknown setting " + setting.key + ", ignored",
             "check its spelling against the sample " + Sample(kConfigName) + ", or remove it");

    if (!Find("BBSNAME"))
      Note(config, "No BBSNAME: the title and the leaving messages name no board",
           "add BBSNAME=<your board's name>");
    const Setting* door_time = Find("DOORTIME");
    if (!door_time || !(doorkit::Val(door_time->value) > 0))
      Problem(door_time ? at(*door_time) : config,
              door_time ? "DOORTIME=" + door_time->typed +
                              " is not a number of minutes above 0: "
                              "every caller would be sent back "
                              "right after the title"
                        : "No DOORTIME: every caller would have no time and be sent back right "
                          "after the title",
              "set DOORTIME to the most minutes a call may spend in the door, e.g. DOORTIME=30");
    if (const Setting* draws = Find("DRAWS")) {
      const double limited = game::Play::LimitDraws(draws->value);
      if (doorkit::Val(draws->value) != limited)
        Note(at(*draws),
             "DRAWS=" + draws->typed + " is not 3 to 5; " + doorkit::Digits(limited) + " is used",
             "set DRAWS to 3, 4 or 5");
    }
    struct Choice {
      const char* key;
      std::vector<std::string> values;
      const char* used;  // what a call uses instead
    };
    const Choice choices[] = {
        {"CHARSET", {"CP437", "UTF8", "AUTO"}, "CP437 is used"},
        {"OUTPUT", {"STANDARD", "COMPACT"}, "STANDARD is used"},
        {"CALLERNAME", {"REAL", "ALIAS"}, "it counts as REAL"},
        {"TELNET", {"ON", "OFF"}, "the door speaks telnet on a board's socket (ON)"},
        {"CALLRECKEYS", {"ON", "OFF"}, "the records keep no keys (OFF)"},
    };
    for (const Choice& choice : choices) {
      const Setting* setting = Find(choice.key);
      if (!setting || setting->value.empty()) continue;
      bool known = false;
      std::string list;
      for (const std::string& value : choice.values) {
        known = known || setting->value == value;
        list += (list.empty() ? "" : &value == &choice.values.back() ? " or " : ", ") + value;
      }
      if (!known)
        Note(
            at(*setting),
            std::string(choice.key) + "=" + setting->typed + " is not " + list + "; " + choice.used,
            "set " + std::string(choice.key) + " to " + list);
    }
    // CALLRECDAYS: a whole number of days.
    if (const Setting* days = Find("CALLRECDAYS"); days && !days->value.empty()) {
      const std::string& value = days->value;
      const bool whole = value.size() <= 5 &&
                         value.find_first_not_of("0123456789") == std::string::npos &&
                         std::stoi(value) <= 36500;
      if (!whole)
        Note(at(*days),
             "CALLRECDAYS=" + days->typed +
                 " is not a whole number of days from 0 to 36500; 30 is used",
             "set CALLRECDAYS to the days a record is kept, e.g. CALLRECDAYS=30 (0: for good)");
    }
    for (int com = 1; com <= 4; ++com) {
      const std::string n = std::to_string(com);
      if (const Setting* irq = Find("COM" + n + "IRQ")) {
        const double line = std::nearbyint(doorkit::Val(irq->value));
        if (line < 0 || line > 15)
          Note(at(*irq),
               irq->key + "=" + irq->typed + " is not 0 to 15; the port's standard line is used",
               "set " + irq->key + " to 0 (the standard line) or the port's interrupt line");
      }
      if (const Setting* line = Find("COM" + n + "LINE")) CheckComLine(at(*line), *line);
    }
  }

  // A COMnLINE is STDIO or a serial device the door's user may open.
  void CheckComLine(const std::string& subject, const Setting& line) {
    if (line.value.empty() || line.value == "STDIO") return;
    const std::string path = host::ResolvePath(line.typed);
    const std::string port = line.key.substr(0, 4);
    const Stat device = StatOf(path);
    const std::string then = ": a call on " + port + " would fail";
    if (!device.exists) {
      Problem(subject, line.key + "=" + line.typed + " names no device" + then + " with error 53",
              "set it to the serial device with the modem (e.g. /dev/ttyS0) or to STDIO");
      return;
    }
    if (!S_ISCHR(device.st.st_mode)) {
      Problem(subject, line.key + "=" + line.typed + " is not a serial device" + then,
              "set it to the serial device with the modem (e.g. /dev/ttyS0) or to STDIO");
      return;
    }
    if (::access(path.c_str(), R_OK | W_OK) != 0)
      Problem(subject,
              line.key + "=" + line.typed + " may not be opened by " + CurrentUserText() + then,
              "let the door's user open it (on Debian: adduser <user> dialout)");
  }

  void CheckInstructions() {
    const std::string name = FindOwnFile("FIVEDRAW.INS");
    const std::string then =
        "a caller who asks for the instructions would end the call with error 53";
    if (name.empty()) {
      if (CaseTwinEntries(folder_, "FIVEDRAW.INS").empty())
        Problem("FIVEDRAW.INS", "Not found: " + then,
                "copy the sample " + Sample("FIVEDRAW.INS") + " into this folder");
      return;
    }
    Readable(name, InFolder(name), then);
  }

  // The callers the sysop locked out: a file a call can read, or none at all.
  void CheckBarFile() {
    const std::string name = FindOwnFile("FIVEDRAW.BAR");
    if (name.empty()) return;
    // Calls still play: a bar file they cannot read only lets everyone in.
    try {
      doorkit::ReadBarredNames(InFolder(name));
    } catch (const host::DoorError& error) {
      Note(name,
           std::string("Cannot be read (") + error.what() +
               "): every call would be let in, locked out or not, and the error logged",
           "make it a plain text file of names, one a line (fivedraw --bar NAME writes one)");
    }
  }

  void CheckBulletins() {
    doorkit::Session session;
    session.ProgramName = kProgram;
    contest::Settings settings;
    contest::RegisterGame(session, settings);
    for (const char* key : {"ANSIBULL", "MONOBULL", "HTMLBULL", "CALLLOG"})
      if (const Setting* setting = Find(key)) settings.Read(key, setting->value, setting->typed);
    settings.league = LeagueKeys();
    const std::string clash = doorkit::BulletinClash(
        session, kConfigName, host::ResolvedPath(BaseName(config_path_)), nullptr);
    if (!clash.empty())
      Problem("FIVEDRAW.CFG", clash + ": every call would be refused",
              "give each bulletin a file of its own, e.g. FIVEDRAW.ANS and FIVEDRAW.ASC");
    for (const std::string& shared : settings.SharedFiles())
      Problem("FIVEDRAW.CFG", shared + " (each call logs it)",
              "give each setting a file of its own");
    if (clash.empty()) {
      for (const char* key : {"ANSIBULL", "MONOBULL", "HTMLBULL"})
        if (const Setting* setting = Find(key); setting && !setting->typed.empty())
          CheckBulletinPath(*setting);
      if (const Setting* log = Find("CALLLOG"); log && !log->typed.empty()) CheckCallLog(*log);
    }
  }

  // The call log, from the node folder: a file a call can append to, or make.
  void CheckCallLog(const Setting& setting) {
    const std::string subject = setting.key + " " + setting.typed;
    const std::string path = host::ResolvePath(setting.typed);
    const std::string then =
        ": every call would log \"The call log was not written\" and keep no line of it";
    const Stat file = StatOf(path);
    if (file.exists) {
      if (S_ISDIR(file.st.st_mode))
        return Problem(subject, "Is a folder" + then,
                       "name a file, e.g. " + path + "/fivedraw-calls.log");
      if (!MayWrite(path))
        Problem(subject, "May not be written by " + CurrentUserText() + then,
                "let the door's user write it, e.g. chown <user> " + path);
      return;
    }
    const std::string folder = FolderOf(path);
    const Stat parent = StatOf(folder);
    if (!parent.exists || !S_ISDIR(parent.st.st_mode))
      return Problem(
          subject, "Is in " + folder + ", which is not a folder" + then,
          "make the folder (mkdir -p " + folder + "), or name a file in an existing one");
    if (!MayWrite(folder))
      Problem(
          subject,
          "Is not there, and " + folder + " may not be written by " + CurrentUserText() + then,
          "let the door's user write " + folder + ", or make the file and give it to that user");
  }

  // The call records' folder (CALLREC): one a call can make a file in.
  void CheckCallRecord() {
    const Setting* setting = Find("CALLREC");
    if (!setting || setting->typed.empty()) return;
    const std::string subject = "CALLREC " + setting->typed;
    const std::string path = host::ResolvePath(setting->typed);
    const std::string then =
        ": every call would log \"The call record was not written\" and keep no record";
    const Stat folder = StatOf(path);
    if (!folder.exists || !S_ISDIR(folder.st.st_mode))
      return Problem(subject, (folder.exists ? "Is not a folder" : "Not found") + then,
                     "make the folder (mkdir -p " + path + ") and let the door's user write it");
    if (::access(path.c_str(), W_OK | X_OK) != 0)
      Problem(subject, "May not be written by " + CurrentUserText() + then,
              "let the door's user write it, e.g. chown <user> " + path);
  }

  // The league's settings as a round reads them, where they name folders the mailer and the
  // door must share, and the league's bulletins as the other bulletins.
  void CheckLeague() {
    const contest::LeagueConfig config = LeagueKeys();
    if (!config.Set()) return;
    const Setting* bbs = Find("BBSNAME");
    std::vector<std::string> problems;
    const std::optional<league::LeagueSettings> settings =
        contest::LeagueSettingsFrom(config, bbs ? bbs->value : std::string(), problems);
    // The league runs after the caller's save: settings that make no league stop only it.
    for (const std::string& problem : problems)
      Note(kConfigName,
           LeagueFault(problem) +
               ": no league round would run, and calls play and save as "
               "without a league",
           "mend the LEAGUE settings as the guide's league section shows");
    if (!settings) return;
    auto folder = [&](const char* key, const std::string& path, int rights, const char* then) {
      const Stat found = StatOf(path);
      const std::string subject = std::string(key) + " " + path;
      if (!found.exists || !S_ISDIR(found.st.st_mode))
        return Problem(subject, std::string("Is not a folder: ") + then,
                       "give the mailer's folder (see its binkd.conf)");
      if (::access(path.c_str(), rights) != 0)
        Problem(subject, "May not be used by " + CurrentUserText() + ": " + then,
                "let the door's user read and write " + path);
    };
    folder("LEAGUEOUTBOUND", settings->outbound, W_OK | X_OK, "nothing would be sent");
    folder("LEAGUEINBOUND", settings->inbound, R_OK | W_OK | X_OK,
           "nothing received would be taken in");
    if (host::ResolvePath(settings->outbound) == host::ResolvePath(settings->inbound))
      Problem("LEAGUEINBOUND " + settings->inbound, "Is the outbound too",
              "give the mailer's secure inbound, a folder of its own");
    CheckLeagueKeys(*settings);
    for (const char* key : {"LEAGUEANSI", "LEAGUEMONO"})
      if (const Setting* setting = Find(key); setting && !setting->typed.empty())
        CheckBulletinPath(*setting);
  }

  // A league fault as a call logs it, without the log's subject and consequence, which a
  // finding gives itself: "LEAGUE=X-Y is not 1 to 8 letters or digits".
  static std::string LeagueFault(std::string line) {
    const std::string subject = std::string(kConfigName) + " <=- ";
    const std::string then = "; no league round";
    if (line.rfind(subject, 0) == 0) line.erase(0, subject.size());
    if (line.size() >= then.size() &&
        line.compare(line.size() - then.size(), then.size(), then) == 0)
      line.resize(line.size() - then.size());
    return line;
  }

  // The keys file as a round reads it: only the door's user may read it, and it holds a key
  // for every link. No key is ever named.
  void CheckLeagueKeys(const league::LeagueSettings& settings) {
    const std::string subject = "LEAGUEKEYS " + settings.keys_file;
    std::string why;
    const std::optional<league::LinkKeys> keys = league::ReadLinkKeys(settings.keys_file, why);
    if (!keys)
      return Problem(subject, "The keys file " + why + ": no league round would run",
                     "one line per link, <address> <key>, in a file only the door's user may "
                     "read (chmod 600), as the guide's league section shows");
    std::string missing;
    for (const league::FtnAddress& link :
         settings.IsHub() ? settings.members : std::vector<league::FtnAddress>{*settings.hub})
      if (keys->Find(link) == nullptr) missing += (missing.empty() ? "" : ", ") + link.Text();
    if (!missing.empty())
      Problem(subject,
              "Has no key for " + missing + ": nothing would be sent there or taken from it",
              "add a line <address> <key> for each, the key agreed with that board's sysop");
  }

  // The league's keys of FIVEDRAW.CFG as a call takes them.
  contest::LeagueConfig LeagueKeys() const {
    contest::LeagueConfig config;
    for (const Setting& setting : settings_) config.Take(setting.key, setting.typed);
    return config;
  }

  // A bulletin's path, from the node folder: a file the door can write or replace.
  void CheckBulletinPath(const Setting& setting) {
    const std::string subject = setting.key + " " + setting.typed;
    const std::string example = setting.key == "ANSIBULL"     ? "FIVEDRAW.ANS"
                                : setting.key == "HTMLBULL"   ? "FIVEDRAW.HTM"
                                : setting.key == "LEAGUEANSI" ? "LEAGUE.ANS"
                                : setting.key == "LEAGUEMONO" ? "LEAGUE.ASC"
                                                              : "FIVEDRAW.ASC";
    const std::string path = host::ResolvePath(setting.typed);
    const std::string base = BaseName(path);
    if (const std::string drop = DropFileNamed(base); !drop.empty()) {
      Problem(subject,
              "Is named like a board's drop file (" + drop + "): the bulletin would overwrite it",
              "give the bulletin a name of its own, e.g. " + example);
      return;
    }
    const Stat file = StatOf(path);
    const std::string then = ": the bulletin would not be written";
    if (file.exists) {
      if (S_ISDIR(file.st.st_mode))
        return Problem(subject, "Is a folder" + then, "name a file, e.g. " + path + "/" + example);
      if (S_ISBLK(file.st.st_mode))
        return Problem(subject, "Is a block device" + then, "name a file, or /dev/null for none");
      if (!S_ISREG(file.st.st_mode)) return;  // a device, FIFO or socket is written to
    }
    const std::string folder = FolderOf(path);
    const Stat parent = StatOf(folder);
    if (!parent.exists || !S_ISDIR(parent.st.st_mode))
      return Problem(subject, "Is in " + folder + ", which is not a folder" + then,
                     "make the folder, or name a file in an existing one");
    if (MayWrite(folder)) return;
    if (file.exists && MayWrite(path))
      return Note(subject,
                  "Is in " + folder +
                      ", which may not be written: it is rewritten in place, "
                      "weaker than a replacement",
                  "let the door's user write " + folder);
    Problem(subject, "Is in " + folder + ", which " + CurrentUserText() + " may not write" + then,
            "let the door's user write " + folder + ", or name a file in a folder it may");
  }

  void CheckPlayerFile() {
    const std::string shown = std::string(kProgram) + ".PLY";
    const std::string found = FindOwnFile(shown);
    const std::string path = InFolder(found.empty() ? shown : found);
    const Stat file = StatOf(path);
    const bool exists = !found.empty() && file.exists;
    if (!found.empty() && !file.exists && file.error != ENOENT) {
      // A link that leads nowhere a call can read (a loop of links, a folder it may not
      // enter): every call's first step on the file fails.
      Problem(found,
              std::string("Cannot be reached: ") + std::strerror(file.error) +
                  ": every call would end with error " +
                  std::to_string(host::ErrorNumberFromErrno(file.error)),
              "replace it with the player file itself, or move it away for a new contest");
      return;
    }
    if (exists && !S_ISREG(file.st.st_mode)) {
      Problem(found, "Is not a file: no score could be kept",
              "move it away; the door makes a new one");
      return;
    }
    CheckLock(shown, path, exists);
    if (!exists) return;
    if (!folder_writable_ && !MayWrite(path))
      Problem(found,
              "Neither it nor the folder may be written by " + CurrentUserText() +
                  ": no score would be saved",
              "let the door's user write the folder " + shown_);
    CheckPlayerRecords(found, path);
  }

  // The lock a call takes: the lock file (made when missing), otherwise the player file.
  void CheckLock(const std::string& shown, const std::string& player_path, bool player_exists) {
    // The name is the player file's with .LCK added: FIVEDRAW.PLY.LCK.
    const std::string lock_name = FindOwnFile(shown + ".LCK");
    if (!lock_name.empty()) {
      const std::string lock_path = InFolder(lock_name);
      int fd = ::open(lock_path.c_str(), O_RDWR | O_CLOEXEC);
      // flock also works on a descriptor opened for reading only, so a lock file that may be read
      // but not written will do.
      if (fd < 0) fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        // A shared lock taken and given back at once: a call that is running holds it
        // exclusively only while the file changes.
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) ::flock(fd, LOCK_UN);
        ::close(fd);
        // Being able to open the lock file settles the matter; a lock held by a running call at
        // this moment is not a finding.
        return;
      }
    } else if (folder_writable_) {
      return;  // the first call makes it
    }
    // Reached when the lock file cannot be opened, or is missing from a folder where it cannot be
    // made. The player file then serves as the lock, for which reading is enough.
    if (player_exists) {
      const int fd = ::open(player_path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        ::close(fd);
        return;
      }
    }
    Problem(shown + ".LCK",
            "Neither the lock file can be made or opened nor " + shown +
                " opened: every call would be refused with error 70",
            "let the door's user write the folder " + shown_);
  }

  // The records as a call reads them: whole 52-byte records with a date each.
  void CheckPlayerRecords(const std::string& shown, const std::string& path) {
    std::string bytes;
    bool interrupted = false;
    try {
      bytes = host::ReadReplacedFile(host::ResolvedPath(path), &interrupted, 0,
                                     contest::Players::kMostFileBytes);
    } catch (const host::DoorError& error) {
      Problem(shown, std::string("Cannot be read: ") + error.what() + ": every call would end",
              "let the door's user read and write it");
      return;
    }
    if (interrupted)
      Note(shown, "Holds a rewrite that was interrupted; the next call finishes it", "none needed");
    const std::size_t size = contest::PlayerRecord::kSize;
    if (bytes.size() % size != 0) {
      Problem(shown,
              "Ends in a partial record of " + std::to_string(bytes.size() % size) +
                  " bytes, which the next change drops",
              "restore it from a backup, or cut it to whole records of 52 bytes");
      return;
    }
    // Damaged records (no date): a call passes them over and keeps them as they stand.
    std::size_t count = 0;
    for (std::size_t i = 0; i < bytes.size() / size; ++i) {
      if (contest::IsPlayerDate(bytes.data() + i * size + kDateAt)) continue;
      if (++count > kDamagedShown) continue;
      const std::string date = doorkit::WithoutControlBytes(bytes.substr(i * size + kDateAt, 10));
      Problem(shown,
              "Record " + std::to_string(i + 1) + " has no date (" + Quoted(date) +
                  "): it is damaged, and a call passes it over and keeps it as it stands",
              "restore the file from a backup, or remove the record");
    }
    if (count > kDamagedShown)
      Problem(shown, std::to_string(count - kDamagedShown) + " more records have no date",
              "restore the file from a backup");
  }

  void CheckFolder() {
    if (!folder_writable_)
      Note(shown_,
           CurrentUserText() +
               " may not write this folder: the player file is rewritten in "
               "place (weaker than a replacement), and a call makes no watch point "
               "here, so no call can be watched (nothing of it is logged)",
           "let the door's user write the folder, e.g. chown <user> " + shown_);
    const std::string log = FindOwnFile(std::string(kProgram) + ".ERR");
    const bool log_writable = log.empty() ? folder_writable_ : MayWrite(InFolder(log));
    if (!log_writable)
      Note(log.empty() ? std::string(kProgram) + ".ERR" : log,
           "Cannot be written: the door's log lines reach standard error only",
           "let the door's user write it (or the folder)");
  }

  // The folder as given until Run has entered it, then ".".
  std::string folder_;
  std::string shown_;  // the folder as an absolute path, for the messages
  bool folder_writable_ = false;
  // True only when the configuration was read and holds at least three settings.
  bool have_config_ = false;
  std::string config_path_;
  // In the order of the file, with repeated keys kept; Find picks the last of them.
  std::vector<Setting> settings_;
  std::vector<Finding> findings_;
};

}  // namespace

// An empty argument means the current folder.
std::vector<Finding> CheckNodeFolder(const std::string& folder) {
  return NodeCheck(folder.empty() ? std::string(".") : folder).Run();
}

std::string CurrentUserText() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  // getpwuid gives null for a user without a passwd entry, as is common in containers; the text
  // then reads, for example, "user 1001 (uid 1001, gid 1001)". Its result lies in storage that
  // later calls may reuse, so the name is copied at once.
  const passwd* user = ::getpwuid(uid);
  std::string name = user ? user->pw_name : "user " + std::to_string(uid);
  return name + " (uid " + std::to_string(uid) + ", gid " + std::to_string(gid) + ")";
}

int RunCheck(const std::string& folder, std::FILE* out) {
  std::fprintf(out, "Checking the node folder %s as %s\n",
               ShownFolder(folder.empty() ? "." : folder).c_str(), CurrentUserText().c_str());
  int problems = 0;
  for (const Finding& finding : CheckNodeFolder(folder)) {
    const bool problem = finding.kind == Kind::kProblem;
    problems += problem ? 1 : 0;
    std::fprintf(out, "%s %s <=- %s. Fix: %s.\n", problem ? "PROBLEM" : "NOTE   ",
                 finding.subject.c_str(), finding.what.c_str(), finding.fix.c_str());
  }
  // Notes do not count: a folder with notes alone still gives 0, and one problem is enough for 1.
  if (problems == 0) {
    std::fputs("A call would play.\n", out);
    return 0;
  }
  std::fprintf(out, "A call would be refused or lose data: %d problem%s.\n", problems,
               problems == 1 ? "" : "s");
  return 1;
}

}  // namespace check
