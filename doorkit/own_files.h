#pragma once
// The door's own files and the drop file, which a configured bulletin must never overwrite.

#include <string>
#include <vector>

#include "doorkit/session.h"
#include "host/files.h"

namespace doorkit {

// The names of the door's own files for a session: the program's own (the player file and
// its lock file, the instructions), the configuration file (config_name), the error log and
// the list of callers locked out.
std::vector<std::string> OwnFileNames(const Session& session, const std::string& config_name);

// The refusal text for a file the program writes under a configured name (its bulletins,
// its scores page, its call log: ProgramParts::written_files) that reaches one of the
// door's own files or the drop file the door was started with (drop_file, none in local
// mode): the same file, whatever spelling, case or link leads there; empty when there is
// none. A device, FIFO or socket (such as /dev/null) is never a clash: it is written to,
// not replaced. Both bulletins naming one file is no refusal either (the bulletins write
// it once). config is config_name as the calling step looked it up.
std::string BulletinClash(const Session& session, const std::string& config_name,
                          const host::ResolvedPath& config, const host::ResolvedPath* drop_file);

}  // namespace doorkit
