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
                          const platform::ResolvedPath& config) {
  struct Named {
    std::string name;
    platform::FilePlace place;
  };
  // Each name is looked up once: every bulletin is compared with every own file.
  std::vector<Named> own;
  auto own_places = [&]() -> const std::vector<Named>& {
    if (own.empty())
      for (const std::string& name : OwnFileNames(session, config_name))
        own.push_back(
            {name, name == config_name ? platform::PlaceOf(config) : platform::PlaceOf(name)});
    return own;
  };
  struct Bulletin {
    const char* key;
    std::string path;
    platform::FilePlace place;
  };
  Bulletin bulletins[] = {{"MONOBULL", session.ConfiguredPath(kPlainBulletinRow), {}},
                          {"ANSIBULL", session.ConfiguredPath(kAnsiBulletinRow), {}}};
  for (Bulletin& bulletin : bulletins)
    if (!bulletin.path.empty()) bulletin.place = platform::PlaceOf(bulletin.path);
  for (const Bulletin& bulletin : bulletins) {
    if (bulletin.path.empty() || bulletin.place.device) continue;
    auto refusal = [&](const std::string& other) {
      return std::string(bulletin.key) + " " + bulletin.path + " <=- Is the door's own file " +
             other;
    };
    for (const Named& file : own_places())
      if (platform::SamePlace(bulletin.place, file.place)) return refusal(file.name);
    const Bulletin& other = &bulletin == &bulletins[0] ? bulletins[1] : bulletins[0];
    if (&bulletin == &bulletins[0] && !other.path.empty() &&
        platform::SamePlace(bulletin.place, other.place))
      return std::string(bulletin.key) + " " + bulletin.path + " <=- Is also " + other.key;
  }
  return {};
}

}  // namespace doorkit
