// A small encoder for the lh5 method of the LHA archiver: LZ77 over an
// 8 KiB window, with Huffman code tables built and sent per block. The NVRAM
// backup producer packs the image body with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/SimBytes.h"

namespace q470sim {

/// Packs n bytes into one lh5 stream. Any decoder of the method that starts
/// from a window of spaces restores exactly the n bytes. Thread-safe (no state).
Bytes Lh5Encode(const uint8_t* p, size_t n);

/// Unpacks an lh5 stream of `packed` bytes into exactly `size` bytes (the
/// library unpacks restored backups with it); false when the stream is bad.
bool Lh5Decode(const Bytes& packed, size_t size, Bytes* out);

}  // namespace q470sim
