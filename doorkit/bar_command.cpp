#include "doorkit/bar_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "doorkit/barred_callers.h"
#include "host/cp437.h"
#include "host/door_error.h"

namespace doorkit {

int RunBarCommand(const BarRequest& request, std::FILE* out, std::FILE* err) {
  if (!request.folder.empty() && ::chdir(request.folder.c_str()) != 0) {
    std::fprintf(err, "fivedraw: cannot use the folder %s: %s\n", request.folder.c_str(),
                 std::strerror(errno));
    return 2;
  }
  const std::string file = BarFileName(request.program_name);
  const std::string name = BarredName(request.name);
  const std::string shown = host::Cp437TextToUtf8(name);
  int code = 0;
  try {
    switch (request.kind) {
      case BarRequest::Kind::kBar:
        if (name.empty()) {
          std::fprintf(err, "fivedraw: no name to lock out\n");
          code = 1;
        } else if (BarCaller(file, name)) {
          std::fprintf(out, "%s is locked out.\n", shown.c_str());
        } else {
          std::fprintf(out, "%s was locked out already.\n", shown.c_str());
        }
        break;
      case BarRequest::Kind::kUnbar:
        if (UnbarCaller(file, name)) {
          std::fprintf(out, "%s may call again.\n", shown.c_str());
        } else {
          std::fprintf(err, "fivedraw: %s is not locked out in %s\n", shown.c_str(), file.c_str());
          code = 1;
        }
        break;
      case BarRequest::Kind::kList: {
        const std::vector<std::string> names = ReadBarredNames(file);
        if (names.empty()) std::fputs("Nobody is locked out.\n", out);
        for (const std::string& barred : names)
          std::fprintf(out, "%s\n", host::Cp437TextToUtf8(barred).c_str());
        break;
      }
    }
  } catch (const host::DoorError& error) {
    std::fprintf(err, "fivedraw: %s\n", error.what());
    code = 1;
  }
  std::fflush(out);
  return code;
}

}  // namespace doorkit
