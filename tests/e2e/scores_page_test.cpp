// The scores page as a board's web site shows it: written at the exit of a real call,
// rendered by a real browser (headless Chromium), its DOM read back and compared with the
// plain bulletin of the same exit, and parsed by a strict HTML5 parser.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "door_process.h"
#include "host/cp437.h"
#include "node.h"

namespace e2e {
namespace {

// What a command prints on standard output, and its exit status.
std::pair<std::string, int> Output(const std::string& command) {
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {"", -1};
  std::array<char, 4096> chunk;
  std::size_t n;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) text.append(chunk.data(), n);
  return {text, ::pclose(pipe)};
}

struct Place {
  std::string name;   // UTF-8
  std::string money;  // digits
  bool operator==(const Place&) const = default;
};

// The ten places of the plain bulletin: place number, the name field, the money.
std::vector<Place> BulletinPlaces(const std::string& bulletin) {
  std::vector<Place> places;
  const std::regex line("\\s+(\\d+) (.{30})\\s+(-?[\\d,]+) \\d\\d-\\d\\d-\\d{4} ");
  std::size_t start = 0;
  while (start < bulletin.size()) {
    std::size_t end = bulletin.find("\r\n", start);
    if (end == std::string::npos) end = bulletin.size();
    const std::string row = bulletin.substr(start, end - start);
    std::smatch match;
    if (std::regex_search(row, match, line)) {
      std::string name = match[2].str();
      while (!name.empty() && name.back() == ' ') name.pop_back();
      std::string money = std::regex_replace(match[3].str(), std::regex(","), "");
      places.push_back({host::Cp437TextToUtf8(name), money});
    }
    start = end + 2;
  }
  return places;
}

// The rows of the page's top-ten table as the browser's DOM holds them (entities decoded).
std::vector<Place> DomPlaces(const std::string& dom) {
  std::vector<Place> places;
  const std::size_t table = dom.find("id=\"top-ten\"");
  if (table == std::string::npos) return places;
  const std::regex row(
      "<tr><td>\\d+</td><td class=\"name\">(.*?)</td><td class=\"money\">(.*?)</td>");
  auto unescape = [](std::string text) {
    for (auto [from, to] :
         {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
      for (std::size_t at; (at = text.find(from)) != std::string::npos;)
        text.replace(at, std::string(from).size(), to);
    }
    return text;
  };
  const std::string rest = dom.substr(table);
  for (std::sregex_iterator it(rest.begin(), rest.end(), row), end; it != end; ++it) {
    std::string money = std::regex_replace((*it)[2].str(), std::regex(","), "");
    places.push_back({unescape((*it)[1].str()), money});
  }
  return places;
}

// What a browser at a phone's width (360 CSS pixels) makes of the page: the page is
// shown in a frame of that width by a wrapper page, whose script reads the frame's layout
// (the page itself runs none) and leaves it in its DOM: the number of lines of each date
// cell (the last of a row), then the width the page takes and the frame's.
std::string PhoneWrapper(const std::string& page) {
  std::string escaped;
  for (char c : page) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>phone</title>"
         "<style>body{margin:0}iframe{border:0}</style></head><body>"
         "<iframe id=\"phone\" width=\"360\" height=\"740\" srcdoc=\"" +
         escaped +
         "\"></iframe><script>window.addEventListener('load', () => {"
         "const d = document.getElementById('phone').contentDocument; const lines = [];"
         "for (const row of d.querySelectorAll('tr')) { const cell = row.lastElementChild;"
         "if (cell.tagName !== 'TD') continue;"
         "const range = d.createRange(); range.selectNodeContents(cell);"
         "lines.push(new Set([...range.getClientRects()].map(r => Math.round(r.top))).size); }"
         "const out = document.createElement('pre'); out.id = 'phone-layout';"
         "out.textContent = lines.join(' ') + ' / ' + d.documentElement.scrollWidth + ' ' +"
         "d.documentElement.clientWidth; document.body.appendChild(out); });"
         "</script></body></html>";
}

TEST(ScoresPage, ABrowserShowsTheSameTenAsThePlainBulletin) {
#ifndef CHROMIUM_PROGRAM
  GTEST_SKIP() << "no chromium to render the page in (tools/deps.sh installs it)";
#else
  Node node;
  WriteFile(node.File("FIVEDRAW.CFG"), node.Read("FIVEDRAW.CFG") + "HTMLBULL=Scores.html\r\n");
  // Eleven players, among them names that HTML and CP437 give a meaning: a tag, an
  // ampersand, quotes and an accented letter of the code page (0x82: e acute).
  // This month's players: an older month's would be rolled over by the call.
  const std::string today = Today();
  std::string players = Record("No One", 0, "12-01-2026") + Record("No One", 0, "12-01-2026");
  const char* names[] = {"<b>Bold</b> Tom", "Ann & Andy", "Jos\x82 \"Q\" O'Hara",
                         "Rich Player",     "Mid Player", "Low One",
                         "Low Two",         "Low Three",  "Low Four",
                         "Low Five",        "Low Six"};
  std::int32_t money = 90000;
  for (const char* name : names) {
    players += Record(name, money, today);
    money -= 7000;
  }
  WriteFile(node.File("FIVEDRAW.PLY"), players);

  DoorOptions options;
  options.args = {node.DoorSys("Pat Caller", 30, true)};
  DoorProcess door(node.path(), options);
  door.Start();
  ASSERT_TRUE(door.WaitForCaller("*****", 20)) << door.caller.Text();
  door.HangUp();  // the exit after a hang-up writes the bulletins too
  ASSERT_EQ(door.WaitExit(10), 0);

  const std::vector<Place> bulletin = BulletinPlaces(node.Read("FIVEDRAW.ASC"));
  ASSERT_EQ(bulletin.size(), 10u) << node.Read("FIVEDRAW.ASC");
  EXPECT_EQ(bulletin[0].name, "<b>Bold</b> Tom");
  EXPECT_EQ(bulletin[2].name, "Jos\u00e9 \"Q\" O'Hara");

  const std::string page = node.File("Scores.html");
  const TempFolder profile_folder;
  const std::string& profile = profile_folder.path();
  std::string command = std::string("timeout 120 ") + CHROMIUM_PROGRAM +
                        " --headless --disable-gpu --disable-quic --no-first-run"
                        " --disable-background-networking --disable-component-update"
                        " --disable-sync --user-data-dir=" +
                        profile + (::geteuid() == 0 ? " --no-sandbox" : "") +
                        " --dump-dom 'file://" + page + "' 2>/dev/null";
  auto [dom, status] = Output(command);
  ASSERT_EQ(status, 0) << command;
  EXPECT_EQ(DomPlaces(dom), bulletin) << dom;
  EXPECT_EQ(dom.find("<script"), std::string::npos);

  // On a phone every date stays on one line (the year's best, last month's top and the
  // ten), and the page needs no sideways scrolling.
  const std::string wrapper = node.File("phone.html");
  WriteFile(wrapper, PhoneWrapper(ReadFile(page)));
  const std::string phone_command = command.substr(0, command.find(" --dump-dom")) +
                                    " --dump-dom 'file://" + wrapper + "' 2>/dev/null";
  auto [phone_dom, phone_status] = Output(phone_command);
  ASSERT_EQ(phone_status, 0) << phone_command;
  std::smatch layout;
  ASSERT_TRUE(std::regex_search(
      phone_dom, layout, std::regex("<pre id=\"phone-layout\">([\\d ]*) / (\\d+) (\\d+)</pre>")))
      << phone_dom;
  EXPECT_EQ(layout[1].str(), "1 1 1 1 1 1 1 1 1 1 1 1");
  EXPECT_LE(std::stoi(layout[2].str()), std::stoi(layout[3].str()));

  // A strict HTML5 parser finds no error in the file as written.
  auto [parsed, parse_status] = Output(
      "/usr/bin/python3 -c 'import sys, html5lib; "
      "html5lib.HTMLParser(strict=True).parse(open(sys.argv[1], "
      "\"rb\"))' '" +
      page + "' 2>&1");
  EXPECT_EQ(parse_status, 0) << parsed;
#endif
}

}  // namespace
}  // namespace e2e
