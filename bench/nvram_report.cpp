// Time to print the NVRAM report and all its side files for the largest
// image (every section and side file present), from a backup file and from a
// raw image.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "TextFiles.h"
#include "decoding/TovNvramReport.h"
#include "formats/NvramBackup.h"
#include "formats/NvramLayout.h"

namespace fs = std::filesystem;
namespace nv = q470::nvram;

namespace {

// A fully configured library: 16 frames of 18 columns, 12 drives each, and
// every other byte of the image filled, so that no section is trivially empty.
std::vector<uint8_t> FullImage() {
  // Every byte gets a capital letter from a linear congruential sequence seeded with 12345: (x >>
  // 16) % 26 lies in 0..25, so each byte falls in 'A'..'Z'. The fields set below then overwrite
  // their bytes, so the image is the same on every run.
  std::vector<uint8_t> img(nv::kFullImageSize);
  uint32_t x = 12345;
  for (auto& b : img) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>('A' + (x >> 16) % 26);
  }
  img[nv::cid::At(nv::cid::kFrameCount)] = 16;
  img[nv::cid::At(nv::cid::kLogicalLibraryCount)] = 40;
  // Each column gets a first and a last element address, high byte first, with last = first + 43,
  // and the next column starts at last + 1. Column 1 of frame 1 spans 0x400..0x42B and column 2
  // starts at 0x42C. The 288 columns use 12672 addresses, ending well below 0xFFFF.
  uint16_t element = 0x400;
  for (int k = 1; k <= 16; ++k) {
    img[nv::fsa::Frame(k) + nv::fsa::kInstalled] = 1;
    img[nv::fsa::Frame(k) + nv::fsa::kFrameType] = nv::kMediaLto;
    for (int c = 1; c <= 18; ++c) {
      const uint32_t r = nv::fsa::Column(k, c);
      img[r + nv::fsa::kColFirst] = static_cast<uint8_t>(element >> 8);
      img[r + nv::fsa::kColFirst + 1] = static_cast<uint8_t>(element);
      element = static_cast<uint16_t>(element + 43);
      img[r + nv::fsa::kColLast] = static_cast<uint8_t>(element >> 8);
      img[r + nv::fsa::kColLast + 1] = static_cast<uint8_t>(element);
      element = static_cast<uint16_t>(element + 1);
      img[r + nv::fsa::kColInstalled] = 1;
      // All four segments of every column are cleared.
      for (int s = 0; s < 4; ++s) img[nv::fsa::Segment(k, c, s) + nv::fsa::kSegPresent] = 0;
    }
  }
  return img;
}

// Builds both inputs once: the raw image, and a backup file wrapping the same image with a code
// level set.
struct Files {
  support::ScratchDir scratch{"bench_nvreport"};
  // dir can read scratch here only because scratch is declared first, and members are initialised
  // in declaration order.
  std::string dir = scratch.Path(), raw, backup;
  Files() {
    raw = dir + "/raw.bin";
    backup = dir + "/backup.bin";
    const std::vector<uint8_t> img = FullImage();
    q470::BackupFields fields;
    fields.codeLevel = "A450";
    const std::vector<uint8_t> file = q470::BuildBackupFile(img, fields);
    support::WriteBytes(raw, img);
    support::WriteBytes(backup, file);
  }
};

// The function-local static builds the files on first use, before the first timing loop, and both
// benchmarks share them.
Files& Fixture() {
  static Files files;
  return files;
}

void Report(benchmark::State& state, bool backup) {
  Files& f = Fixture();
  const std::string input = backup ? f.backup : f.raw;
  for (auto _ : state) {
    // Every iteration writes report.txt and its side files into the same directory, overwriting
    // the previous iteration's output.
    const nvreport::Result r = nvreport::FormatNvramReport(input, f.dir + "/report.txt", "", {});
    if (r.code != 0) state.SkipWithError("report failed");
  }
  // Counts the bytes of the last report and its side files, skipping the input files and anything
  // ending in .bin.
  uintmax_t bytes = 0;
  for (const auto& e : fs::directory_iterator(f.dir)) {
    const std::string name = e.path().filename().string();
    if (name != "raw.bin" && name != "backup.bin" && e.path().extension() != ".bin") bytes += e.file_size();
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
}

void BM_NvramReportRawImage(benchmark::State& state) { Report(state, false); }
void BM_NvramReportBackupFile(benchmark::State& state) { Report(state, true); }

}  // namespace

BENCHMARK(BM_NvramReportRawImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NvramReportBackupFile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
