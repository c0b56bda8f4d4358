// The two bulletins the board shows its callers: the top ten players in a frame of code
// page 437 lines, plain and in ANSI colour, 18 lines each ended by CR LF.

#include <algorithm>

#include "contest/scores.h"
#include "contest/scores_page.h"
#include "doorkit/text.h"
#include "host/files.h"

namespace contest {

namespace {

constexpr std::size_t kInside = 59;  // width of the text inside the frame
constexpr std::size_t kPlaces = 10;
const std::string kIndent(11, ' ');
const std::string kCrLf = "\r\n";

const std::string kFrameColour = "\x1b[1;41m";
const std::string kInsideColour = "\x1b[1;44m";
const std::string kReset = "\x1b[0m";

constexpr char kTopLeft = static_cast<char>(214), kTopLine = static_cast<char>(196),
               kTopRight = static_cast<char>(183), kSideBar = static_cast<char>(186),
               kBottomLeft = static_cast<char>(200), kBottomLine = static_cast<char>(205),
               kBottomRight = static_cast<char>(188);

// A text centred in the inside width: a text of length L starts at position 30 - L / 2.
// A longer text is cut to the width, so nothing passes the frame.
std::string Centred(const std::string& text) {
  std::string cut = text.substr(0, kInside);
  std::string inside(kInside, ' ');
  std::size_t start = (kInside + 1) / 2 - cut.size() / 2;  // 1-based position 30 - L/2
  inside.replace(start - 1, cut.size(), cut);
  return inside;
}

std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The inside text of place k (1 to 10), from the player record when there is one.
std::string Place(std::size_t k, const PlayerRecord* player) {
  std::string number = RightAligned(doorkit::Digits(static_cast<double>(k)), 3);
  if (player == nullptr) return number + std::string(kInside - 3, ' ');
  return number + " " + player->ShownStoredName() +
         RightAligned(doorkit::NumText(player->Money()), 13) + " " + player->LastDate() + " ";
}

// The 16 inside texts of lines 2 to 17.
std::vector<std::string> InsideTexts(const std::string& title,
                                     const std::vector<PlayerRecord>& records) {
  PlayerRecord blank;
  blank.SetName("");
  blank.SetLastDate("");
  const PlayerRecord& year_best = records.size() > 0 ? records[0] : blank;
  const PlayerRecord& last_month_top = records.size() > 1 ? records[1] : blank;
  std::vector<std::string> inside = {
      Centred(title),
      std::string(22, ' ') + "Best Score Ever" + std::string(22, ' '),
      Centred(ScoreLine(year_best)),
      std::string(19, ' ') + "Last Months Top Score" + std::string(19, ' '),
      Centred(ScoreLine(last_month_top)),
      std::string(kInside, ' '),
  };
  for (std::size_t k = 1; k <= kPlaces; ++k)
    inside.push_back(Place(k, k + 1 < records.size() ? &records[k + 1] : nullptr));
  return inside;
}

std::string Bulletin(const std::string& title, const std::vector<PlayerRecord>& records,
                     bool ansi) {
  const std::string top = std::string(1, kTopLeft) + std::string(kInside, kTopLine) + kTopRight;
  const std::string bottom =
      std::string(1, kBottomLeft) + std::string(kInside, kBottomLine) + kBottomRight;
  const std::string bar(1, kSideBar);
  auto edge = [&](const std::string& frame) {
    return kIndent + (ansi ? kFrameColour + " " + frame + " " + kReset : frame) + kCrLf;
  };
  const std::string left = ansi ? kFrameColour + " " + bar + kInsideColour : bar;
  const std::string right = ansi ? kFrameColour + bar + " " + kReset : bar;

  std::string bytes = edge(top);
  for (const std::string& inside : InsideTexts(title, records))
    bytes += kIndent + left + inside + right + kCrLf;
  bytes += edge(bottom);
  return bytes;
}

// Whether two bulletin names reach one file that is replaced (a device, FIFO or socket is
// written to, so both bulletins go there).
bool SameBulletinFile(const std::string& a, const std::string& b) {
  const host::FilePlace place = host::PlaceOf(a);
  return !place.device && host::SamePlace(place, host::PlaceOf(b));
}

}  // namespace

std::string Scores::PlainBulletin(const std::vector<PlayerRecord>& records) const {
  return Bulletin(kit_.session.ProgramTitle, records, false);
}

std::string Scores::AnsiBulletin(const std::vector<PlayerRecord>& records) const {
  return Bulletin(kit_.session.ProgramTitle, records, true);
}

void Scores::MakeBulletins() {
  std::vector<PlayerRecord> records;
  kit_.leave.Trapped([&] { records = players_.ReadFirst(kPlaces + 2); });
  WriteBulletins(records);
}

void Scores::WriteBulletins(const std::vector<PlayerRecord>& records) {
  std::string plain_name = settings_.plain_bulletin;
  const std::string ansi_name = settings_.ansi_bulletin;
  // Both names reaching one file: it is written once, with the ANSI bulletin (the one the
  // order plain-then-ANSI would leave there), and the log says so.
  if (!plain_name.empty() && !ansi_name.empty() && SameBulletinFile(plain_name, ansi_name)) {
    players_.LogLine("MONOBULL " + plain_name +
                     " <=- Is also ANSIBULL, only the ANSI bulletin is written there");
    plain_name.clear();
  }
  // A bulletin that cannot be written is skipped with a line in the log and on standard
  // error: the board's files never stop the way out. Each is replaced whole, but not
  // flushed to disk: every exit makes them again from the player file, which is.
  auto write = [&](const std::string& name, const std::string& bytes) {
    try {
      host::ReplaceFile(name, bytes, host::InPlace::kPlain, host::Durability::kWholeOnly);
    } catch (const host::DoorError& error) {
      players_.LogLine(name +
                       (error.number() == host::kDiskFull ? " <=- Disk full, the" : " <=- The") +
                       " bulletin was not written (" + error.what() + ")");
    }
  };
  if (!plain_name.empty()) write(plain_name, PlainBulletin(records));
  if (!ansi_name.empty()) write(ansi_name, AnsiBulletin(records));
  const std::string& page_name = settings_.scores_page;
  if (!page_name.empty())
    write(page_name, ScoresPage(kit_.session.ProgramTitle, kit_.session.BbsName(), records));
}

}  // namespace contest
