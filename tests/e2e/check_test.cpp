// fivedraw --check run as a sysop runs it, against node folders broken one way each: every
// problem is named on its own line with its fix and the exit code is 1; a good folder gives
// 0; and no run changes anything in the folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "door_process.h"
#include "node.h"

namespace e2e {
namespace {

// A check runs as this user, with the same number as its group, where access rights are tested,
// because root would pass them.
constexpr uid_t kNobody = 65534;

struct CheckRun {
  // Stays -1 when the pipe could not be made or a signal ended the child, so it matches neither an
  // expected 0 nor an expected 1.
  int exit_code = -1;
  std::string output;
};

// Runs `fivedraw --check folder` as the given user (0: as we are) and collects what it
// prints on standard output and standard error.
CheckRun RunCheck(const std::string& folder, uid_t uid = 0) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_fds[1], 1);
    ::dup2(pipe_fds[1], 2);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(125);
    ::execl(DoorBinary(), DoorBinary(), "--check", folder.c_str(), nullptr);
    ::_exit(126);
  }
  ::close(pipe_fds[1]);
  CheckRun run;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    run.output.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Everything a run could change in a folder: each entry's name, kind, mode, size and
// modification time, its contents for files.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0) continue;
    // The mode holds the kind of entry as well as its rights, and the modification time shows a
    // file rewritten with the same bytes. Access time stays out, since merely reading a file may
    // move it.
    std::string state = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                        std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) state += " " + ReadFile(entry.path());
    entries[entry.path().string()] = state;
  }
  return entries;
}

// A configuration with the usual settings and the given extra lines.
std::string Config(const std::string& extra, bool door_time = true) {
  return std::string("BBSNAME=Kestrel Point\r\n") + (door_time ? "DOORTIME=30\r\n" : "") +
         "ANSIBULL=FIVEDRAW.ANS\r\nMONOBULL=FIVEDRAW.ASC\r\nDRAWS=3\r\n" + extra;
}

// A player file of the door's two special records, then one player.
std::string PlayerFile(const std::string& date = "12-20-2026") {
  std::string bytes;
  for (const char* name : {"No One", "No One", "Jane Caller"}) {
    // A record is 52 bytes: the name padded with spaces to 30, the date in the next 10, byte 40
    // set to 100 and zeros to the end. A date of another length would shift what follows;
    // "yesterday!" has ten characters too.
    std::string record(52, '\0');
    std::string padded = std::string(name) + std::string(30, ' ');
    record.replace(0, 30, padded.substr(0, 30));
    record.replace(30, 10, date);
    record[40] = 100;
    bytes += record;
  }
  // Three records make 156 bytes. One case adds the four letters of "Jane", giving 160, which
  // leaves 4 after three whole records: the number that case expects.
  return bytes;
}

// A folder in the node folder that only root may write.
std::string RootOnlyFolder(const Node& node, const std::string& name) {
  const std::string path = node.File(name);
  std::filesystem::create_directory(path);
  ::chmod(path.c_str(), 0755);
  return path;
}

// One way to spoil a fresh node folder, and the text the check must then print. The text may start
// in the middle of a line, but the fix is searched for from there on, so it must stand before the
// fix.
struct BrokenFolder {
  const char* name;
  std::function<void(const Node&)> breaking;
  const char* problem;  // the line that names it
  uid_t uid = 0;        // the user the check runs as (nobody where rights matter)
};

TEST(CheckCommand, NamesEachProblemWithItsFixAndExitsOne) {
  const BrokenFolder cases[] = {
      {"no configuration", [](const Node& n) { std::filesystem::remove(n.File("FIVEDRAW.CFG")); },
       "PROBLEM FIVEDRAW.CFG <=- Not found in "},
      {"two case twins and no exact name",
       [](const Node& n) {
         std::filesystem::rename(n.File("FIVEDRAW.CFG"), n.File("fivedraw.cfg"));
         WriteFile(n.File("Fivedraw.Cfg"), Config(""));
       },
       "PROBLEM FIVEDRAW.CFG <=- Not there, but Fivedraw.Cfg and fivedraw.cfg are"},
      {"too few settings",
       [](const Node& n) { WriteFile(n.File("FIVEDRAW.CFG"), "A=1\r\nB=2\r\n"); },
       "PROBLEM FIVEDRAW.CFG <=- Has fewer than three settings in "},
      {"configuration unreadable",
       [](const Node& n) { ::chmod(n.File("FIVEDRAW.CFG").c_str(), 0600); },
       "PROBLEM FIVEDRAW.CFG <=- Cannot be read: Permission denied", kNobody},
      {"no DOORTIME", [](const Node& n) { WriteFile(n.File("FIVEDRAW.CFG"), Config("", false)); },
       "PROBLEM FIVEDRAW.CFG <=- No DOORTIME"},
      {"DOORTIME of zero",
       [](const Node& n) { WriteFile(n.File("FIVEDRAW.CFG"), Config("DOORTIME=0\r\n", false)); },
       "PROBLEM FIVEDRAW.CFG line 5 <=- DOORTIME=0 is not a number of minutes above 0"},
      {"COM1LINE names no device",
       [](const Node& n) {
         WriteFile(n.File("FIVEDRAW.CFG"), Config("COM1LINE=/dev/ttyNOPE\r\n"));
       },
       "COM1LINE=/dev/ttyNOPE names no device: a call on COM1 would fail with error 53"},
      {"COM2LINE names a plain file",
       [](const Node& n) {
         WriteFile(n.File("FIVEDRAW.CFG"), Config("COM2LINE=FIVEDRAW.INS\r\n"));
       },
       "COM2LINE=FIVEDRAW.INS is not a serial device"},
      {"no instructions", [](const Node& n) { std::filesystem::remove(n.File("FIVEDRAW.INS")); },
       "PROBLEM FIVEDRAW.INS <=- Not found"},
      {"a bulletin over the player file",
       [](const Node& n) {
         WriteFile(n.File("FIVEDRAW.CFG"), Config("ANSIBULL=fivedraw.ply\r\n"));
       },
       "ANSIBULL fivedraw.ply <=- Is the door's own file FIVEDRAW.PLY: every call would be "
       "refused"},
      {"a bulletin named like a drop file",
       [](const Node& n) { WriteFile(n.File("FIVEDRAW.CFG"), Config("MONOBULL=door32.sys\r\n")); },
       "PROBLEM MONOBULL door32.sys <=- Is named like a board's drop file (DOOR32.SYS)"},
      {"a bulletin named like a node's DORINFOn.DEF",
       [](const Node& n) {
         WriteFile(n.File("FIVEDRAW.CFG"), Config("ANSIBULL=dorinfo3.def\r\n"));
       },
       "PROBLEM ANSIBULL dorinfo3.def <=- Is named like a board's drop file (DORINFO3.DEF)"},
      {"a bulletin named like CHAIN.TXT",
       [](const Node& n) { WriteFile(n.File("FIVEDRAW.CFG"), Config("MONOBULL=chain.txt\r\n")); },
       "PROBLEM MONOBULL chain.txt <=- Is named like a board's drop file (CHAIN.TXT)"},
      {"a bulletin that is a folder",
       [](const Node& n) {
         std::filesystem::create_directory(n.File("bulletins"));
         WriteFile(n.File("FIVEDRAW.CFG"), Config("ANSIBULL=bulletins\r\n"));
       },
       "PROBLEM ANSIBULL bulletins <=- Is a folder: the bulletin would not be written"},
      {"a bulletin that is a block device",
       [](const Node& n) { WriteFile(n.File("FIVEDRAW.CFG"), Config("MONOBULL=/dev/loop0\r\n")); },
       "PROBLEM MONOBULL /dev/loop0 <=- Is a block device"},
      {"a bulletin in a folder the door may not write",
       [](const Node& n) {
         RootOnlyFolder(n, "bull");
         WriteFile(n.File("FIVEDRAW.CFG"), Config("ANSIBULL=bull/TOP.ANS\r\n"));
       },
       "PROBLEM ANSIBULL bull/TOP.ANS <=- Is in bull, which nobody", kNobody},
      {"a call log in a folder that is not there",
       [](const Node& n) {
         WriteFile(n.File("FIVEDRAW.CFG"), Config("CALLLOG=logs/calls.log\r\n"));
       },
       "PROBLEM CALLLOG logs/calls.log <=- Is in logs, which is not a folder: every call would log "
       "\"The call log was not written\""},
      {"a call log in a folder the door may not write",
       [](const Node& n) {
         RootOnlyFolder(n, "logs");
         WriteFile(n.File("FIVEDRAW.CFG"), Config("CALLLOG=logs/calls.log\r\n"));
       },
       "PROBLEM CALLLOG logs/calls.log <=- Is not there, and logs may not be written by nobody",
       kNobody},
      {"a call record folder that is not there",
       [](const Node& n) { WriteFile(n.File("FIVEDRAW.CFG"), Config("CALLREC=records\r\n")); },
       "PROBLEM CALLREC records <=- Not found: every call would log \"The call record was not "
       "written\""},
      {"a call record folder the door may not write",
       [](const Node& n) {
         RootOnlyFolder(n, "records");
         WriteFile(n.File("FIVEDRAW.CFG"), Config("CALLREC=records\r\n"));
       },
       "PROBLEM CALLREC records <=- May not be written by nobody", kNobody},
      {"a call log that is a folder",
       [](const Node& n) {
         std::filesystem::create_directory(n.File("logs"));
         WriteFile(n.File("FIVEDRAW.CFG"), Config("CALLLOG=logs\r\n"));
       },
       "PROBLEM CALLLOG logs <=- Is a folder"},
      {"a league outbound that is not there",
       [](const Node& n) {
         std::filesystem::create_directory(n.File("in"));
         WriteFile(n.File("KEYS"), "1:100/1 k3y\n");
         ::chmod(n.File("KEYS").c_str(), 0600);
         WriteFile(n.File("FIVEDRAW.CFG"),
                   Config("LEAGUE=QUINTA\r\nLEAGUEADDRESS=1:100/2\r\nLEAGUEHUB=1:100/1\r\n"
                          "LEAGUEOUTBOUND=nope/out\r\nLEAGUEINBOUND=in\r\nLEAGUEKEYS=KEYS\r\n"));
       },
       "PROBLEM LEAGUEOUTBOUND nope/out <=- Is not a folder: nothing would be sent"},
      {"a league keys file others may read",
       [](const Node& n) {
         for (const char* folder : {"in", "out"}) std::filesystem::create_directory(n.File(folder));
         WriteFile(n.File("KEYS"), "1:100/1 k3y\n");
         ::chmod(n.File("KEYS").c_str(), 0644);
         WriteFile(n.File("FIVEDRAW.CFG"),
                   Config("LEAGUE=QUINTA\r\nLEAGUEADDRESS=1:100/2\r\nLEAGUEHUB=1:100/1\r\n"
                          "LEAGUEOUTBOUND=out\r\nLEAGUEINBOUND=in\r\nLEAGUEKEYS=KEYS\r\n"));
       },
       "PROBLEM LEAGUEKEYS KEYS <=- The keys file may be read or changed by its group or others "
       "(mode 0644)"},
      {"a league keys file without the hub's key",
       [](const Node& n) {
         for (const char* folder : {"in", "out"}) std::filesystem::create_directory(n.File(folder));
         WriteFile(n.File("KEYS"), "# no hub\n1:100/9 k3y\n");
         ::chmod(n.File("KEYS").c_str(), 0600);
         WriteFile(n.File("FIVEDRAW.CFG"),
                   Config("LEAGUE=QUINTA\r\nLEAGUEADDRESS=1:100/2\r\nLEAGUEHUB=1:100/1\r\n"
                          "LEAGUEOUTBOUND=out\r\nLEAGUEINBOUND=in\r\nLEAGUEKEYS=KEYS\r\n"));
       },
       "PROBLEM LEAGUEKEYS KEYS <=- Has no key for 1:100/1: nothing would be sent there or taken "
       "from it"},
      {"a partial player record",
       [](const Node& n) { WriteFile(n.File("FIVEDRAW.PLY"), PlayerFile() + "Jane"); },
       "PROBLEM FIVEDRAW.PLY <=- Ends in a partial record of 4 bytes"},
      {"not a player file",
       [](const Node& n) { WriteFile(n.File("FIVEDRAW.PLY"), PlayerFile("yesterday!")); },
       "PROBLEM FIVEDRAW.PLY <=- Record 1 has no date (\"yesterday!\")"},
      {"a damaged player record",
       [](const Node& n) {
         WriteFile(n.File("FIVEDRAW.PLY"), PlayerFile() + std::string(52, '\0') + PlayerFile());
       },
       "PROBLEM FIVEDRAW.PLY <=- Record 4 has no date (\"\"): it is damaged, and a call passes it "
       "over and keeps it as it stands"},
      {"a player file that is a link to itself",
       [](const Node& n) {
         std::filesystem::create_symlink("FIVEDRAW.PLY", n.File("FIVEDRAW.PLY"));
       },
       "PROBLEM FIVEDRAW.PLY <=- Cannot be reached: Too many levels of symbolic links: every call "
       "would end with error 57"},
      {"no lock and no player file can be made",
       [](const Node& n) { ::chmod(n.path().c_str(), 0755); },
       "PROBLEM FIVEDRAW.PLY.LCK <=- Neither the lock file can be made or opened nor FIVEDRAW.PLY "
       "opened: every call would be refused with error 70",
       kNobody},
      {"neither the player file nor the folder writable",
       [](const Node& n) {
         WriteFile(n.File("FIVEDRAW.PLY"), PlayerFile());
         ::chmod(n.File("FIVEDRAW.PLY").c_str(), 0644);
         ::chmod(n.path().c_str(), 0755);
       },
       "PROBLEM FIVEDRAW.PLY <=- Neither it nor the folder may be written by nobody", kNobody},
  };
  for (const BrokenFolder& broken : cases) {
    SCOPED_TRACE(broken.name);
    if (broken.uid != 0 && ::geteuid() != 0) continue;  // needs root to set up another user
    Node node;
    ::chmod(node.path().c_str(), 0777);  // every user may write it, until a case says not
    for (const char* file : {"FIVEDRAW.CFG", "FIVEDRAW.INS"})
      ::chmod(node.File(file).c_str(), 0644);
    broken.breaking(node);
    const auto before = Snapshot(node.path());
    const CheckRun run = RunCheck(node.path(), broken.uid);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find(broken.problem), std::string::npos) << run.output;
    // The line names its fix, and the summary counts the problems.
    const std::size_t line = run.output.find(broken.problem);
    if (line != std::string::npos) {
      const std::string whole = run.output.substr(line, run.output.find('\n', line) - line);
      EXPECT_NE(whole.find(". Fix: "), std::string::npos) << whole;
    }
    EXPECT_NE(run.output.find("A call would be refused or lose data: "), std::string::npos)
        << run.output;
    EXPECT_EQ(Snapshot(node.path()), before) << "the check changed the folder";
  }
}

TEST(CheckCommand, AGoodFolderPlaysAndNotesOnlyWhatACallSurvives) {
  struct GoodFolder {
    const char* name;
    std::function<void(const Node&)> setting_up;
    const char* note;  // a line that must be there; empty: no NOTE line at all
    uid_t uid = 0;
  };
  const GoodFolder cases[] = {
      {"the sample configuration",
       [](const Node& n) {
         std::filesystem::copy_file(std::string(FIVEDRAW_SHARE) + "/FIVEDRAW.CFG",
                                    n.File("FIVEDRAW.CFG"),
                                    std::filesystem::copy_options::overwrite_existing);
         WriteFile(n.File("FIVEDRAW.PLY"), PlayerFile());
       },
       ""},
      {"a bar file that is a FIFO",
       [](const Node& n) { ::mkfifo(n.File("FIVEDRAW.BAR").c_str(), 0644); },
       "NOTE    FIVEDRAW.BAR <=- Cannot be read (reading FIVEDRAW.BAR: a FIFO, not a file): every "
       "call would "
       "be let in, locked out or not, and the error logged"},
      {"a bar file of names",
       [](const Node& n) { WriteFile(n.File("FIVEDRAW.BAR"), "Cheat Er\r\n"); }, ""},
      {"a case twin beside the configuration",
       [](const Node& n) { WriteFile(n.File("FIVEDRAW.cfg"), ""); },
       "NOTE    FIVEDRAW.CFG <=- Also spelt FIVEDRAW.cfg in this folder; the door reads "
       "FIVEDRAW.CFG"},
      {"settings a call replaces",
       [](const Node& n) {
         WriteFile(
             n.File("FIVEDRAW.CFG"),
             Config("CHARSET=LATIN1\r\nOUTPUT=FAST\r\nTELNET=MAYBE\r\nDRAWS=9\r\nCOLOUR=1\r\n"));
       },
       "NOTE    FIVEDRAW.CFG line 8 <=- TELNET=MAYBE is not ON or OFF"},
      {"a folder the door may not write, with a player file it may",
       [](const Node& n) {
         WriteFile(n.File("FIVEDRAW.PLY"), PlayerFile());
         ::chmod(n.File("FIVEDRAW.PLY").c_str(), 0666);
         for (const char* bulletin : {"FIVEDRAW.ANS", "FIVEDRAW.ASC"}) {
           WriteFile(n.File(bulletin), "");
           ::chmod(n.File(bulletin).c_str(), 0666);
         }
         ::chmod(n.path().c_str(), 0755);
       },
       "may not write this folder: the player file is rewritten in place (weaker than a "
       "replacement), and a call makes no watch point here, so no call can be watched (nothing "
       "of it is logged)",
       kNobody},
      // The league runs after the caller's save: a league the settings do not make is said
      // once, and calls play.
      {"league settings that make no league",
       [](const Node& n) {
         WriteFile(n.File("FIVEDRAW.CFG"), Config("LEAGUE=QUINTA\r\nLEAGUEADDRESS=1:2\r\n"));
       },
       "NOTE    FIVEDRAW.CFG <=- LEAGUEADDRESS=1:2 is not an FTN address (zone:net/node or "
       "zone:net/node.point): no league round would run, and calls play and save as without a "
       "league. Fix: "},
      {"call records with keys, kept a week",
       [](const Node& n) {
         std::filesystem::create_directory(n.File("records"));
         WriteFile(n.File("FIVEDRAW.CFG"),
                   Config("CALLREC=records\r\nCALLRECKEYS=ON\r\nCALLRECDAYS=7\r\n"));
       },
       ""},
      {"call record settings a call replaces",
       [](const Node& n) {
         std::filesystem::create_directory(n.File("records"));
         WriteFile(n.File("FIVEDRAW.CFG"),
                   Config("CALLREC=records\r\nCALLRECKEYS=YES\r\nCALLRECDAYS=-3\r\n"));
       },
       "CALLRECDAYS=-3 is not a whole number of days from 0 to 36500; 30 is used"},
      {"a call log the door may append to",
       [](const Node& n) {
         std::filesystem::create_directory(n.File("logs"));
         WriteFile(n.File("FIVEDRAW.CFG"), Config("CALLLOG=logs/calls.log\r\n"));
       },
       ""},
  };
  for (const GoodFolder& good : cases) {
    SCOPED_TRACE(good.name);
    if (good.uid != 0 && ::geteuid() != 0) continue;
    Node node;
    for (const char* file : {"FIVEDRAW.CFG", "FIVEDRAW.INS"})
      ::chmod(node.File(file).c_str(), 0644);
    good.setting_up(node);
    const auto before = Snapshot(node.path());
    const CheckRun run = RunCheck(node.path(), good.uid);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output.find("PROBLEM"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("A call would play.\n"), std::string::npos) << run.output;
    if (*good.note == '\0')
      EXPECT_EQ(run.output.find("NOTE"), std::string::npos) << run.output;
    else
      EXPECT_NE(run.output.find(good.note), std::string::npos) << run.output;
    if (*good.note != '\0') {
      EXPECT_EQ(run.output.find(good.note), run.output.rfind(good.note)) << run.output;
    }
    EXPECT_EQ(run.output.find("<=- FIVEDRAW.CFG <=-"), std::string::npos) << run.output;
    EXPECT_EQ(Snapshot(node.path()), before) << "the check changed the folder";
  }
}

// The fixes for a missing configuration and instructions name the samples by a path that
// holds them, wherever this door was installed from.
TEST(CheckCommand, TheFixNamesTheSamplesWhereTheyAre) {
  Node node;
  std::filesystem::remove(node.File("FIVEDRAW.CFG"));
  std::filesystem::remove(node.File("FIVEDRAW.INS"));
  const CheckRun run = RunCheck(node.path());
  EXPECT_EQ(run.exit_code, 1) << run.output;
  for (const std::string name : {"FIVEDRAW.CFG", "FIVEDRAW.INS"}) {
    const std::string line = "PROBLEM " + name + " <=- Not found";
    const std::size_t at = run.output.find(line);
    ASSERT_NE(at, std::string::npos) << run.output;
    const std::string copy = "Fix: copy the sample ";
    const std::size_t from = run.output.find(copy, at);
    ASSERT_NE(from, std::string::npos) << run.output;
    const std::size_t start = from + copy.size();
    const std::string sample = run.output.substr(start, run.output.find(' ', start) - start);
    EXPECT_EQ(std::filesystem::path(sample).filename(), name) << sample;
    EXPECT_TRUE(std::filesystem::is_regular_file(sample)) << sample;
  }
}

}  // namespace
}  // namespace e2e
