#include "doorkit/startup.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "doorkit/drop_forms.h"
#include "doorkit/drop_readers.h"
#include "doorkit/own_files.h"
#include "doorkit/text.h"
#include "host/door_error.h"
#include "host/files.h"
#include "lines/inherited_handle.h"
#include "lines/stdio_line.h"
#include "pc/wait_source.h"

namespace doorkit {

namespace {

// The drop-file names of each kind, as they stand in the upper-cased command line.
constexpr const char* kSpitfireNames[] = {"SFDOORS.DAT", "SFMAIN.DAT", "SFFILE.DAT", "SFMES.DAT"};

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// The kind the upper-cased path names anywhere in it; kNone when it names none. Where it
// names two, the later of SFDOORS.DAT, CALLINFO.BBS, DOOR.SYS, DOOR32.SYS, DORINFOn.DEF,
// CHAIN.TXT is read.
DropKind KindOfName(const std::string& path) {
  if (Contains(path, "CHAIN.TXT")) return DropKind::kChain;
  if (!DorInfoNode(path).empty()) return DropKind::kDorInfo;
  if (Contains(path, "DOOR32.SYS")) return DropKind::kDoor32Sys;
  if (Contains(path, "DOOR.SYS")) return DropKind::kDoorSys;
  if (Contains(path, "CALLINFO.BBS")) return DropKind::kCallInfo;
  for (const char* spitfire : kSpitfireNames)
    if (Contains(path, spitfire)) return DropKind::kSpitfire;
  return DropKind::kNone;
}

// The caller's connection on standard input (a socket) while the local question waits in a
// call a board started: its hang-up ends the wait, and leaves nobody to ask for.
class CallerHangupWatch : public pc::WaitSource {
 public:
  explicit CallerHangupWatch(pc::Machine& machine)
      : machine_(machine), fd_(lines::IsStreamSocket(0) ? 0 : -1) {
    if (fd_ >= 0) machine_.waits.push_back(this);
  }
  ~CallerHangupWatch() override { std::erase(machine_.waits, static_cast<pc::WaitSource*>(this)); }
  CallerHangupWatch(const CallerHangupWatch&) = delete;
  CallerHangupWatch& operator=(const CallerHangupWatch&) = delete;

  bool HungUp() const { return hung_up_; }
  void AddWaitFds(std::vector<int>& fds) const override {
    if (fd_ >= 0 && !hung_up_) fds.push_back(fd_);
  }
  void Service() override {
    if (fd_ >= 0 && !hung_up_) hung_up_ = lines::SocketHungUp(fd_);
  }

 private:
  pc::Machine& machine_;
  int fd_;
  bool hung_up_ = false;
};

}  // namespace

StartUp::StartUp(Session& session, Output& output, serial::ComDriver& com, pc::Machine& machine,
                 video::DirectVideo& video, Leave& leave, StatusLine& status)
    : session_(session),
      output_(output),
      com_(com),
      machine_(machine),
      video_(video),
      leave_(leave),
      status_(status),
      charset_(session, machine),
      window_(session, output, machine),
      same_as_stderr_([](int fd) { return lines::SameOpenFile(2, fd); }) {}

std::string StartUp::CurrentFolder() {
  std::error_code error;
  std::string folder = std::filesystem::current_path(error).string();
  return error ? std::string(".") : folder;
}

std::string StartUp::Stamp() {
  return " on " + machine_.clock.DateText() + " at " + machine_.clock.TimeText();
}

void StartUp::Run(const std::string& command_tail) {
  leave_.SetTrap(true);
  const std::string& drop_file = session_.board.drop_file = DropFilePath(command_tail);
  // The configuration is looked for, and made, under the one name the guide gives.
  config_name_ = Upper(session_.ProgramName) + ".CFG";
  if (drop_file.empty() || drop_file.rfind("LOCAL", 0) == 0) session_.LocalMode = true;
  // A board's call runs on standard input and output unless the drop file says otherwise.
  if (!session_.LocalMode) NoteCallerLine(lines::LineSpec{});
  ReadConfig();
}

void StartUp::NoteCallerLine(const lines::LineSpec& line) {
  bool same = false;
  switch (line.bottom) {
    case lines::LineSpec::Bottom::kStdio:
      same = same_as_stderr_(0) || same_as_stderr_(1);
      break;
    case lines::LineSpec::Bottom::kInheritedSocket:
    case lines::LineSpec::Bottom::kInheritedDevice:
      same = same_as_stderr_(line.fd);
      break;
    case lines::LineSpec::Bottom::kDevicePath:
      same = false;  // a serial device the door opens itself
      break;
  }
  leave_.SetStandardErrorIsCallerLine(same);
}

void StartUp::LogLine(const std::string& line) {
  const std::string stamped = line + Stamp();
  leave_.Trapped([&] { leave_.LogError(session_.ProgramName, stamped); });
}

void StartUp::LogCaseTwins(const std::string& typed) {
  std::vector<std::string> twins;
  leave_.Trapped([&] { twins = host::CaseTwins(typed); });
  if (twins.empty()) return;
  std::string others;
  for (std::size_t i = 1; i < twins.size(); ++i) others += (i > 1 ? ", " : "") + twins[i];
  LogLine(twins[0] + " <=- Used, not " + others + " (the same name in another case)");
}

std::string StartUp::DropFilePath(const std::string& command_tail) {
  drop_file_typed_ = Trim(command_tail);
  std::string joined = Upper(drop_file_typed_);
  // Boards often pass more words after the drop file (a node number): when the whole tail
  // names no file but its first word does, the first word is the path.
  std::size_t blank = joined.find(' ');
  if (blank == std::string::npos || joined.rfind("LOCAL", 0) == 0) return joined;
  std::string first = joined.substr(0, blank);
  bool use_first = false;
  leave_.Trapped([&] {
    use_first =
        !host::FileExists(DropFileOnDisk(joined)) && host::FileExists(DropFileOnDisk(first));
  });
  if (!use_first) return joined;
  drop_file_typed_.resize(blank);
  return first;
}

host::ResolvedPath StartUp::DropFileOnDisk(const std::string& shown) const {
  return host::ResolvedPath(drop_file_typed_.substr(0, shown.size()));
}

std::vector<std::string> StartUp::LoadLines(const host::ResolvedPath& name, bool create) {
  std::vector<std::string> lines;
  leave_.Trapped([&] {
    if (create) host::TouchFile(name);
    lines = host::ReadTextLines(name);
  });
  return lines;
}

void StartUp::ReadConfig() {
  bool existed = true;
  const host::ResolvedPath config(config_name_);
  leave_.Trapped([&] { existed = host::FileExists(config); });
  // Only the sysop's own start at the console makes a missing configuration: a board's
  // call in a folder without one was started in the wrong folder, which keeps no file of
  // the door's, not even a new log (its lines go to standard error).
  const bool local_start = session_.LocalMode;
  if (!existed && !local_start) leave_.SetLogMayBeCreated(false);
  std::vector<std::string> lines;
  if (existed || local_start) lines = LoadLines(config, true);
  if (existed) {
    // The door's own files, each read under its exact name first.
    LogCaseTwins(config_name_);
    for (const OwnFile& file : session_.program.own_files)
      if (file.looked_up_at_start) LogCaseTwins(session_.ProgramName + file.suffix);
  }
  // At the console the name prompt says why it cannot be asked.
  if (!console_note_.empty() && !local_start) LogLine(console_note_);
  const DoorSettingsRead read = ReadDoorSettings(lines, session_.program.read_setting);
  session_.settings = read.settings;
  const int keys = 1 + read.count;
  session_.board.name = read.settings.bbs_name;
  for (const std::string& note : read.notes) LogLine(config_name_ + " <=- " + note);
  const std::string& charset = charset_option_.empty() ? read.charset_text : charset_option_;
  if (!CharsetChoiceNamed(charset, session_.settings.charset)) {
    LogLine(Upper(config_name_) + " <=- CHARSET=" + charset +
            " is not CP437, UTF8 or AUTO; CP437 is used");
    session_.settings.charset = CharsetChoice::kCp437;
  }
  std::optional<host::ResolvedPath> drop_file;
  if (!session_.LocalMode) drop_file = DropFileOnDisk(session_.board.drop_file);
  if (std::string clash =
          BulletinClash(session_, config_name_, config, drop_file ? &*drop_file : nullptr);
      !clash.empty()) {
    session_.MessageText = clash + Stamp();
    Refuse(10, 71);
  }
  if (keys < 4) {
    // A board named a drop file, so the door was started in the wrong folder or with a
    // short configuration: that is said, in the log and on standard error.
    if (!session_.LocalMode) {
      board_started_ = true;
      LogLine(Upper(session_.ProgramName) + ".CFG " +
              (existed ? "in " + CurrentFolder() + " has fewer than three settings"
                       : "not found in " + CurrentFolder()));
    }
    session_.LocalMode = true;
    output_.NewLine();
    output_.PrintWhite("Config file not found");
    output_.NewLine();
  }
  OpenSession();
}

std::string StartUp::WrongDropForm() const {
  if (named_kind_ == DropKind::kNone) return {};
  const DropKind form = DropFormOf(drop_lines_);
  if (form == DropKind::kNone || form == named_kind_) return {};
  return std::string("Has the lines of a ") + DropKindFileName(form) + ", not of the " +
         DropKindFileName(named_kind_) + " its name says";
}

std::string StartUp::WithDropForm(const std::string& reason) const {
  const std::string wrong = WrongDropForm();
  return wrong.empty() ? reason : reason + " (" + wrong + ")";
}

void StartUp::CheckDoorTime() {
  const std::string& typed = session_.settings.door_time_typed;
  if (read_.minutes > 0) return;
  // The minutes were read from a line of another kind's: DOORTIME is not at fault. A
  // refusal that follows names the kind; a call that plays on logs it once the port is open.
  if (!WrongDropForm().empty()) {
    wrong_form_pending_ = true;
    return;
  }
  LogLine(config_name_ + " <=- " +
          (Trim(typed).empty() ? std::string("No DOORTIME") : "DOORTIME=" + typed) +
          " leaves the caller no time; set the most minutes per call");
}

std::string StartUp::AskLocalName() {
  // A board's call without its configuration: no one is at this terminal to answer, so
  // without one the log line already written says it all.
  if (!console_available_ && board_started_) leave_.EndProgram(std::string_view{});
  if (!console_available_) {
    // A terminal whose type this machine has no description of is there, but cannot be
    // painted: its fix is TERM, not a drop file.
    const char* term = std::getenv("TERM");
    session_.MessageText =
        console_note_.empty()
            ? std::string(
                  "No terminal to ask the caller's name at; start the door with a drop file")
            : std::string("No local screen to ask the caller's name at: the terminal type ") +
                  (term != nullptr && *term != '\0' ? term : "(none)") +
                  " is not known here; set TERM to one that is (TERM=xterm-256color, say)";
    session_.MessageText += Stamp();
    leave_.Trapped([&] { leave_.LogError(session_.ProgramName); });
    leave_.EndProgram(session_.MessageText);
  }
  // A call a board started is not left waiting for good: the question ends at the idle
  // limit like any prompt.
  const double give_up = machine_.clock.Now() + kNameIdleMinutes * 60;
  std::optional<CallerHangupWatch> caller_line;
  if (board_started_) caller_line.emplace(machine_);
  std::string answer;
  while (Trim(answer).empty()) {
    answer.clear();
    output_.PrintWhite("Enter your name -=> ? ");
    for (;;) {
      std::string key = machine_.keyboard.ReadKey();
      if (key.empty()) {
        // A hang-up of the sysop's terminal ends the door: there is no one to answer.
        if (lines::HangupSignalled()) leave_.EndProgram(std::string_view{});
        // Nor is there one to play for once the board's caller has hung up.
        if (caller_line && caller_line->HungUp()) leave_.EndProgram(std::string_view{});
        double now = machine_.clock.Now();
        if (board_started_ && now > give_up) {
          output_.NewLine();
          output_.NewLine("You have not input anything in 3 minutes!!");
          output_.NewLine("You are now being returned to the BBS.");
          leave_.EndProgram(std::string_view{});
        }
        // Until a key or a signal, and for a board's caller until the idle limit.
        machine_.Idle(board_started_ ? give_up - now + 0.001 : host::kForever);
        continue;
      }
      if (key == "\r") break;
      // Esc: whoever sits here does not want to play; nobody becomes a player.
      if (key == "\x1b") {
        output_.NewLine();
        leave_.EndProgram(std::string_view{});
      }
      if (key == "\b") {
        if (!answer.empty()) {
          answer.pop_back();
          output_.BackSpace();
        }
        continue;
      }
      auto code = static_cast<unsigned char>(key[0]);
      if (key.size() != 1 || code < 32 || code == 127 || answer.size() >= kMaxNameLength) continue;
      answer += key;
      output_.PrintWhite(key);
    }
    output_.NewLine();
  }
  return Trim(answer);
}

void StartUp::OpenSession() {
  DropCaller& read = read_;
  int port = 0;
  int irq = 0;
  int data_bits = 0;
  int speed = 0;
  int flow = 0;
  if (session_.LocalMode) {
    read = DropCaller{};
    read.kind = DropKind::kLocal;
    read.ansi = true;
    output_.PrintYellow("Local Mode Selected:");
    output_.NewLine();
    read.name = AskLocalName();
    read.line_rate = "0";
    read.minutes = 999;
    read.security = "N/A";
  } else {
    ReportMissingFile();
    read = ReadDropFile();
    CheckDoorTime();
    if (stdio_) {
      // --stdio: a remote call on COM1's standard input and output, whatever the file says.
      if (Val(read.line_rate) <= 0) read.line_rate = kStdioSpeed;
      if (read.port < 1 || read.port > 4) read.port = 1;
    }
    if (read.line_rate == "0") {
      // The board runs the caller locally: whoever is at the door's terminal plays there.
      session_.LocalMode = true;
      const bool terminal = local_call_hook_ ? local_call_hook_() : console_available_;
      if (!terminal) {
        session_.MessageText = drop_file_typed_ +
                               " <=- Makes the call local, and there is no terminal to play "
                               "it at; for a caller on standard input and output start the "
                               "door with --stdio" +
                               Stamp();
        Refuse(10, 71);
      }
    } else {
      port = read.port;
      if (port < 1 || port > 4) {
        // Only COM1 to COM4 have a line here; a larger number would be taken for a port
        // address by the driver.
        session_.MessageText = drop_file_typed_ + " <=- " +
                               WithDropForm("COM port" + NumText(port) + " is not 1 to 4") +
                               Stamp();
        Refuse(10, 71);
      }
      irq = session_.settings.com_irq[port - 1];
      if (irq < 0 || irq > 15) irq = 0;  // no such interrupt line: the port's standard one
      data_bits = 8;
      // The port opens at the modem's locked rate where there is one above 2400.
      const double rate = read.locked_rate > 2400 ? read.locked_rate : Val(read.line_rate);
      speed = std::max(0, RoundHalfEven(rate));
      flow = 3;
    }
  }
  TakeCaller(read);
  if (port != 0) NoteCallerLine(CallerLine(port));
  leave_.Trapped([&] {
    if (port != 0 && line_factory_) line_factory_(port, CallerLine(port));
    com_.ComOpen(static_cast<std::uint16_t>(port), static_cast<std::uint16_t>(irq),
                 static_cast<std::uint16_t>(data_bits), 0, static_cast<std::uint32_t>(speed),
                 static_cast<std::uint16_t>(flow));
  });
  if (wrong_form_pending_) LogLine(drop_file_typed_ + " <=- " + WrongDropForm());
  if (!session_.LocalMode) {
    com_.ComSetCarrierWatch(1);
    charset_.Settle(port);
    output_.Record().Start(session_.settings.call_record, session_.ProgramTitle,
                           session_.caller.name, session_.NodeNumber(),
                           session_.settings.bbs_name_typed.empty()
                               ? session_.board.name
                               : session_.settings.bbs_name_typed);
    window_.Settle(port);
  }
  SetTimeLimit(read.minutes);
  status_.DrawStatusLine(time_limit_set_at_);
}

void StartUp::TakeCaller(const DropCaller& read) {
  Caller& caller = session_.caller;
  // The alias where the sysop asks for it (CALLERNAME=ALIAS) and the kind has one.
  const bool alias = session_.settings.caller_names == CallerNames::kAlias && !read.alias.empty();
  caller.name = alias ? read.alias : read.name;
  caller.name = WithoutControlBytes(caller.name);  // a name is text, for every reader
  ProperName(caller.name);
  caller.line_rate = read.line_rate;
  caller.ansi = read.ansi;
  caller.security = read.security;
  caller.node = read.node;
  Board& board = session_.board;
  board.name = read.kind == DropKind::kLocal ? std::string("DOS") : session_.settings.bbs_name;
  board.drop_kind = read.kind;
}

void StartUp::Refuse(int column, int attribute) {
  session_.LocalMode = true;  // the port is not open: nothing may go to the caller
  video_.FastPrint(13, column, session_.MessageText, attribute);
  leave_.Trapped([&] { leave_.LogError(session_.ProgramName); });
  ShowRefusal();
  leave_.EndProgram(session_.MessageText);
}

void StartUp::ShowRefusal() {
  if (!console_available_) return;
  // The local screen is given back when the program ends: until then the sysop reads it.
  const double until = machine_.clock.Now() + kRefusalSeconds;
  for (;;) {
    machine_.renderer.Present(machine_.screen);
    if (!machine_.keyboard.ReadKey().empty() || lines::HangupSignalled()) return;
    const double left = until - machine_.clock.Now();
    if (left <= 0) return;
    machine_.Idle(left);
  }
}

void StartUp::ReportMissingFile() {
  bool exists = false;
  leave_.Trapped([&] {
    const host::ResolvedPath drop_file = DropFileOnDisk(session_.board.drop_file);
    // A drop file that is not there is never made: it is not found, like an empty one. A
    // missing folder on the way is an error of its own that names the path.
    std::vector<std::string> lines;
    try {
      lines = host::ReadTextLines(drop_file);
      exists = true;
    } catch (const host::DoorError& error) {
      if (error.number() != host::kFileNotFound) throw;
    }
    drop_lines_.clear();
    for (const std::string& line : lines) drop_lines_.push_back(Trim(line));
    // No kind has more lines: a longer file is error 9 and goes to the trap.
    if (drop_lines_.size() > kMostDropLines)
      throw host::DoorError(host::kSubscriptOutOfRange, "reading", drop_file.path(),
                            "drop file of more than 60 lines");
  });
  if (exists) LogCaseTwins(drop_file_typed_);
  if (drop_lines_.size() >= 2) return;
  RefuseNotFound("");
}

void StartUp::RefuseNotFound(const std::string& why) {
  const std::string wrong = why.empty() ? std::string() : WrongDropForm();
  session_.MessageText = drop_file_typed_ + " <=- Not found" +
                         (why.empty() ? "" : " (" + why + ")") +
                         (wrong.empty() ? "" : " (" + wrong + ")") + Stamp();
  Refuse(20, 4);
}

DropCaller StartUp::ReadDropFile() {
  named_kind_ = KindOfName(session_.board.drop_file);
  // A name of no kind's (NODE5.DRP) is read by its form, when that is one kind's.
  DropKind kind = named_kind_;
  if (kind == DropKind::kNone) kind = KindOfForm();
  DropCaller read;
  switch (kind) {
    case DropKind::kSpitfire:
      read = ReadSfDoors(drop_lines_);
      break;
    case DropKind::kCallInfo:
      read = ReadCallInfo(drop_lines_);
      break;
    case DropKind::kDoorSys:
      read = ReadDoorSys(drop_lines_);
      break;
    case DropKind::kDoor32Sys:
      read = ReadDoor32Sys(drop_lines_, stdio_);
      break;
    case DropKind::kDorInfo:
      read = ReadDorInfo(drop_lines_, DorInfoNode(session_.board.drop_file));
      break;
    case DropKind::kChain:
      read = ReadChainTxt(drop_lines_);
      break;
    case DropKind::kNone:
    case DropKind::kLocal:
      break;  // KindOfForm refused it
  }
  switch (read.refusal.shown) {
    case DropRefusal::Shown::kNone:
      break;
    case DropRefusal::Shown::kNotFound:
      RefuseNotFound(read.refusal.why);
    case DropRefusal::Shown::kUnusable:
      RefuseDropFile(read.refusal.why);
  }
  if (read.kind == DropKind::kDoor32Sys && read.comm_type != 0 && !stdio_) TakeDoor32Line(read);
  // DOORTIME caps the minutes; without one the caller has none.
  read.minutes = std::min(Val(session_.settings.door_time), read.minutes);
  return read;
}

DropKind StartUp::KindOfForm() {
  const std::vector<DropKind> forms = DropFormsOf(drop_lines_);
  if (forms.size() == 1) return forms.front();
  const auto names = [](const auto& kinds) {
    std::string text;
    for (std::size_t i = 0; i < std::size(kinds); ++i)
      text += std::string(i == 0                      ? ""
                          : i + 1 == std::size(kinds) ? " and "
                                                      : ", ") +
              DropKindFileName(kinds[i]);
    return text;
  };
  const std::string why =
      forms.empty() ? "it has the lines of none" : "it has the lines of " + names(forms) + " alike";
  session_.MessageText = drop_file_typed_ + " <=- Proper Door File Not Found (read as " +
                         names(kDropKinds) + "; " + why + ")" + Stamp();
  Refuse(10, 71);
}

void StartUp::ProperName(std::string& text) { text = doorkit::ProperName(text); }

void StartUp::SetTimeLimit(double minutes) {
  // Minutes past any real call (a number of hundreds of digits reads as infinite) are held
  // to about nineteen years, so that every moment derived from the limit stays a number.
  minutes = std::clamp(minutes, -kMostMinutes, kMostMinutes);
  time_limit_set_at_ = machine_.clock.Now();
  session_.TimeLimitEnd = time_limit_set_at_ + minutes * 60 - 60;
}

void StartUp::TouchFile(const std::string& name) {
  leave_.Trapped([&] { host::TouchFile(name); });
}

}  // namespace doorkit
