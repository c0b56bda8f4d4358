#pragma once
// What the program over the door kit registers of its own, so that the kit knows none of its
// names: its own files beside the kit's (the configuration, the error log), the settings of
// the configuration it reads itself, and the files those settings name that it writes, none
// of which may be one of the own files or the drop file.

#include <functional>
#include <string>
#include <vector>

namespace doorkit {

// A file of the program's own, named ProgramName + suffix.
struct OwnFile {
  std::string suffix;       // ".PLY"
  bool looked_up_at_start;  // read at the start, so its case twins are logged then
};

// A file the program writes under a name the configuration gives.
struct WrittenFile {
  std::string setting;  // the key that names it ("ANSIBULL")
  std::string path;     // as typed; empty for none
};

struct ProgramParts {
  std::vector<OwnFile> own_files;
  // Takes one setting the kit does not read itself: the key and the value upper-cased, and
  // the value as typed.
  std::function<void(const std::string& key, const std::string& value, const std::string& typed)>
      read_setting;
  // The files the program's settings name, as they stand now.
  std::function<std::vector<WrittenFile>()> written_files;
};

}  // namespace doorkit
