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

std::string BulletinClash(const Session& session, const std::string& config_name) {
  struct Bulletin {
    const char* key;
    std::string path;
  };
  const Bulletin bulletins[] = {{"MONOBULL", session.ConfiguredPath(kPlainBulletinRow)},
                                {"ANSIBULL", session.ConfiguredPath(kAnsiBulletinRow)}};
  for (const Bulletin& bulletin : bulletins) {
    if (bulletin.path.empty() || platform::IsDeviceFile(bulletin.path)) continue;
    auto refusal = [&](const std::string& other) {
      return std::string(bulletin.key) + " " + bulletin.path + " <=- Is the door's own file " +
             other;
    };
    for (const std::string& own : OwnFileNames(session, config_name))
      if (platform::SameFile(bulletin.path, own)) return refusal(own);
    const Bulletin& other = &bulletin == &bulletins[0] ? bulletins[1] : bulletins[0];
    if (&bulletin == &bulletins[0] && !other.path.empty() &&
        platform::SameFile(bulletin.path, other.path))
      return std::string(bulletin.key) + " " + bulletin.path + " <=- Is also " + other.key;
  }
  return {};
}

}  // namespace doorkit
