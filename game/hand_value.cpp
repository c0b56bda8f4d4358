/*
 * Turns five cards into a shape, the shape into a pay line, and the pay line's multiplier with a
 * bet into whole dollars. ShapeOf works on a sorted copy and counts suits, steps and equal ranks
 * separately; PayLineOf then settles which of the overlapping results names the hand. PayoutOf
 * knows nothing of the cards, so its caller must bring the multiplier over.
 */
#include "game/hand_value.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace game {

namespace {

constexpr double kInt32Max = std::numeric_limits<std::int32_t>::max();

// A whole number of dollars as an integer, held within int32 (NaN counts as 0).
std::int64_t WholeDollars(double value) {
  // NaN has to be caught first: clamp would let it through, and converting it to an integer is
  // undefined.
  if (std::isnan(value)) return 0;
  return static_cast<std::int64_t>(std::floor(std::clamp(value, -kInt32Max - 1, kInt32Max)));
}

}  // namespace

HandShape ShapeOf(const std::array<Card, 5>& cards) {
  HandShape shape;
  std::array<Card, 7>& sorted = shape.sorted;
  for (int i = 1; i <= 5; ++i) {
    sorted[i].Rank = cards[i - 1].Rank;
    sorted[i].Suit = cards[i - 1].Suit;
  }

  // Bubble sort by rank, lowest first; equal ranks keep their order.
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (int i = 1; i <= 4; ++i) {
      if (sorted[i].Rank > sorted[i + 1].Rank) {
        std::swap(sorted[i], sorted[i + 1]);
        exchanged = true;
      }
    }
  }

  // Neighbours of one suit are counted, so five alike give 4. A suit of 0 adds nothing, and the
  // first change of suit ends the count.
  for (int i = 1; i <= 4; ++i) {
    if (sorted[i].Suit == 0) continue;
    if (sorted[i].Suit != sorted[i + 1].Suit) break;
    ++shape.flush_run;
  }

  int n = 5;
  if (sorted[1].Rank != 0) {
    // Ranks 1, 10, 11, 12, 13 start at 1 and gain four steps from row 6 down to row 3, which makes
    // 5. Ranks 1 to 5 gain four steps from 0, which makes 4. A step other than 1 takes one away,
    // so a broken run stays below 4.
    if (sorted[1].Rank == 1 && sorted[5].Rank == 13) {
      sorted[6].Rank = 14;  // the ace also stands above the king
      n = 6;
      shape.straight_run = 1;
    }
    for (int i = n; i >= n - 3; --i) {
      shape.straight_run += sorted[i].Rank - sorted[i - 1].Rank == 1 ? 1 : -1;
    }
  }

  std::array<int, 14> counts{};
  for (int i = 1; i <= 5; ++i) {
    const int rank = sorted[i].Rank;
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
  // Cards beyond the first of their rank: two pairs give 5 - 3 = 2, a full house and four of a
  // kind both give 5 - 2 = 3. The highest count tells the last two apart.
  const int extra = total - distinct;
  if (extra > 0) {
    if (highest == 2 && extra == 1) shape.pairs = 1;
    if (highest == 2 && extra > 1) shape.pairs = 2;
    if (highest == 3 && extra <= 2) shape.kind = 3;
    if (highest == 3 && extra == 3) shape.full_house = 1;
    if (highest == 4 && extra == 3) shape.kind = 4;
  }
  return shape;
}

PayLine PayLineOf(const HandShape& shape) {
  // The tests run from general to special and the last match wins, so a straight that is also a
  // flush replaces both names.
  PayLine line{"    Nothing     ", 0};
  auto set = [&line](const char* name, double multiplier) { line = {name, multiplier}; };
  if (shape.pairs == 1) set("    One Pair    ", 1);
  if (shape.pairs == 2) set("    Two Pair    ", 2);
  if (shape.flush_run == 4) set("      Flush     ", 10);
  if (shape.kind == 3) set("Three Of A Kind ", 4);
  if (shape.full_house == 1) set("   Full House   ", 15);
  if (shape.kind == 4) set(" Four Of A Kind ", 20);
  if (shape.straight_run >= 4) {
    set("    Straight    ", 5);
    if (shape.flush_run == 4) {
      set(" Straight Flush ", 25);
      if (shape.straight_run == 5) set("  ROYAL  FLUSH  ", 30);
    }
  }
  return line;
}

Payout PayoutOf(double multiplier, double bet, int draw_count) {
  Payout payout;
  payout.stake = WholeDollars(bet);
  payout.multiplier = draw_count > 1 ? multiplier * 0.5 : multiplier;
  // A bet of 25 on one pair after a draw gives 0.5 * 25 = 12.5, which pays 12.
  const double product = payout.multiplier * static_cast<double>(payout.stake);
  // Money is held within int32, so winnings beyond it change nothing more.
  if (product > 1) payout.winnings = static_cast<int>(std::min(std::floor(product), kInt32Max));
  return payout;
}

}  // namespace game
