#include "game/cards.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "game/box_chars.h"

namespace game {

namespace {

constexpr int kTableSize = 52;

// One row of a fan: neighbouring frame texts are joined so that each run goes out behind a
// single colour sequence; texts in the suit's colour go through SuitPrint. Flush prints
// what is left (never from a destructor: a print may end the program by throwing).
class FanRow {
 public:
  FanRow(doorkit::Output& output, Cards& cards, int suit)
      : output_(output), cards_(cards), suit_(suit) {}

  void Frame(std::string_view text) { frame_ += text; }
  // Pending frame text goes out first to keep the row in left-to-right order. The text is taken by
  // value because SuitPrint consumes its argument, and DrawFan passes SuitSymbol itself, which it
  // must not lose.
  void Face(std::string text) {
    Flush();
    cards_.SuitPrint(text, suit_);
  }
  void Flush() {
    // The print consumes frame_, so the next run starts empty.
    if (!frame_.empty()) output_.PrintBlueOnWhite(frame_);
  }

 private:
  doorkit::Output& output_;
  Cards& cards_;
  int suit_;
  std::string frame_;
};

}  // namespace

Cards::Cards(doorkit::DoorServices kit) : kit_(kit) { SetOutlinePieces(); }

std::string Cards::RankText(int rank) {
  switch (rank) {
    case 1:
      return "A";
    case 11:
      return "J";
    case 12:
      return "Q";
    case 13:
      return "K";
    default:
      return std::to_string(rank);
  }
}

// The bytes do not rise with the suit number: code page 437 orders them hearts, diamonds, clubs,
// spades, while suits here run hearts, spades, diamonds, clubs.
void Cards::SetSuitSymbol(int suit) {
  switch (suit) {
    case 1:
      SuitSymbol = "\x03";
      break;
    case 2:
      SuitSymbol = "\x06";
      break;
    case 3:
      SuitSymbol = "\x04";
      break;
    case 4:
      SuitSymbol = "\x05";
      break;
    default:
      SuitSymbol.clear();
  }
}

void Cards::SuitPrint(std::string& text, int suit) {
  if (suit == 1 || suit == 3) {
    kit_.output.PrintRedOnWhite(text);
  } else if (suit == 2 || suit == 4) {
    kit_.output.PrintBlackOnWhite(text);
  } else {
    text.clear();  // nothing printed, but the text is consumed like every print's
  }
}

void Cards::SuitPrint(std::string_view text, int suit) {
  std::string copy(text);
  SuitPrint(copy, suit);
}

void Cards::SetOutlinePieces() {
  const std::string line(1, kBoxLine);
  outline.top_left = std::string(1, kBoxTopLeft) + line;
  outline.top_edge = std::string(1, kBoxTopLeft) + std::string(6, kBoxLine) + kBoxTopRight;
  outline.bottom_left = std::string(1, kBoxBottomLeft) + line;
  outline.bottom_edge = std::string(1, kBoxBottomLeft) + std::string(6, kBoxLine) + kBoxBottomRight;
  outline.side = std::string(1, kBoxSide);
  outline.line = line;
}

void Cards::ShuffleAndDeal() {
  kit_.output.PrintYellow(" Shuffling Deck..... ");
  kit_.output.NewLine();
  for (int s = 1; s <= 4; ++s) {
    for (int r = 1; r <= 13; ++r) {
      Card& entry = HandCards[13 * (s - 1) + r];
      entry.Rank = r;
      entry.Suit = s;
    }
  }
  DealHand();
}

// Expects the full pack in HandCards, as ShuffleAndDeal leaves it, because the shuffle can only
// move what is there. The hand then comes from Deck entries 52 down to 48, leaving CardsLeft at
// 47.
void Cards::DealHand() {
  ShuffleDeck(Deck, kTableSize);
  CardsLeft = static_cast<int>(
      std::count_if(Deck.begin() + 1, Deck.end(), [](const Card& c) { return c.Rank != 0; }));
  for (int p = 1; p <= 5; ++p) {
    Card top = TakeTopCard();
    // Hold is not copied: a DROP mark from the last hand travels into Deck with its card, while
    // the swap has left a blank entry with Hold 0 here.
    HandCards[p].Rank = top.Rank;
    HandCards[p].Suit = top.Suit;
  }
}

void Cards::ShuffleDeck(CardTable& target, int count) { ShuffleFrom(HandCards, target, count); }

void Cards::ShuffleFrom(CardTable& source, CardTable& target, int count) {
  for (int e = 1; e <= kTableSize; ++e) target[e] = Card{};
  const int available = static_cast<int>(
      std::count_if(source.begin() + 1, source.end(), [](const Card& c) { return c.Rank != 0; }));
  const int n = std::clamp(count, 0, available);
  for (int c = 1; c <= n; ++c) {
    int d = 0;
    do {
      kit_.machine.random.ReseedFromClock(kit_.machine.clock.Now());
      const double r = kit_.machine.random.Next();
      // Maps the draw to an entry from 1 to 52: 0.5 gives floor(26) + 1 = 27. An empty entry is
      // drawn again, which ends because n never exceeds the cards available.
      d = std::clamp(static_cast<int>(std::floor(r * kTableSize)) + 1, 1, kTableSize);
    } while (source[d].Rank == 0);
    // target[c] was cleared above, so the swap leaves source[d] blank and no card can be moved
    // twice. Source and target must be different tables.
    std::swap(target[c], source[d]);
  }
}

Card Cards::TakeTopCard() {
  if (CardsLeft < 1 || CardsLeft > kTableSize) RefillDeck();
  Card top = Deck[CardsLeft];
  Deck[CardsLeft] = Card{};
  --CardsLeft;
  return top;
}

void Cards::RefillDeck() {
  CardTable fresh{};
  int n = 0;
  for (int s = 1; s <= 4; ++s) {
    for (int r = 1; r <= 13; ++r) {
      const bool in_hand = std::any_of(HandCards.begin() + 1, HandCards.begin() + 6,
                                       [&](const Card& c) { return c.Rank == r && c.Suit == s; });
      if (!in_hand) fresh[++n] = Card{r, s};
    }
  }
  ShuffleFrom(fresh, Deck, n);
  CardsLeft = n;
}

void Cards::ReplaceCard(int i) {
  if (i < 1 || i > 5) return;
  Card top = TakeTopCard();
  HandCards[i] = Card{top.Rank, top.Suit};
}

void Cards::ViewDeck(int top_row, int left_column) {
  kit_.output.ClearScreen();
  const int left = std::clamp(CardsLeft, 0, kTableSize);
  for (int s = 1; s <= 4; ++s) {
    std::array<int, 13> ranks{};
    int n = 0;
    for (int e = 1; e <= left; ++e) {
      const Card& c = Deck[e];
      if (c.Suit == s && c.Rank >= 1 && c.Rank <= 13 && n < 13) ranks[n++] = c.Rank;
    }
    bool exchanged = true;
    while (exchanged) {
      exchanged = false;
      for (int i = 0; i + 1 < n; ++i) {
        if (ranks[i] > ranks[i + 1]) {
          std::swap(ranks[i], ranks[i + 1]);
          exchanged = true;
        }
      }
    }
    // A suit with no card left keeps its block blank: the suit above then shows whole.
    if (n > 0) DrawFan(ranks, n, s, top_row + 3 * s, left_column);
  }
  // The last block ends at top_row + 17, so the cursor goes on the row below it.
  kit_.output.Locate(top_row + 12 + 6, left_column + 10);
}

void Cards::DrawFan(const std::array<int, 13>& ranks, int n, int suit, int r, int c) {
  auto& out = kit_.output;
  SetSuitSymbol(suit);
  const int last = ranks[n - 1];
  const bool last_ten = last == 10;
  const std::string& side = outline.side;
  const std::string closing = std::string(last_ten ? 4 : 5, ' ') + side;

  auto edge = [&](const std::string& piece, const std::string& whole) {
    std::string text;
    for (int k = 0; k + 1 < n; ++k) text += piece + (ranks[k] == 10 ? outline.line : "");
    text += whole;
    return text;
  };

  out.Locate(r, c);
  out.PrintBlueOnWhite(edge(outline.top_left, outline.top_edge));

  out.Locate(r + 1, c);
  {
    FanRow row(out, *this, suit);
    for (int k = 0; k + 1 < n; ++k) {
      row.Frame(side);
      row.Face(RankText(ranks[k]));
    }
    row.Frame(side);
    row.Face(RankText(last));
    row.Frame(closing);
    row.Flush();
  }

  out.Locate(r + 2, c);
  {
    FanRow row(out, *this, suit);
    for (int k = 0; k + 1 < n; ++k) {
      row.Frame(side);
      row.Face(SuitSymbol + (ranks[k] == 10 ? " " : ""));
    }
    row.Frame(side);
    row.Face(SuitSymbol + (last_ten ? " " : ""));
    row.Frame(closing);
    row.Flush();
  }

  out.Locate(r + 3, c);
  {
    FanRow row(out, *this, suit);
    for (int k = 0; k + 1 < n; ++k) row.Frame(side + (ranks[k] == 10 ? "  " : " "));
    row.Frame(side + "     ");
    row.Face(SuitSymbol);
    row.Frame(side);
    row.Flush();
  }

  out.Locate(r + 4, c);
  {
    FanRow row(out, *this, suit);
    for (int k = 0; k + 1 < n; ++k) row.Frame(side + (ranks[k] == 10 ? "  " : " "));
    row.Frame(side + (last_ten ? "    " : "     "));
    row.Face(RankText(last));
    row.Frame(side);
    row.Flush();
  }

  out.Locate(r + 5, c);
  out.PrintBlueOnWhite(edge(outline.bottom_left, outline.bottom_edge));
}

}  // namespace game
