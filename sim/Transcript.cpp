/*
 * Writes a text log of link traffic: a header line from Open, then one line per packet from Record
 * and one per note from Comment. Each line is stamped with seconds since start_, written under mu_
 * so that threads can share it, and flushed at once.
 */
#include "sim/Transcript.h"

namespace q470sim {

Transcript::~Transcript() {
  if (f_) std::fclose(f_);
}

bool Transcript::Open(const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  // Opening again closes the previous file first.
  if (f_) std::fclose(f_);
  f_ = std::fopen(path.c_str(), "w");
  if (!f_) return false;
  std::fprintf(f_, "# q470-sim transcript: seconds direction(T>L|L>T) kind(PKT|BAD|JUNK|DROP) bytes ; note\n");
  std::fflush(f_);
  return true;
}

// A line reads, e.g., "1.500000 L>T PKT 02 01 05 06"; " ; " and the note follow only when note is
// non-empty.
void Transcript::Record(Dir dir, const char* kind, const Bytes& wire, const std::string& note) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!f_) return;
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::fprintf(f_, "%.6f %s %s %s%s%s\n", t, dir == Dir::kToLibrary ? "T>L" : "L>T", kind,
               Hex(wire).c_str(), note.empty() ? "" : " ; ", note.c_str());
  std::fflush(f_);
}

void Transcript::Comment(const std::string& text) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!f_) return;
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::fprintf(f_, "# %.6f %s\n", t, text.c_str());
  std::fflush(f_);
}

}  // namespace q470sim
