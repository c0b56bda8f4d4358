#include "contest/scores_page.h"

#include "doorkit/text.h"
#include "host/cp437.h"

namespace contest {

namespace {

constexpr std::size_t kPlaces = 10;

// A CP437 text as HTML text: each byte as the character a PC shows for it, in UTF-8, with
// the characters HTML gives a meaning escaped. A name holds no control bytes (ShownName).
std::string Html(const std::string& cp437) {
  std::string html;
  for (char c : cp437) {
    switch (c) {
      case '&':
        html += "&amp;";
        break;
      case '<':
        html += "&lt;";
        break;
      case '>':
        html += "&gt;";
        break;
      case '"':
        html += "&quot;";
        break;
      case '\'':
        html += "&#39;";
        break;
      default:
        html += host::Cp437ToUtf8(static_cast<std::uint8_t>(c));
    }
  }
  return html;
}

std::string Money(const PlayerRecord& record) {
  return Html(doorkit::Trim(doorkit::NumText(record.Money())));
}

// One row of the table: a place (or a title), a name, money and the date (MM-DD-YYYY, kept
// on one line: a browser would break it at its hyphens).
std::string Row(const std::string& place, const PlayerRecord& record) {
  return "<tr><td>" + place + "</td><td class=\"name\">" + Html(record.ShownName()) +
         "</td><td class=\"money\">" + Money(record) + "</td><td class=\"date\">" +
         Html(record.LastDate()) + "</td></tr>\n";
}

}  // namespace

std::string ScoresPage(const std::string& program_title, const std::string& bbs_name,
                       const std::vector<PlayerRecord>& records) {
  const std::string title = Html(program_title) + (bbs_name.empty() ? "" : " on " + Html(bbs_name));
  std::string page =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" +
      title +
      "</title>\n"
      "<style>\n"
      "body{font-family:monospace;background:#000;color:#ccc;margin:2em}\n"
      "h1,h2{color:#ff5}table{border-collapse:collapse}\n"
      "td,th{padding:.2em .8em;text-align:left}.money{text-align:right}"
      ".date{white-space:nowrap}\n"
      // A phone's width: the table keeps to the screen, names wrap, dates never do.
      "@media (max-width:40em){body{margin:.5em}td,th{padding:.2em .3em}}\n"
      "th{color:#5ff}.name{color:#fff}\n"
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<h1>" +
      title + "</h1>\n";
  auto special = [&](const char* heading, std::size_t i) {
    page += std::string("<h2>") + heading + "</h2>\n";
    if (i < records.size()) {
      page += "<table id=\"" + std::string(i == 0 ? "year-best" : "last-month-top") + "\">\n" +
              Row("", records[i]) + "</table>\n";
    } else {
      page += "<p>No one yet.</p>\n";
    }
  };
  special("Best Score Ever", 0);
  special("Last Months Top Score", 1);
  page +=
      "<h2>The Top Ten</h2>\n"
      "<table id=\"top-ten\">\n"
      "<thead><tr><th>Place</th><th>Name</th><th class=\"money\">Money</th>"
      "<th>Last call</th></tr></thead>\n"
      "<tbody>\n";
  for (std::size_t k = 1; k <= kPlaces && k + 1 < records.size(); ++k)
    page += Row(doorkit::Trim(doorkit::Digits(static_cast<double>(k))), records[k + 1]);
  page += "</tbody>\n</table>\n</body>\n</html>\n";
  return page;
}

}  // namespace contest
