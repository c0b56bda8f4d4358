#pragma once
// The door's own files and the drop file, which a configured bulletin must never overwrite.

#include <string>
#include <vector>

#include "doorkit/session.h"
#include "platform/files.h"

namespace doorkit {

// The names of the door's own files for a session: the player file and its lock file, the
// configuration file (config_name), the instructions and the error log.
std::vector<std::string> OwnFileNames(const Session& session, const std::string& config_name);

// The refusal text for a configured bulletin (ANSIBULL, MONOBULL, the scores page HTMLBULL)
// the league's bulletins (LEAGUEMONO, LEAGUEANSI) or the call log (CALLLOG) that reaches
// one of the
// door's own files or the drop file the door was started with (drop_file, none in local
// mode): the same file, whatever spelling, case or link leads there; empty when there is
// none. A device, FIFO or socket (such as /dev/null) is never a clash: it is written to,
// not replaced. Both bulletins naming one file is no refusal either (the bulletins write
// it once). config is config_name as the calling step looked it up.
std::string BulletinClash(const Session& session, const std::string& config_name,
                          const platform::ResolvedPath& config,
                          const platform::ResolvedPath* drop_file);

}  // namespace doorkit
