#pragma once
// Files as the sysop names them. On a case-sensitive file system an existing file or folder
// is found whatever its case; a new file gets the spelling it was given. Every failure is a
// DoorError with the classic error number.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host {

// The path to use for a name typed in any case: each existing component is matched exactly
// or, failing that, without regard to case; components that do not exist keep the given
// spelling. Backslashes count as separators.
std::string ResolvePath(const std::string& typed);

// A name looked up on disk: the path ResolvePath gives for it. The routines below take one;
// a name as typed is looked up where it is passed. A step that uses one name several times
// looks it up once and passes the result; the next step looks again, since another node or
// the board may have made, renamed or removed the file in between.
class ResolvedPath {
 public:
  ResolvedPath(const std::string& typed) : path_(ResolvePath(typed)) {}  // NOLINT: looked up
  ResolvedPath(const char* typed) : path_(ResolvePath(typed)) {}         // NOLINT: looked up
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Case twins: the spellings of a name that differ only in case, when more than one of them
// stands in the name's folder (FIVEDRAW.CFG beside FIVEDRAW.cfg). The first is the one the
// door uses, the path ResolvePath gives (the exact spelling when it stands there); the
// others follow as they are spelled on disk. Empty when the name stands there in one
// spelling or not at all. Only the last part of the path is compared.
std::vector<std::string> CaseTwins(const std::string& typed);

bool FileExists(const ResolvedPath& name);
// Length in bytes; 0 for a missing file.
std::uint64_t FileLength(const ResolvedPath& name);

// Creates the file empty when missing; leaves an existing one unchanged.
void TouchFile(const ResolvedPath& name);

// Every read below opens the file without blocking (a FIFO without a writer, a terminal)
// and takes only a regular file: anything else is refused with error 75 and a note that
// says what it is ("a FIFO, not a file"), as is a file longer than the read's bound, which
// is then not read at all.

// The bound of a text file the door reads: FIVEDRAW.CFG, a drop file, the instructions.
constexpr std::uint64_t kMostTextFileBytes = std::uint64_t{1} << 20;
// No bound: the file's length is taken as it is.
constexpr std::uint64_t kNoReadBound = ~std::uint64_t{0};

// What a file that is not a regular one is, for a refusal ("a FIFO"); empty for a regular
// file. mode is st_mode of stat.
std::string NotAFileKind(unsigned mode);

// The lines of a text file, line ends (CR LF, LF or CR) removed; a Ctrl-Z ends the text.
std::vector<std::string> ReadTextLines(const ResolvedPath& name,
                                       std::uint64_t most_bytes = kMostTextFileBytes);

// Appends bytes to a file, creating it when missing.
void AppendToFile(const ResolvedPath& name, const std::string& bytes);

// How ReplaceFile reached a file.
enum class ReplaceWay {
  kRenamed,   // a new file renamed over the old one (or a new name): the strong way
  kInPlace,   // the folder may not be written: the file's own bytes rewritten in place
  kDevice,    // a character device, FIFO or socket: written to, never replaced
  kNoReader,  // a FIFO or socket that nobody reads: nothing written
};

// How a file that may be written in a folder that may not is rewritten in place.
enum class InPlace {
  // For files only the door reads (the player file): the new bytes are first written whole
  // after the old ones, with a trailer shorter than a record that describes them, then over
  // the start, and the file is shortened last. A kill at any moment leaves the old bytes or
  // the new ones for ReadReplacedFile to find, never a part.
  kJournalled,
  // For files other programs read (the bulletins), which must never hold a trailer: the
  // new bytes over the old ones, then the length cut. A kill leaves at worst the start of
  // one text before the rest of the other.
  kPlain,
};

// Whether a replacement is on disk before ReplaceFile returns.
enum class Durability {
  // The new bytes and the rename are flushed to disk first (the player file): a crash of
  // the machine right after leaves the new file.
  kOnDisk,
  // The file is still replaced whole (readers see the old file or the new one), but the
  // system writes it out in its own time: for files made again at every exit (the
  // bulletins, the scores page), which a crash of the machine may leave at an earlier
  // version.
  kWholeOnly,
};

// Replaces a file's contents as one step: the bytes go to a temporary file in the same
// folder, are flushed to disk (durability kOnDisk) and renamed over the old file, whose
// permissions they keep.
// Readers see the old file or the new one, never a part. A link is followed (the file it
// names is replaced, the link stays). Temporary files that replacements of the same file
// by processes now gone left behind are removed first.
// A file that may be written in a folder that may not is rewritten in place, as in_place
// says. A character device, FIFO or socket is written to as it is (opened, never created,
// renamed or truncated); a Unix socket that neither connects nor takes the bytes within a
// second is an error, as are a folder and a block device.
ReplaceWay ReplaceFile(const ResolvedPath& name, const std::string& bytes,
                       InPlace in_place = InPlace::kJournalled,
                       Durability durability = Durability::kOnDisk);

// The whole contents of a file as its last replacement meant them: for a journalled
// rewrite that a kill interrupted, the old bytes or the new ones, whichever are whole;
// otherwise (also for a trailer that does not match the file in every point, as after
// another program saved it) the file as it is. interrupted, when given, says whether an
// interrupted rewrite was found. room_after: bytes the caller means to append, which the
// text then takes without moving. A file longer than most_bytes is refused.
std::string ReadReplacedFile(const ResolvedPath& name, bool* interrupted = nullptr,
                             std::size_t room_after = 0, std::uint64_t most_bytes = kNoReadBound);
// Up to count bytes from the start of ReadReplacedFile's contents, reading only those
// bytes (and a trailer's worth at the end) unless an interrupted rewrite is found.
std::string ReadReplacedStart(const ResolvedPath& name, std::size_t count);

// For tests of a full disk where none can be mounted: while set, every write of file
// contents by this layer fails as on a full disk (ENOSPC). Tests reset it when done.
void SimulateFullDisk(bool full);
bool FullDiskSimulated();

// Whether the name reaches a character device, FIFO or socket, which ReplaceFile writes
// to and never replaces (links followed).
bool IsDeviceFile(const ResolvedPath& name);

// Where a name leads, found with one look, so that many names can be compared without
// looking again: the file it reaches when it exists (links followed), otherwise the folder
// it would be made in and its name.
struct FilePlace {
  bool exists = false;
  bool device = false;             // a character device, FIFO or socket
  std::uint64_t dev = 0, ino = 0;  // of an existing file
  std::string folder, name;        // of a missing one
};
FilePlace PlaceOf(const ResolvedPath& name);
// Whether two places are one file: the same file when both exist, otherwise the same folder
// and the same name without regard to case (the folders are looked at only then).
bool SamePlace(const FilePlace& a, const FilePlace& b);

// Whether two names reach one file: SamePlace of their places.
bool SameFile(const ResolvedPath& a, const ResolvedPath& b);

// The whole contents of a file; an empty text for a missing file. room_after: bytes the
// caller means to append, which the text then takes without moving. A file longer than
// most_bytes is refused.
std::string ReadWholeFile(const ResolvedPath& name, std::size_t room_after = 0,
                          std::uint64_t most_bytes = kNoReadBound);

}  // namespace host
