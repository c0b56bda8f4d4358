#include "game/hands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace game {

namespace {

constexpr double kInt32Max = std::numeric_limits<std::int32_t>::max();

// A whole number of dollars as an integer, held within int32 (NaN counts as 0).
std::int64_t WholeDollars(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<std::int64_t>(std::floor(std::clamp(value, -kInt32Max - 1, kInt32Max)));
}

}  // namespace

Hands::Hands(doorkit::DoorKit& kit, Cards& cards, Table& table, Players& players)
    : kit_(kit), cards_(cards), table_(table), players_(players) {}

void Hands::EvaluateHand() {
  EvalHand = {};
  for (int i = 1; i <= 5; ++i) {
    EvalHand[i].Rank = cards_.HandCards[i].Rank;
    EvalHand[i].Suit = cards_.HandCards[i].Suit;
  }

  // Bubble sort by rank, lowest first; equal ranks keep their order.
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (int i = 1; i <= 4; ++i) {
      if (EvalHand[i].Rank > EvalHand[i + 1].Rank) {
        std::swap(EvalHand[i], EvalHand[i + 1]);
        exchanged = true;
      }
    }
  }

  FlushRun = 0;
  for (int i = 1; i <= 4; ++i) {
    if (EvalHand[i].Suit == 0) continue;
    if (EvalHand[i].Suit != EvalHand[i + 1].Suit) break;
    ++FlushRun;
  }

  StraightRun = 0;
  int n = 5;
  if (EvalHand[1].Rank != 0) {
    if (EvalHand[1].Rank == 1 && EvalHand[5].Rank == 13) {
      EvalHand[6].Rank = 14;  // the ace also stands above the king
      n = 6;
      StraightRun = 1;
    }
    for (int i = n; i >= n - 3; --i) {
      StraightRun += EvalHand[i].Rank - EvalHand[i - 1].Rank == 1 ? 1 : -1;
    }
  }

  std::array<int, 14> counts{};
  for (int i = 1; i <= 5; ++i) {
    const int rank = EvalHand[i].Rank;
    if (rank >= 0 && rank <= 13) ++counts[rank];
  }
  int highest = 0;
  int distinct = 0;
  int total = 0;
  for (int rank = 1; rank <= 13; ++rank) {
    highest = std::max(highest, counts[rank]);
    if (counts[rank] > 0) ++distinct;
    total += counts[rank];
  }
  const int extra = total - distinct;

  PairsFound = 0;
  KindFound = 0;
  FullHouseFound = 0;
  if (extra > 0) {
    if (highest == 2 && extra == 1) PairsFound = 1;
    if (highest == 2 && extra > 1) PairsFound = 2;
    if (highest == 3 && extra <= 2) KindFound = 3;
    if (highest == 3 && extra == 3) FullHouseFound = 1;
    if (highest == 4 && extra == 3) KindFound = 4;
  }

  ShowHandName(3, 32);
}

void Hands::ShowHandName(int row, int column) {
  table_.DrawBox(row, column, 18, 3, 0);
  kit_.output.Locate(row + 1, column + 1);

  PayMultiplier = 0;
  HandName = "    Nothing     ";
  auto set = [this](const char* name, double multiplier) {
    HandName = name;
    PayMultiplier = multiplier;
  };
  if (PairsFound == 1) set("    One Pair    ", 1);
  if (PairsFound == 2) set("    Two Pair    ", 2);
  if (FlushRun == 4) set("      Flush     ", 10);
  if (KindFound == 3) set("Three Of A Kind ", 4);
  if (FullHouseFound == 1) set("   Full House   ", 15);
  if (KindFound == 4) set(" Four Of A Kind ", 20);
  if (StraightRun >= 4) {
    set("    Straight    ", 5);
    if (FlushRun == 4) {
      set(" Straight Flush ", 25);
      if (StraightRun == 5) set("  ROYAL  FLUSH  ", 30);
    }
  }

  std::string shown = HandName;  // printing empties its text; HandName stays
  kit_.output.PrintCyan(shown);
}

void Hands::PayHand() {
  PlayerRecord& record = players_.Record;
  Winnings = 0;
  const std::int64_t bet = WholeDollars(players_.Bet);
  record.AddMoney(-bet);
  if (DrawCount > 1) PayMultiplier *= 0.5;
  const double product = PayMultiplier * static_cast<double>(bet);
  if (product > 1) {
    // Money is held within int32, so winnings beyond it change nothing more.
    Winnings = static_cast<int>(std::min(std::floor(product), kInt32Max));
    record.AddMoney(Winnings);
  }
}

}  // namespace game
