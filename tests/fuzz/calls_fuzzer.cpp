// Fuzzes whole calls: the real door as a child process in a node folder, in both output
// modes, every charset and on both kinds of line (standard input and output, and a board's
// telnet socket), played by a caller who sends a random stream of keys, escape sequences,
// telnet commands, XON/XOFF, floods and pauses, then hangs up. Each run must end as a call
// should: the door ends within the exit limit of the hang-up (or of its own quit) with exit
// code 0, without a sanitizer report or a trapped error, and the player file still holds the
// other player's record as it was and the caller's record at most once.
//
// A call is a script, one step a line (the seeds in tests/fuzz/seeds/calls are such scripts):
//   output STANDARD|COMPACT     charset CP437|UTF8|AUTO     line stdio|telnet
//   send <bytes>   one write of the bytes (C escapes: \xNN \r \n \e \0 \\ \s for a blank)
//   type <bytes>   the bytes one at a time, as typed
//   wait <ms>      the caller reads what the door sends for that long
//   hangup         the caller hangs up (added at the end when a script has none)
// A run plays a seed, a seed mutated, or a call made up whole. A failing call is written to
// the failures folder as a script, to be played again with --replay.

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "door_process.h"
#include "node.h"

namespace {

using e2e::DoorOptions;
using e2e::DoorProcess;
using e2e::Node;
using e2e::NodeSetup;

constexpr const char* kCaller = "Jane Caller";
constexpr const char* kOther = "Joe Caller";

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Step {
  enum class Kind { kSend, kType, kWait, kHangUp } kind;
  std::string bytes;  // send, type
  int ms = 0;         // wait
};

struct Call {
  std::string output = "STANDARD";
  std::string charset = "CP437";
  std::string line = "stdio";
  std::vector<Step> steps;
};

// --- Scripts ---------------------------------------------------------------------------

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes a step's text stands for; false when an escape is broken.
bool Unescape(const std::string& text, std::string& bytes) {
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (const char c = text[i]) {
      case 'r':
        bytes += '\r';
        break;
      case 'n':
        bytes += '\n';
        break;
      case 'e':
        bytes += '\x1b';
        break;
      case '0':
        bytes += '\0';
        break;
      case 's':
        bytes += ' ';
        break;
      case 'x': {
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        bytes += c;
    }
  }
  return true;
}

std::string Escape(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c == '\\') {
      text += "\\\\";
    } else if (c == ' ') {
      text += "\\s";
    } else if (c > 32 && c < 127) {
      text += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    }
  }
  return text;
}

bool Parse(const std::string& script, Call& call, std::string& why) {
  std::istringstream in(script);
  std::string line;
  std::string bytes;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::size_t blank = line.find(' ');
    const std::string word = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (word == "output" && (rest == "STANDARD" || rest == "COMPACT")) {
      call.output = rest;
    } else if (word == "charset" && (rest == "CP437" || rest == "UTF8" || rest == "AUTO")) {
      call.charset = rest;
    } else if (word == "line" && (rest == "stdio" || rest == "telnet")) {
      call.line = rest;
    } else if ((word == "send" || word == "type") && Unescape(rest, bytes)) {
      call.steps.push_back({word == "send" ? Step::Kind::kSend : Step::Kind::kType, bytes, 0});
    } else if (word == "wait" && !rest.empty()) {
      call.steps.push_back({Step::Kind::kWait, "", std::atoi(rest.c_str())});
    } else if (word == "hangup") {
      call.steps.push_back({Step::Kind::kHangUp, "", 0});
    } else {
      why = "line " + std::to_string(number) + ": " + line;
      return false;
    }
  }
  return true;
}

std::string Script(const Call& call) {
  std::string text =
      "output " + call.output + "\ncharset " + call.charset + "\nline " + call.line + "\n";
  for (const Step& step : call.steps) {
    switch (step.kind) {
      case Step::Kind::kSend:
        text += "send " + Escape(step.bytes) + "\n";
        break;
      case Step::Kind::kType:
        text += "type " + Escape(step.bytes) + "\n";
        break;
      case Step::Kind::kWait:
        text += "wait " + std::to_string(step.ms) + "\n";
        break;
      case Step::Kind::kHangUp:
        text += "hangup\n";
        break;
    }
  }
  return text;
}

// --- Making calls up -------------------------------------------------------------------

class Maker {
 public:
  explicit Maker(std::uint64_t seed) : random_(seed) {}

  int Below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }

  // What a caller may send, as one piece.
  std::string Piece(const Call& call) {
    static const char* const kKeys[] = {
        " ",      "B",      "b",        "S",        "Q",         "q",      "N",
        "Y",      "I",      "H",        "D",        "1",         "2",      "3",
        "4",      "5",      "10\r",     "25\r",     "999999\r",  "\r",     "\r\n",
        "x",      "\b",     "\x7f",     "\x1b",     "\x1b[A",    "\x1b[B", "\x1b[C",
        "\x1b[D", "\x1bOP", "\x1b[18~", "\x1b[21~", "\x1b[1;5A", ";",      "5;5;5\r",
        "\x13",   "\x11",   "\x03",     "\x1a",     "\t",        "\x00",   "\x1b[12;40R"};
    static const char* const kTelnet[] = {
        "\xFF\xF1",                                          // NOP
        "\xFF\xF6",                                          // AYT
        "\xFF\xF3",                                          // BREAK
        "\xFF\xFF",                                          // a 0xFF data byte
        "\xFF\xFB\x18",                                      // WILL TTYPE
        "\xFF\xFA\x18\x00xterm\xFF\xF0",                     // the terminal type
        "\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0",  // the window size
        "\xFF\xFA\x56\xFF\xF0",                              // a compression start never agreed
        "\xFF\xFD\x00",                                      // DO BINARY
        "\xFF\xFE\x00",                                      // DONT BINARY
        "\xFF\xFB\x01",                                      // WILL ECHO
        "\xFF\xFA\x22\x01",                                  // a subnegotiation left open
        "\xFF\xF0",                                          // SE outside one
        "\r\x00",                                            // Enter as telnet sends it
    };
    static const char* const kUtf8[] = {"\xC3\xA9", "\xE2\x99\xA5", "\xE2\x94\x80",
                                        "\xC3",     "\xE2\x99",     "\xF0\x9F\x82\xA1",
                                        "\xC0\xAF", "\xED\xA0\x80"};
    const int kind = Below(100);
    if (call.line == "telnet" && kind < 15) return OneOf(kTelnet);
    if (call.charset != "CP437" && kind < 25) return OneOf(kUtf8);
    if (kind < 35) {
      std::string bytes(static_cast<std::size_t>(1 + Below(16)), '\0');
      for (char& c : bytes) c = static_cast<char>(Below(256));
      return bytes;
    }
    if (kind < 38)
      return std::string(static_cast<std::size_t>(100 + Below(3000)), Chance(50) ? 'x' : ' ');
    return OneOf(kKeys);
  }

  Step RandomStep(const Call& call) {
    const int kind = Below(100);
    if (kind < 30) return {Step::Kind::kWait, "", Below(5) == 0 ? 100 + Below(700) : Below(120)};
    std::string bytes = Piece(call);
    while (Chance(30)) bytes += Piece(call);
    // Typing takes a moment a byte: only short pieces are typed.
    const bool typed = kind >= 75 && bytes.size() <= 8;
    return {typed ? Step::Kind::kType : Step::Kind::kSend, bytes, 0};
  }

  Call MadeUp() {
    Call call;
    call.output = Chance(50) ? "STANDARD" : "COMPACT";
    call.charset = OneOf({"CP437", "UTF8", "AUTO"});
    call.line = Chance(60) ? "stdio" : "telnet";
    // Most calls leave the title first, so that more of the door is reached.
    if (Chance(80)) call.steps.push_back({Step::Kind::kWait, "", 300 + Below(700)});
    if (Chance(80)) call.steps.push_back({Step::Kind::kType, " ", 0});
    const int steps = 3 + Below(30);
    for (int i = 0; i < steps; ++i) call.steps.push_back(RandomStep(call));
    return call;
  }

  Call Mutated(Call call) {
    if (Chance(20)) call.output = call.output == "STANDARD" ? "COMPACT" : "STANDARD";
    if (Chance(20)) call.charset = OneOf({"CP437", "UTF8", "AUTO"});
    if (Chance(10)) call.line = call.line == "stdio" ? "telnet" : "stdio";
    std::erase_if(call.steps, [](const Step& s) { return s.kind == Step::Kind::kHangUp; });
    const int changes = 1 + Below(4);
    for (int i = 0; i < changes; ++i) {
      const std::size_t at =
          call.steps.empty()
              ? 0
              : static_cast<std::size_t>(Below(static_cast<int>(call.steps.size()) + 1));
      switch (Below(4)) {
        case 0:
          call.steps.insert(call.steps.begin() + static_cast<std::ptrdiff_t>(at), RandomStep(call));
          break;
        case 1:
          if (at < call.steps.size())
            call.steps.erase(call.steps.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        case 2:
          if (at < call.steps.size() && call.steps[at].kind == Step::Kind::kWait)
            call.steps[at].ms = Below(800);
          break;
        default:
          call.steps.push_back(RandomStep(call));
      }
    }
    return call;
  }

 private:
  template <typename List>
  std::string OneOf(const List& list) {
    return std::data(list)[Below(static_cast<int>(std::size(list)))];
  }
  std::string OneOf(std::initializer_list<const char*> list) {
    return std::data(list)[Below(static_cast<int>(list.size()))];
  }

  std::mt19937_64 random_;
};

// --- Playing a call --------------------------------------------------------------------

struct Settings {
  double exit_limit = 5;
};

// A DOOR32.SYS for a telnet call on the descriptor handle.
std::string TelnetDoor32(const Node& node, int handle) {
  const std::string lines[] = {
      "2", std::to_string(handle), "38400", "Test Board 1.0", "1", kCaller, "jc", "100", "45", "1",
      "1"};
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  e2e::WriteFile(node.File("DOOR32.SYS"), text);
  return node.File("DOOR32.SYS");
}

// Empty when the call ended as a call should; otherwise what went wrong.
std::string Play(const Call& call, const std::string& players, long long other_money,
                 const Settings& settings) {
  NodeSetup setup;
  setup.output = call.output;
  setup.charset = call.charset;
  Node node(setup);
  e2e::WriteFile(node.File("FIVEDRAW.PLY"), players);
  DoorOptions options;
  options.caller_terminal =
      call.charset == "UTF8" ? e2e::VtermScreen::Input::kUtf8 : e2e::VtermScreen::Input::kCp437;
  options.caller_answers = true;
  int pair[2] = {-1, -1};
  if (call.line == "telnet") {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return "socketpair failed";
    options.inherited_fd = pair[1];
    options.caller_end = pair[0];
    options.args = {TelnetDoor32(node, pair[1])};
  } else {
    options.args = {node.DoorSys(kCaller, 45, true)};
  }
  DoorProcess door(node.path(), options);
  door.Start();

  bool hung_up = false;
  double ended_at = 0;  // when the caller hung up, or saw the door end on its own
  for (const Step& step : call.steps) {
    if (!door.Running()) break;
    switch (step.kind) {
      case Step::Kind::kSend:
        door.Send(step.bytes, 2);
        break;
      case Step::Kind::kType:
        door.Type(step.bytes);
        break;
      case Step::Kind::kWait:
        door.Pump(step.ms / 1000.0);
        break;
      case Step::Kind::kHangUp:
        hung_up = true;
        break;
    }
    if (hung_up) break;
  }
  ended_at = Seconds();
  door.HangUp();
  const int code = door.WaitExit(settings.exit_limit);
  std::string why;
  if (code == -1) {
    why = "the door still runs " + std::to_string(Seconds() - ended_at) + " s after the hang-up";
  } else if (code != 0) {
    why = "the door ended with exit code " + std::to_string(code);
  }
  const std::string errors = node.Read("stderr.txt");
  for (const char* report : {"Sanitizer", "runtime error:", "Error "}) {
    if (why.empty() && errors.find(report) != std::string::npos)
      why = "standard error: " + errors.substr(0, 2000);
  }
  const std::string log = node.Read("FIVEDRAW.ERR");
  if (why.empty() && log.find(" ERROR") != std::string::npos) why = "logged: " + log;
  const std::string saved = node.Read("FIVEDRAW.PLY");
  if (why.empty() && e2e::StoredMoney(saved, kOther) != other_money)
    why = "the other player's record changed: " + std::to_string(e2e::StoredMoney(saved, kOther));
  if (why.empty() && e2e::StoredMoney(saved, kCaller) == -2) why = "the caller is stored twice";
  return why;
}

// A player file with another player in it: one call of a hand, played by the door itself.
bool MakePlayers(std::string& players, long long& money) {
  Node node;
  DoorOptions options;
  options.args = {node.DoorSys(kOther, 45, true)};
  DoorProcess door(node.path(), options);
  door.Start();
  const bool played = door.WaitForCaller("*****", 20) && (door.Type(" "), true) &&
                      door.WaitForCaller("Choice -=>", 20) && (door.Type("B"), true) &&
                      door.WaitForCaller("Press Any Key", 15) && (door.Type("x"), true) &&
                      door.WaitForCaller("Insert your bet", 15) && (door.Type("10\r"), true) &&
                      door.WaitForCaller("HOLD", 15) && (door.Type("S"), true) &&
                      door.WaitForCaller("QUIT", 15) && (door.Type("Q"), true) &&
                      door.WaitForCaller("<y/N>", 15) && (door.Type("N"), true) &&
                      door.WaitExit(15) == 0;
  players = node.Read("FIVEDRAW.PLY");
  money = e2e::StoredMoney(players, kOther);
  return played && money >= 0;
}

std::vector<Call> LoadSeeds(const std::string& folder) {
  std::vector<Call> seeds;
  if (folder.empty()) return seeds;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    Call call;
    std::string why;
    if (!Parse(e2e::ReadFile(entry.path().string()), call, why)) {
      std::fprintf(stderr, "seed %s: %s\n", entry.path().c_str(), why.c_str());
      continue;
    }
    seeds.push_back(call);
  }
  return seeds;
}

struct Options {
  double seconds = 60;
  long runs = -1;  // no bound but the time
  std::uint64_t seed = 0;
  int jobs = 1;
  std::string seeds;
  std::string failures = ".";
  std::string replay;
  bool verbose = false;
  Settings settings;
};

void Usage() {
  std::fprintf(stderr,
               "usage: fuzz_calls [--seconds N] [--runs N] [--seed N] [--jobs N]\n"
               "                  [--seeds FOLDER] [--failures FOLDER] [--exit-limit SECONDS]\n"
               "                  [--verbose]\n"
               "       fuzz_calls --replay SCRIPT\n");
}

// One worker: calls until the time or the runs are used up. Returns the failures found.
int Work(const Options& options, std::uint64_t seed, const std::vector<Call>& seeds,
         const std::string& players, long long other_money) {
  Maker maker(seed);
  const double end = Seconds() + options.seconds;
  int failures = 0;
  long runs = 0;
  // Every seed once as it stands, first, whatever the time; then calls until it is up.
  std::size_t next_seed = 0;
  for (; next_seed < seeds.size() || (Seconds() < end && (options.runs < 0 || runs < options.runs));
       ++runs) {
    Call call;
    if (next_seed < seeds.size())
      call = seeds[next_seed++];
    else if (!seeds.empty() && maker.Chance(50))
      call = maker.Mutated(
          seeds[static_cast<std::size_t>(maker.Below(static_cast<int>(seeds.size())))]);
    else
      call = maker.MadeUp();
    const double start = Seconds();
    const std::string why = Play(call, players, other_money, options.settings);
    if (options.verbose)
      std::fprintf(stderr, "call %ld (%s %s %s, %zu steps): %.1f s%s\n", runs, call.output.c_str(),
                   call.charset.c_str(), call.line.c_str(), call.steps.size(), Seconds() - start,
                   why.empty() ? "" : ", FAILED");
    if (why.empty()) continue;
    ++failures;
    const std::string path = options.failures + "/call-failure-" + std::to_string(seed) + "-" +
                             std::to_string(runs) + ".txt";
    std::ofstream out(path, std::ios::binary);
    out << "# " << why << "\n" << Script(call);
    std::fprintf(stderr, "FAILED (%s): %s\n%s\n", path.c_str(), why.c_str(), Script(call).c_str());
  }
  std::fprintf(stderr, "fuzz_calls: %ld calls, %d failed (seed %llu)\n", runs, failures,
               static_cast<unsigned long long>(seed));
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  options.seed = static_cast<std::uint64_t>(std::time(nullptr));
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--seconds" && has_value) {
      options.seconds = std::atof(argv[++i]);
    } else if (arg == "--runs" && has_value) {
      options.runs = std::atol(argv[++i]);
    } else if (arg == "--seed" && has_value) {
      options.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--jobs" && has_value) {
      options.jobs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--seeds" && has_value) {
      options.seeds = argv[++i];
    } else if (arg == "--failures" && has_value) {
      options.failures = argv[++i];
    } else if (arg == "--exit-limit" && has_value) {
      options.settings.exit_limit = std::atof(argv[++i]);
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--replay" && has_value) {
      options.replay = argv[++i];
    } else {
      Usage();
      return 2;
    }
  }

  std::string players;
  long long other_money = -1;
  if (!MakePlayers(players, other_money)) {
    std::fprintf(stderr, "fuzz_calls: the door did not play the first call through\n");
    return 1;
  }
  if (!options.replay.empty()) {
    Call call;
    std::string why;
    if (!Parse(e2e::ReadFile(options.replay), call, why)) {
      std::fprintf(stderr, "%s: %s\n", options.replay.c_str(), why.c_str());
      return 2;
    }
    why = Play(call, players, other_money, options.settings);
    std::fprintf(stderr, "%s\n", why.empty() ? "the call ended as it should" : why.c_str());
    return why.empty() ? 0 : 1;
  }

  std::filesystem::create_directories(options.failures);
  const std::vector<Call> seeds = LoadSeeds(options.seeds);
  std::fprintf(stderr, "fuzz_calls: seed %llu, %zu seed calls, %d jobs, %.0f s\n",
               static_cast<unsigned long long>(options.seed), seeds.size(), options.jobs,
               options.seconds);
  // Each job a process of its own, each with a seed of its own; the seed calls go to the
  // first.
  std::vector<pid_t> jobs;
  for (int job = 1; job < options.jobs; ++job) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int failed =
          Work(options, options.seed + static_cast<std::uint64_t>(job), {}, players, other_money);
      std::fflush(stderr);
      ::_exit(failed == 0 ? 0 : 1);
    }
    if (pid > 0) jobs.push_back(pid);
  }
  bool failed = Work(options, options.seed, seeds, players, other_money) != 0;
  for (pid_t pid : jobs) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    failed = failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  }
  return failed ? 1 : 0;
}
