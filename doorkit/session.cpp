#include "doorkit/session.h"

namespace doorkit {

std::string& DropTable::operator()(int column, int row) {
  if (column < 0 || column > 1 || row < 0 || row >= kRows)
    throw platform::DoorError(platform::kSubscriptOutOfRange, 0, "drop table cell out of range");
  return cells_[column][row];
}

const std::string& DropTable::operator()(int column, int row) const {
  return const_cast<DropTable&>(*this)(column, row);
}

}  // namespace doorkit
