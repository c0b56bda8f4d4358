#include "game/table.h"

#include <algorithm>

#include "game/box_chars.h"

namespace game {

Table::Table(doorkit::DoorServices kit, Cards& cards) : kit_(kit), cards_(cards) {}

void Table::Shade(int style, bool light, std::string_view text) {
  // Raised: light is bright white, dark is black. Sunken swaps the two.
  if ((style == 0) == light) {
    kit_.output.PrintWhiteOnWhite(text);
  } else {
    kit_.output.PrintBlackOnWhite(text);
  }
}

void Table::DrawBox(int row, int column, int width, int height, int style) {
  auto& out = kit_.output;
  // Held at 0, since a width below 2 would become a huge count once converted to an unsigned type.
  const std::size_t inner = static_cast<std::size_t>(std::max(0, width - 2));
  // Every row's text is built in this one string, which the prints only read.
  std::string text;
  text.reserve(inner + 1);

  out.Locate(row, column);
  text.assign(1, kBoxTopLeft).append(inner, kBoxLine);
  Shade(style, true, text);
  Shade(style, false, std::string_view(&kBoxTopRight, 1));

  // The left side and the blanks share one shade and the right side takes the other, hence two
  // prints a row. A width of 10 is 1 + 8 + 1.
  text.assign(1, kBoxSide).append(inner, ' ');
  for (int j = 1; j <= height - 2; ++j) {
    out.Locate(row + j, column);
    Shade(style, true, text);
    Shade(style, false, std::string_view(&kBoxSide, 1));
  }

  out.Locate(row + height - 1, column);
  Shade(style, true, std::string_view(&kBoxBottomLeft, 1));
  text.assign(inner, kBoxLine).push_back(kBoxBottomRight);
  Shade(style, false, text);
}

void Table::DrawButton(int style) {
  DrawBox(3, 19, 6, 3, style);
  kit_.output.Locate(4, 20);
  kit_.output.PrintBlueOnWhite("DRAW");
}

void Table::HoldLabel(HoldMark hold) {
  if (hold == HoldMark::kHold)
    kit_.output.PrintBlueOnWhite("HOLD");
  else
    kit_.output.PrintBlackOnWhite("DROP");
}

void Table::FramePrint(std::string_view text, int full) {
  if (full == 1) kit_.output.PrintBlueOnWhite(text);
}

void Table::DrawCardFace(CardTable& table, int top_row, int left_column, int index, int full) {
  if (index < 1 || index > 52) return;
  auto& out = kit_.output;
  const Card card = table[index];
  const bool real = card.Rank >= 1 && card.Rank <= 13 && card.Suit >= 1 && card.Suit <= 4;
  const bool ten = real && card.Rank == 10;
  cards_.SetSuitSymbol(card.Suit);
  // An empty entry gets a blank face of the same layout, so no cell is left stale.
  const std::string rank = real ? Cards::RankText(card.Rank) : " ";
  const std::string symbol = real ? cards_.SuitSymbol : " ";
  auto face = [&](std::string text) {
    if (real) {
      cards_.SuitPrint(text, card.Suit);
    } else {
      out.PrintBlueOnWhite(text);
    }
  };
  const std::string side(1, kBoxSide);
  const int r = top_row;
  const int c = left_column;

  if (full == 1) {
    out.Locate(r, c);
    FramePrint(cards_.outline.top_edge, full);
  }

  out.Locate(r + 1, c);
  out.PrintBlueOnWhite(side);
  face(rank);
  out.PrintBlueOnWhite(std::string(ten ? 4 : 5, ' ') + side);

  // Rows r + 2, r + 4 and r + 5 end at column c + 7, where the frame's side follows.
  out.Locate(r + 2, c);
  out.PrintBlueOnWhite(side);
  face(symbol + "     ");
  FramePrint(side, full);

  if (full == 1) {
    out.Locate(r + 3, c);
    FramePrint(side + "      " + side, full);
  }

  out.Locate(r + 4, c);
  out.PrintBlueOnWhite(side + "     ");
  face(symbol);
  FramePrint(side, full);

  out.Locate(r + 5, c);
  out.PrintBlueOnWhite(side + std::string(ten ? 4 : 5, ' '));
  face(rank);
  FramePrint(side, full);

  if (full == 1) {
    out.Locate(r + 6, c);
    FramePrint(cards_.outline.bottom_edge, full);
  }
}

void Table::DrawCardSlot(int i, int full) {
  if (i < 1 || i > 5) return;
  auto& out = kit_.output;
  const int column = SlotColumn(i);
  if (full == 1) DrawBox(7, column, 10, 9, 0);
  DrawCardFace(cards_.HandCards, 8, column + 1, i, full);
  const HoldMark hold = cards_.HandCards[i].Hold;
  DrawBox(16, column, 10, 3, HoldBoxStyle(hold));
  out.Locate(17, column + 3);
  HoldLabel(hold);
  out.Locate(20, column + 5);
  out.PrintGreyOnWhite(std::string(1, static_cast<char>('0' + i)));
}

}  // namespace game
