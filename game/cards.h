#pragma once
// The cards: how a card is coded and written, the hand and the shuffled deck, building and
// shuffling a fresh deck, dealing, replacing a dropped card and the VIEW screen.

#include <array>
#include <string>

#include "doorkit/door_services.h"
#include "game/card.h"

namespace game {

// The card outline pieces, code page 437 box-drawing bytes.
struct OutlinePieces {
  std::string top_left;     // "┌─"
  std::string top_edge;     // "┌──────┐"
  std::string bottom_left;  // "└─"
  std::string bottom_edge;  // "└──────┘"
  std::string side;         // "│"
  std::string line;         // "─"
};

class Cards {
 public:
  explicit Cards(doorkit::DoorServices kit);

  static std::string RankText(int rank);
  // Sets SuitSymbol from a suit (code page 437 bytes 3, 6, 4, 5).
  void SetSuitSymbol(int suit);
  // Prints text in the suit's colour; nothing for a suit outside 1 to 4.
  void SuitPrint(std::string& text, int suit);
  void SuitPrint(std::string_view text, int suit);
  // Sets the outline pieces (the main menu does this once on entry).
  void SetOutlinePieces();

  void ShuffleAndDeal();
  void DealHand();
  void ShuffleDeck(CardTable& target, int count);
  void ReplaceCard(int i);
  void ViewDeck(int top_row, int left_column);

  CardTable HandCards{};
  CardTable Deck{};
  int CardsLeft = 0;
  std::string SuitSymbol;
  OutlinePieces outline;

 private:
  // Moves the cards of source entries 1 to 52 into target entries 1 to count in random
  // order; count is held to the number of cards the source holds, so it always ends.
  void ShuffleFrom(CardTable& source, CardTable& target, int count);
  // Takes the top card off the deck; an empty deck is first refilled by RefillDeck.
  Card TakeTopCard();
  // A fresh shuffled deck of every card not in hand entries 1 to 5.
  void RefillDeck();
  // Draws the fan of one suit's ranks (sorted) as the block at row r, column c.
  void DrawFan(const std::array<int, 13>& ranks, int n, int suit, int r, int c);

  doorkit::DoorServices kit_;
};

}  // namespace game
