/*
 * Scans a folder once with readdir and collects the names that strcasecmp finds equal to the
 * wanted one.
 */
#include "check/case_twins.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <memory>

namespace check {

std::vector<std::string> CaseTwinEntries(const std::string& folder, const std::string& name) {
  std::vector<std::string> found;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return found;
  while (const dirent* entry = ::readdir(dir.get()))
    if (::strcasecmp(entry->d_name, name.c_str()) == 0) found.emplace_back(entry->d_name);
  // readdir gives entries in no set order, so sorting makes the result repeatable.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace check
