#include "host/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "host/door_error.h"
#include "support/as_other_user.h"
#include "support/temp_dir.h"

namespace host {
namespace {

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

int ErrorNumberOf(void (*step)(const std::string&), const std::string& path) {
  try {
    step(path);
  } catch (const DoorError& error) {
    return error.number();
  }
  return 0;
}

class FilesTest : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
};

TEST_F(FilesTest, AnExistingFileIsFoundWhateverTheCaseOfItsWholePath) {
  std::filesystem::create_directory(dir.path() + "/Node1");
  dir.Write("Node1/fivedraw.cfg", "BBSNAME=Test\r\n");
  const std::string real = dir.path() + "/Node1/fivedraw.cfg";

  EXPECT_EQ(ResolvePath(Upper(real)), real);
  EXPECT_EQ(ResolvePath("NODE1\\FIVEDRAW.CFG"), "Node1/fivedraw.cfg");  // relative, DOS style
  // Spelled as it is: the same answer, backslashes still turned into slashes.
  EXPECT_EQ(ResolvePath(real), real);
  EXPECT_EQ(ResolvePath("Node1\\fivedraw.cfg"), "Node1/fivedraw.cfg");
  EXPECT_TRUE(FileExists(Upper(real)));
  EXPECT_EQ(FileLength(Upper(real)), 14u);
  EXPECT_EQ(ReadTextLines(Upper(real)), std::vector<std::string>{"BBSNAME=Test"});
}

// Every component is matched on its own: the one typed in another case is searched for,
// the one typed as it stands is not, and a missing one keeps its spelling.
TEST_F(FilesTest, EachComponentIsFoundWhicheverOneIsTypedInAnotherCase) {
  std::filesystem::create_directory(dir.path() + "/Node1");
  dir.Write("Node1/fivedraw.cfg", "BBSNAME=Test\r\n");
  const struct {
    const char* typed;
    const char* found;
  } cases[] = {
      {"Node1/FIVEDRAW.CFG", "Node1/fivedraw.cfg"},
      {"NODE1/fivedraw.cfg", "Node1/fivedraw.cfg"},
      {"./Node1\\FiveDraw.Cfg", "./Node1/fivedraw.cfg"},
      {"Node1/NEW.TXT", "Node1/NEW.TXT"},
      {"node1/New.Txt", "Node1/New.Txt"},
      {"Missing/FIVEDRAW.CFG", "Missing/FIVEDRAW.CFG"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolvePath(c.typed), c.found) << c.typed;
}

// Case twins: the spelling the door uses comes first, the others as they stand on disk.
TEST_F(FilesTest, CaseTwinsListTheSpellingUsedFirst) {
  std::filesystem::create_directory(dir.path() + "/Node1");
  const struct {
    std::vector<std::string> files;  // in Node1
    const char* typed;
    std::vector<std::string> twins;
  } cases[] = {
      {{"FIVEDRAW.CFG"}, "Node1/FIVEDRAW.CFG", {}},
      {{"fivedraw.cfg"}, "NODE1/FIVEDRAW.CFG", {}},
      {{}, "Node1/FIVEDRAW.CFG", {}},
      {{"FIVEDRAW.CFG", "FIVEDRAW.cfg"},
       "Node1/FIVEDRAW.CFG",
       {"Node1/FIVEDRAW.CFG", "Node1/FIVEDRAW.cfg"}},
      {{"FIVEDRAW.CFG", "FIVEDRAW.cfg"},
       "Node1/FIVEDRAW.cfg",
       {"Node1/FIVEDRAW.cfg", "Node1/FIVEDRAW.CFG"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "/Node1"))
      std::filesystem::remove(entry.path());
    for (const std::string& name : c.files) dir.Write("Node1/" + name, "x");
    std::vector<std::string> twins = CaseTwins(c.typed);
    EXPECT_EQ(twins, c.twins);
  }
  // With no exact spelling, the one ResolvePath takes is first; the others follow.
  dir.Write("Node1/Fivedraw.Cfg", "x");
  std::vector<std::string> twins = CaseTwins("Node1/FiVeDrAw.cFg");
  ASSERT_EQ(twins.size(), 3u);
  EXPECT_EQ(twins[0], ResolvePath("Node1/FiVeDrAw.cFg"));
}

// Nothing is kept from one look to the next: a file another node makes after its name was
// looked up and not found is found at the next look, whatever its case.
TEST_F(FilesTest, AFileMadeAfterALookIsFoundAtTheNext) {
  EXPECT_FALSE(FileExists("FIVEDRAW.ERR"));
  EXPECT_EQ(ReadWholeFile("FIVEDRAW.PLY"), "");
  dir.Write("fivedraw.err", "logged\r\n");
  dir.Write("fivedraw.ply", "players");

  EXPECT_TRUE(FileExists("FIVEDRAW.ERR"));
  EXPECT_EQ(ReadWholeFile("FIVEDRAW.PLY"), "players");
  AppendToFile("FIVEDRAW.ERR", "more\r\n");
  EXPECT_EQ(dir.Read("fivedraw.err"), "logged\r\nmore\r\n");
  EXPECT_FALSE(dir.Exists("FIVEDRAW.ERR"));
}

TEST_F(FilesTest, ANewFileKeepsTheSpellingItWasGiven) {
  std::filesystem::create_directory(dir.path() + "/node1");
  AppendToFile(Upper(dir.path()) + "/NODE1/FiveDraw.Err", "one\r\n");
  AppendToFile("node1/FIVEDRAW.ERR", "two\r\n");  // the same file, found by its other case

  EXPECT_TRUE(dir.Exists("node1/FiveDraw.Err"));
  EXPECT_FALSE(dir.Exists("node1/FIVEDRAW.ERR"));
  EXPECT_EQ(dir.Read("node1/FiveDraw.Err"), "one\r\ntwo\r\n");
}

TEST_F(FilesTest, ReplacingSwapsTheWholeFileAndLeavesNothingBehind) {
  dir.Write("FIVEDRAW.PLY", std::string(104, 'o'));
  int reader = ::open((dir.path() + "/FIVEDRAW.PLY").c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);

  ReplaceFile("fivedraw.ply", std::string(52, 'n'));

  // A reader that opened the old file still sees all of it: nothing was written in place.
  char old_bytes[200];
  ssize_t n = ::read(reader, old_bytes, sizeof old_bytes);
  ::close(reader);
  EXPECT_EQ(std::string(old_bytes, static_cast<std::size_t>(std::max<ssize_t>(n, 0))),
            std::string(104, 'o'));
  EXPECT_EQ(dir.Read("FIVEDRAW.PLY"), std::string(52, 'n'));
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
    ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(FilesTest, ReplacingKeepsLinksAndPermissions) {
  dir.Write("shown.bul", "old");
  ::chmod((dir.path() + "/shown.bul").c_str(), 0664);
  std::filesystem::create_symlink("shown.bul", dir.path() + "/LINK.BUL");

  ReplaceFile("link.bul", "new");

  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() + "/LINK.BUL"));
  EXPECT_EQ(dir.Read("shown.bul"), "new");
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() + "/shown.bul").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
}

TEST_F(FilesTest, AWritableFileInAFolderThatIsNotIsOverwrittenInPlace) {
  // A board's text folder: the door may write its bulletin there but not add files.
  const std::string folder = dir.path() + "/text";
  std::filesystem::create_directory(folder);
  dir.Write("text/FIVEDRAW.ASC", "old bulletin");
  ::chmod((folder + "/FIVEDRAW.ASC").c_str(), 0666);
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(folder.c_str(), 0555);

  EXPECT_TRUE(
      testing_support::RunAsOtherUser([&] { ReplaceFile(folder + "/FIVEDRAW.ASC", "new"); }));
  EXPECT_EQ(dir.Read("text/FIVEDRAW.ASC"), "new");
  ::chmod(folder.c_str(), 0755);
}

TEST_F(FilesTest, FailuresCarryTheClassicErrorNumbers) {
  auto read_lines = [](const std::string& path) { ReadTextLines(path); };
  auto replace = [](const std::string& path) { ReplaceFile(path, "x"); };
  auto append = [](const std::string& path) { AppendToFile(path, "x"); };
  EXPECT_EQ(ErrorNumberOf(read_lines, "MISSING.INS"), kFileNotFound);
  EXPECT_EQ(ErrorNumberOf(read_lines, "NOFOLDER/MISSING.INS"), kPathNotFound);
  EXPECT_EQ(ErrorNumberOf(replace, "NOFOLDER/FIVEDRAW.PLY"), kPathNotFound);
  EXPECT_EQ(ErrorNumberOf(append, "NOFOLDER/FIVEDRAW.ERR"), kPathNotFound);
  EXPECT_EQ(ReadWholeFile("MISSING.PLY"), "");
  EXPECT_EQ(FileLength("MISSING.PLY"), 0u);
}

TEST_F(FilesTest, TextLinesEndAtAnyLineEndAndAtCtrlZ) {
  dir.Write("FIVEDRAW.INS", "one\r\ntwo\nthree\rfour\r\n\x1Aignored\r\n");
  EXPECT_EQ(ReadTextLines("FIVEDRAW.INS"),
            (std::vector<std::string>{"one", "two", "three", "four"}));
  dir.Write("LAST.TXT", "a\r\n\r\nlast");
  EXPECT_EQ(ReadTextLines("LAST.TXT"), (std::vector<std::string>{"a", "", "last"}));
}

}  // namespace
}  // namespace host
