#pragma once
// What a start-up test expects of the caller it read: each field a case sets is checked
// against the caller the start-up read and the session it left; an unset field is not.

#include <optional>
#include <string>

#include "doorkit/drop_caller.h"
#include "support/test_door.h"

namespace testing_support {

struct DropExpect {
  std::optional<doorkit::DropKind> kind = std::nullopt;
  std::optional<std::string> real_name = std::nullopt;  // as the file has it
  std::optional<std::string> alias = std::nullopt;
  std::optional<std::string> shown_name =
      std::nullopt;  // the caller's name, chosen and capitalised
  std::optional<std::string> line_rate = std::nullopt;
  std::optional<double> locked_rate = std::nullopt;
  std::optional<int> port = std::nullopt;
  std::optional<double> minutes = std::nullopt;  // after DOORTIME's cap
  std::optional<bool> ansi = std::nullopt;
  std::optional<std::string> security = std::nullopt;
  std::optional<std::string> node = std::nullopt;
  std::optional<std::string> board = std::nullopt;  // the board's name
  std::optional<double> open_rate = std::nullopt;   // the rate the port was opened at
  std::optional<std::string> drop_file =
      std::nullopt;  // the path from the command line, upper-cased
};

// Checks each field expect sets.
void ExpectDropRead(const TestDoor& door, const DropExpect& expect);

}  // namespace testing_support
