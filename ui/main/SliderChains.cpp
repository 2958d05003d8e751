// The seven chains of sliders (Shift): while a chain is active, moving one slider of the group
// moves the others from the values captured when the chain started.
#include <QLabel>
#include <QToolButton>
#include <cmath>
#include <cstring>

#include "ui/main/ControlColumn.h"

namespace kv::ui {

namespace {

// group is the number the chain is known by; names holds up to four slider names, with unused
// slots nullptr. Two entries share group 7, one for each set of four saturation sliders.
struct ChainGroup {
  int group;
  std::array<const char*, 4> names;
};

// Each name occurs once, so the first match found by ChainOf is the only one, and its index
// selects the slot of captures_.
constexpr ChainGroup kChains[] = {
    {1, {"BlendenTrackBar", "BalanceTrackBar", nullptr, nullptr}},
    {2, {"rTrackBar", "gTrackBar", "bTrackBar", nullptr}},
    {3, {"SchwarzRTrackbar", "SchwarzGTrackBar", "SchwarzBTrackBar", nullptr}},
    {4, {"SWrTrackBar", "SWgTrackBar", "SWbTrackBar", nullptr}},
    {5, {"RahmenBreite1TrackBar", "RahmenBreite2TrackBar", "RahmenBreite3TrackBar", nullptr}},
    {6, {"RahmenTransp1Trackbar", "RahmenTransp2Trackbar", "RahmenTransp3Trackbar", nullptr}},
    {7, {"SatRTrackBar", "SatYTrackbar", "SatGTrackbar", "SatBTrackbar"}},
    {7, {"SatOTrackbar", "SatG2Trackbar", "SatSTrackbar", "SatMTrackbar"}},
};

// Linear search that skips the nullptr slots; a slider outside every chain gives nullptr.
const ChainGroup* ChainOf(const char* name) {
  for (const ChainGroup& chain : kChains)
    for (const char* member : chain.names)
      if (member && std::strcmp(member, name) == 0) return &chain;
  return nullptr;
}

// Gives the slot 0..3 of the name in this chain, or -1 when the name is not a member.
int IndexIn(const ChainGroup& chain, const char* name) {
  for (int i = 0; i < 4; ++i)
    if (chain.names[static_cast<size_t>(i)] && std::strcmp(chain.names[static_cast<size_t>(i)], name) == 0) return i;
  return -1;
}

}  // namespace

int TControlColumn::GroupOf(const ControlRow& row) const {
  const ChainGroup* chain = ChainOf(row.name);
  return chain ? chain->group : 0;
}

// Captures the values that FollowChain later divides by. Each case below makes the divisor
// nonzero, or FollowChain checks for zero itself.
void TControlColumn::StartChain(const ControlRow& row) {
  const ChainGroup* chain = ChainOf(row.name);
  if (!chain) return;
  // The black point links its channels only while they are separate.
  if (chain->group == 3 && !blackSeparate_->isChecked()) return;
  chain_ = chain->group;
  chainMembers_ = chain;
  const TProcessParams& p = document_.Params();
  // Clears all four slots so that a three-slider chain does not keep a fourth value from an
  // earlier chain.
  captures_ = {};
  switch (chain_) {
    case 2: {
      const double c[3] = {p.Red, p.Green, p.Blue};
      // Ratios of three near-zero values are useless, so a fixed pattern is used instead. Moving
      // red to position 10 gives green lrint(10·0.001/5) = 0 and blue lrint(10·-5/5) = -10.
      if (std::abs(c[0]) < 0.02 && std::abs(c[1]) < 0.02 && std::abs(c[2]) < 0.02) {
        captures_ = {5, 0.001, -5, 0};  // warmer or colder from neutral
      } else {
        // An exact zero becomes 0.001, because it may later be the divisor.
        for (size_t i = 0; i < 3; ++i) captures_[i] = c[i] == 0 ? 0.001 : c[i];
      }
      break;
    }
    case 3: {
      const double black[3] = {p.BlackR, p.BlackG, p.BlackB};
      // Stored in linear light, with a floor of 0.0001, so that case 3 of FollowChain scales the
      // black points linearly and never divides by zero.
      for (size_t i = 0; i < 3; ++i) captures_[i] = std::max(p.Grad.ToLinear(black[i] / 255.0), 0.0001);
      break;
    }
    case 4: {
      const double pos[3] = {static_cast<double>(binding_->Position("SWrTrackBar")),
                             static_cast<double>(binding_->Position("SWgTrackBar")),
                             static_cast<double>(binding_->Position("SWbTrackBar"))};
      // The added 0.1 keeps each integer position off the mean, so no offset is exactly zero. For
      // positions 10, 10, 10 the mean is 10.1 and every offset is -0.1, so the others follow one
      // for one.
      captureMean_ = (pos[0] + pos[1] + pos[2]) / 3 + 0.1;
      for (size_t i = 0; i < 3; ++i) captures_[i] = pos[i] - captureMean_;
      break;
    }
    case 5:
      // A zero width may be captured; case 5 of FollowChain then leaves the others alone.
      for (size_t i = 0; i < 3; ++i) captures_[i] = p.FrameWidth[i];
      break;
    case 6:
      for (size_t i = 0; i < 3; ++i) captures_[i] = p.FrameTransp[i] + 0.001;
      break;
    case 7: {
      // Slot 1 of p.Saturation starts the R/Y/G/B set and slot 5 starts the other set; each set
      // uses four consecutive slots.
      const size_t first = std::strcmp(chain->names[0], "SatRTrackBar") == 0 ? 1 : 5;
      bool neutral = true;
      for (size_t i = 0; i < 4; ++i) {
        const double f = p.Saturation[first + i];
        neutral = neutral && std::abs(f - 1) < 0.02;
        // The deviation from neutral 1 is stored, with an exact 1 replaced by 0.0001 so that it
        // can serve as a divisor.
        captures_[i] = f == 1 ? 0.0001 : f - 1;
      }
      // When all four are within 0.02 of 1, fixed proportions are used. For the first set, moving
      // R to position 60 puts Y at 60 and G and B at 200.
      if (neutral) captures_ = first == 1 ? std::array<double, 4>{30, 30, 100, 100} : std::array<double, 4>{40, 75, 100, 40};
      break;
    }
    default:
      break;
  }
  ShowChainMarks();
}

// Only the release of a slider in the active group ends the chain; releasing any other slider
// leaves it running.
void TControlColumn::EndChain(const ControlRow& row) {
  if (GroupOf(row) == chain_) {
    chain_ = 0;
    chainMembers_ = nullptr;
    ShowChainMarks();
  }
}

void TControlColumn::FollowChain(const char* moved) {
  // chaining_ is true while the Set calls below run, so change callbacks they cause do not chain
  // again.
  if (chain_ == 0 || chaining_ || !chainMembers_) return;
  const auto* chain = static_cast<const ChainGroup*>(chainMembers_);
  const int i = IndexIn(*chain, moved);
  if (i < 0) return;
  chaining_ = true;
  const TProcessParams& p = document_.Params();
  const size_t si = static_cast<size_t>(i);
  auto others = [&](auto&& setOne) {
    for (size_t j = 0; j < 4; ++j)
      if (j != si && chain->names[j]) setOne(j, chain->names[j]);
  };
  switch (chain_) {
    case 1:
      // Only the aperture slider drives the balance. Aperture 1 gives a = 2 and balance -0.7;
      // aperture -1 gives a = 0.5 and balance 1.4, which the factor 2.3 makes 3.22.
      if (i == 0) {
        const double a = std::pow(2.0, p.Aperture);
        double balance = -1.4 * (a - 1) / a;
        if (balance > 0) balance *= 2.3;
        binding_->Set("BalanceTrackBar", balance);
      }
      break;
    case 2:
    case 7: {
      const double pos = binding_->Position(moved);
      others([&](size_t j, const char* name) {
        // Each other slider takes the moved slider's position scaled by the ratio of the captured
        // values. ValueAt turns that position into the row's value.
        const double position = std::lrint(pos * captures_[j] / captures_[si]);
        binding_->Set(name, ValueAt(*FindControlRow(name), static_cast<int>(position)));
      });
      break;
    }
    case 3: {
      const double black[3] = {p.BlackR, p.BlackG, p.BlackB};
      // The moved black point is scaled in linear light and converted back through the gradation
      // to the 0..255 scale.
      const double moving = p.Grad.ToLinear(black[si] / 255.0);
      others([&](size_t j, const char* name) {
        binding_->Set(name, p.Grad.FromLinear(moving * captures_[j] / captures_[si]) * 255.0);
      });
      break;
    }
    case 4: {
      const double pos = binding_->Position(moved);
      others([&](size_t j, const char* name) {
        if (captures_[si] == 0) return;
        // Each slider keeps its captured offset from the mean, scaled by the moved slider's
        // change. With equal offsets, a move from 10 to 14 moves the others to 14 as well.
        const double position = std::lrint(captureMean_ + (pos - captureMean_) * captures_[j] / captures_[si]);
        binding_->Set(name, ValueAt(*FindControlRow(name), static_cast<int>(position)));
      });
      break;
    }
    case 5:
      // With a captured width of zero the others cannot be scaled, so they stay unchanged.
      if (captures_[si] > 0) {
        const double w = p.FrameWidth[si];
        others([&](size_t j, const char* name) { binding_->Set(name, captures_[j] * w / captures_[si]); });
      }
      break;
    case 6: {
      const double t = p.FrameTransp[si];
      // The +0.001 from StartChain makes the divisor nonzero even when that transparency was 0.
      others([&](size_t j, const char* name) { binding_->Set(name, captures_[j] * t / captures_[si]); });
      break;
    }
    default:
      break;
  }
  chaining_ = false;
}

// A small link mark beside each slider of the active chain.
void TControlColumn::ShowChainMarks() {
  // Each caption loses any mark first, and only the members of chainMembers_ get it back.
  // Comparing pointers marks only the active set of group 7; with no chain active, every mark is
  // removed.
  for (const ChainGroup& chain : kChains)
    for (const char* name : chain.names)
      if (name)
        if (QLabel* caption = binding_->Caption(name)) {
          QString text = caption->text();
          // The mark is one UTF-16 unit plus a space, so mid(2) strips exactly the prefix.
          if (text.startsWith(QStringLiteral("⛓ "))) text = text.mid(2);
          const bool linked = chainMembers_ == &chain;
          caption->setText(linked ? QStringLiteral("⛓ ") + text : text);
        }
}

}  // namespace kv::ui
