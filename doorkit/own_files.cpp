#include "doorkit/own_files.h"

#include "doorkit/barred_callers.h"
#include "host/files.h"

namespace doorkit {

std::vector<std::string> OwnFileNames(const Session& session, const std::string& config_name) {
  const std::string& base = session.ProgramName;
  std::vector<std::string> names;
  for (const OwnFile& file : session.program.own_files) names.push_back(base + file.suffix);
  names.push_back(config_name);
  names.push_back(base + ".ERR");
  names.push_back(BarFileName(base));
  return names;
}

std::string BulletinClash(const Session& session, const std::string& config_name,
                          const host::ResolvedPath& config, const host::ResolvedPath* drop_file) {
  struct Named {
    std::string what;  // how the refusal names the file
    host::FilePlace place;
  };
  // Each name is looked up once: every bulletin is compared with every own file.
  std::vector<Named> own;
  auto own_places = [&]() -> const std::vector<Named>& {
    if (own.empty()) {
      for (const std::string& name : OwnFileNames(session, config_name))
        own.push_back({"the door's own file " + name,
                       name == config_name ? host::PlaceOf(config) : host::PlaceOf(name)});
      if (drop_file != nullptr)
        own.push_back({"the drop file " + session.board.drop_file, host::PlaceOf(*drop_file)});
    }
    return own;
  };
  if (!session.program.written_files) return {};
  for (const WrittenFile& bulletin : session.program.written_files()) {
    if (bulletin.path.empty()) continue;
    const host::FilePlace place = host::PlaceOf(bulletin.path);
    if (place.device) continue;
    for (const Named& file : own_places())
      if (host::SamePlace(place, file.place))
        return bulletin.setting + " " + bulletin.path + " <=- Is " + file.what;
  }
  return {};
}

}  // namespace doorkit
