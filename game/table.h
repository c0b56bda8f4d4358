#pragma once
// Drawing the table: bevelled boxes, the DRAW button, HOLD/DROP labels, card faces and
// whole card slots, all through the door kit's print routines.

#include <string>

#include "doorkit/door_services.h"
#include "game/cards.h"

namespace game {

class Table {
 public:
  Table(doorkit::DoorServices kit, Cards& cards);

  // Style 0 raised, any other sunken.
  void DrawBox(int row, int column, int width, int height, int style);
  void DrawButton(int style);
  void HoldLabel(HoldMark hold);
  // The style of the box under a card: raised for HOLD, sunken for DROP.
  static int HoldBoxStyle(HoldMark hold) { return hold == HoldMark::kDrop ? 1 : 0; }
  // Prints text with PrintBlueOnWhite only when full is 1.
  void FramePrint(std::string_view text, int full);
  void DrawCardFace(CardTable& table, int top_row, int left_column, int index, int full);
  void DrawCardSlot(int i, int full);
  // Left column of card slot i: 14 + 11 * (i - 1).
  static int SlotColumn(int i) { return 14 + 11 * (i - 1); }

 private:
  // Prints text in the light (bright) or dark shade of a box of the given style.
  void Shade(int style, bool light, std::string_view text);

  doorkit::DoorServices kit_;
  Cards& cards_;
};

}  // namespace game
