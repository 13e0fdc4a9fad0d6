/*
 * Works out maintenance texts from data already read from the library. Model codes are sorted into
 * frame classes by their first letter and counted by variant. That gives a family and the units
 * used out of 16, from which the lines about frames that can still be added are derived. The
 * post-installation lines set a calibration verdict against each high-density frame. The I/O
 * station lines label each station entry, and IoStationProblem says what a test of one station
 * lacks.
 */
#include "app/MurPxMaintenance.h"

#include <algorithm>
#include <span>

namespace {

// Eight spaces begin each indented report line.
constexpr QLatin1String kIndent("        ");

/// Frame units taken by 0, 1, 2 ... high-density frames of each model.
constexpr std::array<int, 6> kVc9Units = {0, 3, 6, 9, 12, 15};
// Each entry is the total units used by that many frames, indexed by count.
constexpr std::array<int, 7> kVa9Units = {0, 3, 5, 8, 10, 13, 15};
constexpr int kFrameUnits = 16;

/// A budget table entry; a count past the table's end takes its last entry.
int Units(std::span<const int> table, int n) {
  // The count is clamped to the table: for kVc9Units, n = 9 reads entry 5 (15 units) and n = -1
  // reads entry 0.
  return table[static_cast<size_t>(std::clamp(n, 0, static_cast<int>(table.size()) - 1))];
}
// No clamping here; the loops use it to stop at the table's end.
bool IsEntry(std::span<const int> table, int n) { return n >= 0 && n < static_cast<int>(table.size()); }

/// One frame class: its count and display name.
struct FrameClass {
  char letter;
  int count = 0;
  QString name;
  // The first model sets the name. A later differing code with the same second character gives its
  // first two characters plus 'x' ("KA1" then "KA2" give "KAx"), and otherwise the letter plus
  // "xx" ("KAx" then "KC1" give "Kxx").
  void Add(const std::string& model) {
    const QString code = QString::fromLatin1(model.c_str());
    if (count++ == 0) {
      name = code;
    } else if (code != name) {
      name = name.size() >= 2 && code.size() >= 2 && name[1] == code[1]
                 ? name.left(2) + QLatin1Char('x')
                 : QString(QLatin1Char(letter)) + QStringLiteral("xx");
    }
  }
};

// A count below 2 uses the singular, so zero reads "0 Kxx frame".
QString FrameLine(int count, const QString& name) {
  return kIndent + (count < 2 ? QStringLiteral("%1 %2 frame") : QStringLiteral("%1 %2 frames"))
                       .arg(count)
                       .arg(name);
}

/// The lines for adding frames of one model (table, current count n).
void SingleModelLines(QStringList& out, const QString& model, std::span<const int> table, int n, int free,
                      const QString& others) {
  // f is every unit this model could hold: the free units plus those its n frames already use.
  // With n = 1 and free = 5, f = 8; adding 1 needs 6 units and leaves 2 for the others, while
  // adding 2 needs 9, so the loop stops.
  const int f = free + Units(table, n);
  int last = 0;
  for (int i = 1; IsEntry(table, n + i) && f >= table[static_cast<size_t>(n + i)]; ++i) {
    const QString head = i == 1 ? QStringLiteral("if %1 %2 frame is added") : QStringLiteral("if %1 %2 frames are added");
    out << kIndent + head.arg(i).arg(model) +
               QStringLiteral(", up to %1 number of %2 frames can also be added")
                   .arg(f - table[static_cast<size_t>(n + i)])
                   .arg(others);
    last = i;
  }
  // There are three outcomes: a limit once any addition fits, only other frames when units remain
  // free, or no additions at all.
  if (last > 0) {
    out << kIndent + QStringLiteral("more than %1 %2 frames are not supported with current configuration")
                         .arg(last)
                         .arg(model);
  } else if (free != 0) {
    out << kIndent + QStringLiteral("no %1 frames can be added, but up to %2 number of %3 frames can also be added")
                         .arg(model)
                         .arg(free)
                         .arg(others);
  } else {
    out << QStringLiteral("no frames can be added\n");
  }
}

/// The lines for adding frames of both models.
void CombinedLines(QStringList& out, int nVc9, int nVa9, int free) {
  const int f = free + Units(kVc9Units, nVc9) + Units(kVa9Units, nVa9);
  int lastI = 0, lastJ = 0;
  // The outer loop adds VC9 frames, and the inner loop adds VA9 frames within what is left. With
  // no dense frames and free = 10, i = 1 lists j = 1 and 2 (4 and 2 left), i = 2 lists j = 1 (1
  // left), and i = 3 fits no VA9 frame, so the loop stops with lastI = 2 and lastJ = 1.
  for (int i = 1; IsEntry(kVc9Units, nVc9 + i) && kVc9Units[static_cast<size_t>(nVc9 + i)] <= f; ++i) {
    const int h = f - kVc9Units[static_cast<size_t>(nVc9 + i)];
    bool any = false;
    for (int j = 1; IsEntry(kVa9Units, nVa9 + j) && kVa9Units[static_cast<size_t>(nVa9 + j)] <= h; ++j) {
      out << kIndent + QStringLiteral("if %1 VC9 and %2 VA9 frames are added, up to %3 number of Rxx frames "
                                      "can also be added")
                           .arg(i)
                           .arg(j)
                           .arg(h - kVa9Units[static_cast<size_t>(nVa9 + j)]);
      lastI = i;
      // lastJ is the j of the last line written, not the largest j listed.
      lastJ = j;
      any = true;
    }
    if (!any) break;
  }
  if (lastI > 0) {
    out << kIndent + QStringLiteral("more than %1 VC9 and %2 VA9 frames are not supported with current "
                                    "configuration")
                         .arg(lastI)
                         .arg(lastJ);
  }
}

}  // namespace

QStringList PreInstallationLines(const std::vector<std::string>& models) {
  // These names stay as they are only when a class has no frames; the first Add replaces them.
  FrameClass base{'K', 0, QStringLiteral("Kxx")};
  FrameClass expansion{'R', 0, QStringLiteral("Rxx")};
  FrameClass dense{'V', 0, QStringLiteral("Vxx")};
  int nKA = 0, nKC = 0, nRA = 0, nRC = 0, nVA9 = 0, nVC9 = 0;
  for (const std::string& m : models) {
    // Empty codes are skipped, and codes with any other first letter are counted in no class.
    if (m.empty()) continue;
    // A one-character code gets '\0', which matches no variant, so its class can match neither
    // family.
    const char second = m.size() > 1 ? m[1] : '\0';
    switch (m[0]) {
      case 'K':
        base.Add(m);
        nKA += second == 'A';
        nKC += second == 'C';
        break;
      case 'R':
        expansion.Add(m);
        nRA += second == 'A';
        // For expansion frames, 'B' counts with the 'C' variant.
        nRC += second == 'C' || second == 'B';
        break;
      case 'V':
        dense.Add(m);
        nVA9 += second == 'A';
        nVC9 += second == 'C';
        break;
      default:
        break;
    }
  }
  enum class Family { Va9, Vc9, Mixed };
  Family family = Family::Mixed;
  // The family is Va9 only when every frame of every class is of the 'A' variant. With no frames
  // at all, this test matches first. Otherwise, the dense name keeps what Add built.
  if (nKA == base.count && nRA == expansion.count && nVA9 == dense.count) {
    family = Family::Va9;
    dense.name = QStringLiteral("VA9");
  } else if (nKC == base.count && nRC == expansion.count && nVC9 == dense.count) {
    family = Family::Vc9;
    dense.name = QStringLiteral("VC9");
  }

  QStringList out{QStringLiteral("The library is configured with the following active frames:"), QString()};
  out << FrameLine(base.count, base.name) << FrameLine(expansion.count, expansion.name);
  if (nVC9 > 0 && nVA9 > 0) {
    out << kIndent + QStringLiteral("%1 %2 frames (%3 VC9, %4 VA9)").arg(dense.count).arg(dense.name).arg(nVC9).arg(nVA9);
  } else {
    out << FrameLine(dense.count, dense.name);
  }
  out << QString() << QString()
      << QStringLiteral("The following frames can be added while staying within the currently supported slot "
                        "limit:")
      << QString();

  // Dense frames use their tables, and each base or expansion frame uses one unit. With 1 K, 2 R
  // and 2 VC9 frames, 6 + 0 + 2 + 1 = 9 units are used, leaving 7 free; more than 16 used leaves
  // 0.
  const int used = Units(kVc9Units, nVC9) + Units(kVa9Units, nVA9) + expansion.count + base.count;
  const int free = used > kFrameUnits ? 0 : kFrameUnits - used;
  // A Va9 family lists only VA9 additions and a Vc9 family only VC9 additions; a mixed one lists
  // both and their combinations.
  if (family != Family::Va9) SingleModelLines(out, QStringLiteral("VC9"), kVc9Units, nVC9, free, expansion.name);
  if (family != Family::Vc9) SingleModelLines(out, QStringLiteral("VA9"), kVa9Units, nVA9, free, expansion.name);
  if (family == Family::Mixed) CombinedLines(out, nVC9, nVA9, free);
  return out;
}

QString CalibrationVerdict(int64_t d) {
  if (d >= 1260 && d <= 1280) return QStringLiteral("Pass");
  const bool high = d > 1280;
  // The offset from 1270 is in tenths: d = 1291 gives "Fail (+2.1)" and d = 1250 gives "Fail
  // (-2.0)".
  const int64_t off = high ? d - 1270 : 1270 - d;
  return QStringLiteral("%1 (%2%3.%4)")
      .arg(QStringLiteral("Fail"), high ? QStringLiteral("+") : QStringLiteral("-"))
      .arg(off / 10)
      .arg(off % 10);
}

QStringList PostInstallationLines(const std::vector<std::string>& models,
                                  const std::array<uint32_t, 32>& values) {
  QStringList out;
  // Frame c's calibration block holds values c - 1 and c + 15 (from 0).
  for (size_t c = 1; c <= models.size() && c <= 16; ++c) {
    const std::string& model = models[c - 1];
    if (model.empty()) break;
    QString verdict = QStringLiteral("Skip");
    if (model[0] != 'K' && model[0] != 'R') {
      // Every frame not of class K or R gets a verdict from its second value minus its first.
      verdict = CalibrationVerdict(static_cast<int64_t>(values[c + 15]) - static_cast<int64_t>(values[c - 1]));
    }
    out << QStringLiteral("Frame %1:  %2   - %3").arg(c).arg(QString::fromLatin1(model.c_str()), verdict);
  }
  // The advice is added even when no frame line was written.
  out << QString() << QStringLiteral("Please upgrade your Firmware.");
  return out;
}

std::optional<uint32_t> ParseSlotNumber(const QString& text, int most) {
  bool ok = false;
  // The text is trimmed and read in base 10: " 12 " with most = 18 gives 12, while "19", "-1", ""
  // and "1a" give nothing.
  const int v = text.trimmed().toInt(&ok, 10);
  if (!ok || v < 0 || v > most) return std::nullopt;
  return static_cast<uint32_t>(v);
}

std::vector<IoStationLine> IoStationLines(const tovreq::IoConfiguration& config) {
  static const char* const kDoors[4] = {"Upper Left", "Upper Right", "Lower Left", "Lower Right"};
  std::vector<IoStationLine> out;
  int largeParts = 0;          // parts of a two-part station listed so far
  int door = 0, doorFrame = -1;  // section of the current four-door frame
  for (const tovreq::IoStationEntry& e : config.entries) {
    // Only media 1 is labelled LTO; every other value reads VEX.
    const QString media = e.media == 1 ? QStringLiteral("LTO") : QStringLiteral("VEX");
    QString text;
    switch (e.stationType) {
      case 1:
        text = QStringLiteral("Frame %1 Upper IO Station %2").arg(e.frame).arg(media);
        break;
      case 2:
        // Kind-2 entries alternate Upper and Lower across the whole list, and the counter does not
        // restart for each frame.
        text = QString::fromLatin1(largeParts++ % 2 == 0 ? "Frame %1 Upper IO Station %2" : "Frame %1 Lower IO Station %2")
                   .arg(e.frame)
                   .arg(media);
        break;
      case 4:
        // The door counter restarts for each new frame; a fifth kind-4 entry on one frame wraps
        // back to "Upper Left".
        if (e.frame != doorFrame) {
          doorFrame = e.frame;
          door = 0;
        }
        text = QStringLiteral("Frame %1 (%2 IO station) %3")
                   .arg(e.frame)
                   .arg(QLatin1String(kDoors[door++ % 4]), media);
        break;
      default:
        // Skipped entries leave no line, so line indexes can differ from entry indexes.
        continue;  // no station
    }
    out.push_back({text, e});
  }
  return out;
}

QString IoStationProblem(const IoTestInfo& info, const tovreq::IoStationEntry& station) {
  // Media 1 needs an LTO frame, then the LTO cartridge; media 3 needs the VEX ones. Any other
  // media value always passes.
  if (station.media == 1) {
    if (info.config.ltoFrames == 0) return QStringLiteral("There is no LTO frame to perform the test");
    if (!info.ltoDiagnostic) return QStringLiteral("There is no LTO Diagnostic cartridge to perform the test");
  } else if (station.media == 3) {
    if (info.config.vexFrames == 0) return QStringLiteral("There is no VEX frame to perform the test");
    if (!info.vexDiagnostic) return QStringLiteral("There is no VEX Diagnostic cartridge to perform the test");
  }
  return {};
}
