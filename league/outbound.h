#pragma once
// Handing files to the board's mailer through its Binkley-style outbound: each file's path
// goes into the flow file of the link, marked to be deleted once sent ("^"), while the
// link's busy flag is held, as every BSO mailer and tool does.

#include <optional>
#include <string>
#include <vector>

#include "league/address.h"

namespace league {

enum class QueueResult {
  kQueued,  // every file is named in the flow file (some perhaps already were)
  kBusy,    // the mailer or another tool holds the link: try again later
  kFailed,  // the outbound could not be written; why says what failed
};

// Names each file (absolute paths) in the link's flow file that does not name it yet,
// under the link's busy flag; never waits for a busy link. The folders a link needs (a
// zone's outbound, a node's .pnt folder) are made.
QueueResult QueueFiles(const BsoLink& link, const std::vector<std::string>& files,
                       std::string& why);

struct LinkFiles {
  BsoLink link;
  std::vector<std::string> files;       // to name in the flow file
  std::vector<std::string> superseded;  // to remove, and no longer name, under the flag
};

// QueueFiles for several links at once: every link's flag is taken first, then the flow
// files written (and the superseded files removed), then the flags released. A result (and
// a why) per link.
std::vector<QueueResult> QueueFilesForLinks(const std::vector<LinkFiles>& batches,
                                            std::vector<std::string>& whys);

// The files the link's flow file names now, without their marks.
std::vector<std::string> QueuedFiles(const BsoLink& link);

// Removes the link's busy flag when this program made it ("fivedraw <pid>") and that
// process is gone, as after a kill; true when it did.
bool ClearStaleBusyFlag(const BsoLink& link);

// The age in seconds of the link's busy flag when another program holds it; none when the
// link has no flag or the flag is this program's.
std::optional<long long> ForeignBusyFlagAge(const BsoLink& link);

}  // namespace league
