// A fair deal: many hands dealt by the real shuffle, with the repeatable generator and a clock
// that stands still (so every reseed reads the same value), checked by chi-square tests at a
// significance of 0.001 against a uniform deal and against the exact odds of the hands.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/cards.h"
#include "game/hands.h"
#include "pc/random.h"
#include "support/test_door.h"

namespace {

constexpr double kSignificance = 0.001;
constexpr int kDeals = 10000;

// The regularized upper incomplete gamma function Q(a, x): by its series below a + 1,
// by the continued fraction (modified Lentz) above.
double GammaQ(double a, double x) {
  if (x <= 0) return 1.0;
  const double log_prefix = a * std::log(x) - x - std::lgamma(a);
  if (x < a + 1) {
    double term = 1.0 / a;
    double sum = term;
    for (int n = 1; n < 100000 && term > sum * 1e-16; ++n) {
      term *= x / (a + n);
      sum += term;
    }
    return 1.0 - sum * std::exp(log_prefix);
  }
  constexpr double kTiny = 1e-300;
  double b = x + 1 - a;
  double c = 1 / kTiny;
  double d = 1 / b;
  double h = d;
  for (int i = 1; i < 100000; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1) < 1e-16) break;
  }
  return std::exp(log_prefix) * h;
}

// The chance of a chi-square statistic at least this large with df degrees of freedom.
double PValue(double chi_square, int df) { return GammaQ(df / 2.0, chi_square / 2.0); }

struct Category {
  std::vector<std::string> names;
  double expected = 0;
  long observed = 0;
};

TEST(FairDealTest, PValueMatchesTabledCriticalValues) {
  // Critical values of the chi-square distribution at 0.001, as tabled.
  EXPECT_NEAR(PValue(24.322, 7), 0.001, 2e-6);
  EXPECT_NEAR(PValue(10.828, 1), 0.001, 2e-6);
  EXPECT_NEAR(PValue(149.449, 100), 0.001, 2e-6);
  EXPECT_NEAR(PValue(7.0, 7), 0.4289, 1e-4);
}

TEST(FairDealTest, AStoppedClockDoesNotMakeTheGeneratorCycle) {
  pc::Random random(7);
  std::set<double> seen;
  for (int i = 0; i < 4096; ++i) {
    random.ReseedFromClock(36000.0);
    seen.insert(random.Next());
  }
  EXPECT_EQ(seen.size(), 4096u);
}

TEST(FairDealTest, CardsAndHandsComeAsOftenAsTheOddsSay) {
  testing_support::TestDoor door;
  door.OpenLocal();  // nothing is sent; the clock stands still throughout
  game::Cards cards(door.kit);
  game::Table table(door.kit, cards);
  contest::Players players(door.kit);
  game::Hands hands(door.kit, cards, table, players);

  // The exact number of each hand among the 2,598,960 five-card hands.
  const std::vector<std::pair<std::string, double>> odds = {
      {"  ROYAL  FLUSH  ", 4},      {" Straight Flush ", 36},     {" Four Of A Kind ", 624},
      {"   Full House   ", 3744},   {"      Flush     ", 5108},   {"    Straight    ", 10200},
      {"Three Of A Kind ", 54912},  {"    Two Pair    ", 123552}, {"    One Pair    ", 1098240},
      {"    Nothing     ", 1302540}};
  constexpr double kHands = 2598960;

  // Rare hands pooled, rarest first, until every category expects at least 5.
  std::vector<Category> categories;
  Category pool;
  for (const auto& [name, count] : odds) {
    pool.names.push_back(name);
    pool.expected += kDeals * count / kHands;
    if (pool.expected >= 5) {
      categories.push_back(pool);
      pool = Category{};
    }
  }
  ASSERT_TRUE(pool.names.empty());
  std::map<std::string, Category*> category_of;
  for (auto& category : categories) {
    for (const auto& name : category.names) category_of[name] = &category;
  }

  std::array<std::array<long, 52>, 5> seen{};
  for (int deal = 0; deal < kDeals; ++deal) {
    cards.ShuffleAndDeal();
    for (int p = 1; p <= 5; ++p) {
      const game::Card& c = cards.HandCards[p];
      ASSERT_TRUE(c.Rank >= 1 && c.Rank <= 13 && c.Suit >= 1 && c.Suit <= 4);
      ++seen[p - 1][(c.Suit - 1) * 13 + c.Rank - 1];
    }
    hands.EvaluateHand();
    ASSERT_EQ(category_of.count(hands.HandName), 1u) << hands.HandName;
    ++category_of[hands.HandName]->observed;
  }

  // Every card equally likely in every hand position.
  const double per_cell = kDeals / 52.0;
  double cells_chi = 0;
  for (const auto& position : seen) {
    for (long n : position) cells_chi += (n - per_cell) * (n - per_cell) / per_cell;
  }
  EXPECT_GT(PValue(cells_chi, 5 * 51), kSignificance) << "chi-square " << cells_chi;

  // Hand names as often as their exact odds.
  double hands_chi = 0;
  for (const auto& category : categories) {
    const double diff = category.observed - category.expected;
    hands_chi += diff * diff / category.expected;
  }
  const int df = static_cast<int>(categories.size()) - 1;
  EXPECT_GT(PValue(hands_chi, df), kSignificance) << "chi-square " << hands_chi << ", df " << df;
}

}  // namespace
