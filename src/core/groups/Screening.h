// The screening list of a group: who reaches the threshold on a clinical scale, or has an invalid
// protocol, highest T first.
#pragma once

#include "core/groups/Group.h"

#include <QList>
#include <QString>
#include <vector>

namespace Groups {

inline constexpr int kDefaultThreshold = 70;  // the usual mark of a clinically raised scale
inline constexpr int kModerateThreshold = 60;

// A clinical scale at or above the threshold: its report column (3..12) and Chinese T-score.
struct Flag {
  int column = 0;
  int t = 0;
  QString label;  // the scale's name as the report reads it ("Hs", "Hs+0.5K")
};

struct ScreenEntry {
  const Member* member = nullptr;
  QList<Flag> flags;  // highest first; equal ones in the report's order (Hs D Hy …)
  int highest = 0;    // the highest clinical Chinese T-score
};

// The members to follow up, sorted by their highest clinical T-score (then by serial number).
std::vector<ScreenEntry> screen(const std::vector<Member>& members, int threshold);
// The flags as text: "Sc 78、Pt 72"; "—" when only the protocol is invalid.
QString flagsText(const ScreenEntry& entry);

// The headings and the rows of the list, shared by the window, the printout and the CSV.
QStringList screenHeadings();
QStringList screenRow(const ScreenEntry& entry);

// Writes the list to path as UTF-8 CSV with a byte-order mark, whole or not at all.
bool writeScreenCsv(const QString& path, const std::vector<ScreenEntry>& entries, QString* error);

}  // namespace Groups
