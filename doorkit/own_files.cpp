#include "doorkit/own_files.h"

#include "platform/files.h"

namespace doorkit {

namespace {

constexpr int kAnsiBulletinRow = 8, kPlainBulletinRow = 9;

}  // namespace

std::vector<std::string> OwnFileNames(const Session& session, const std::string& config_name) {
  const std::string& base = session.ProgramName;
  return {base + ".PLY", base + ".PLY.LCK", config_name, base + ".INS", base + ".ERR"};
}

std::string BulletinClash(const Session& session, const std::string& config_name,
                          const platform::ResolvedPath& config,
                          const platform::ResolvedPath* drop_file) {
  struct Named {
    std::string what;  // how the refusal names the file
    platform::FilePlace place;
  };
  // Each name is looked up once: every bulletin is compared with every own file.
  std::vector<Named> own;
  auto own_places = [&]() -> const std::vector<Named>& {
    if (own.empty()) {
      for (const std::string& name : OwnFileNames(session, config_name))
        own.push_back({"the door's own file " + name,
                       name == config_name ? platform::PlaceOf(config) : platform::PlaceOf(name)});
      if (drop_file != nullptr)
        own.push_back({"the drop file " + session.DropInfo(0, 6), platform::PlaceOf(*drop_file)});
    }
    return own;
  };
  struct Bulletin {
    const char* key;
    std::string path;
  };
  const Bulletin bulletins[] = {{"MONOBULL", session.ConfiguredPath(kPlainBulletinRow)},
                                {"ANSIBULL", session.ConfiguredPath(kAnsiBulletinRow)},
                                {"HTMLBULL", session.HtmlBulletin},
                                {"CALLLOG", session.CallLog},
                                {"LEAGUEMONO", session.League.mono},
                                {"LEAGUEANSI", session.League.ansi}};
  for (const Bulletin& bulletin : bulletins) {
    if (bulletin.path.empty()) continue;
    const platform::FilePlace place = platform::PlaceOf(bulletin.path);
    if (place.device) continue;
    for (const Named& file : own_places())
      if (platform::SamePlace(place, file.place))
        return std::string(bulletin.key) + " " + bulletin.path + " <=- Is " + file.what;
  }
  return {};
}

}  // namespace doorkit
