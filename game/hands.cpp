#include "game/hands.h"

namespace game {

Hands::Hands(doorkit::DoorServices kit, Cards& cards, Table& table, contest::Players& players)
    : kit_(kit), cards_(cards), table_(table), players_(players) {}

void Hands::EvaluateHand() {
  std::array<Card, 5> cards;
  for (int i = 1; i <= 5; ++i) cards[i - 1] = cards_.HandCards[i];
  shape = ShapeOf(cards);
  ShowHandName(3, 32);
}

void Hands::ShowHandName(int row, int column) {
  table_.DrawBox(row, column, 18, 3, 0);
  kit_.output.Locate(row + 1, column + 1);
  const PayLine line = PayLineOf(shape);
  HandName = line.name;
  PayMultiplier = line.multiplier;
  std::string shown = HandName;  // printing empties its text; HandName stays
  kit_.output.PrintCyan(shown);
}

void Hands::PayHand() {
  contest::PlayerRecord& record = players_.record;
  const Payout payout = PayoutOf(PayMultiplier, players_.Bet, DrawCount);
  record.AddMoney(-payout.stake);
  PayMultiplier = payout.multiplier;
  Winnings = payout.winnings;
  if (Winnings > 0) record.AddMoney(Winnings);
}

}  // namespace game
