// What the driver must store of a listing's bytes, written the plain way for
// the fuzz targets to check the reader against.
#ifndef KESTRO_FUZZ_LISTING_MODEL_H
#define KESTRO_FUZZ_LISTING_MODEL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// CR and 0x1A dropped, pieces of at most 511 characters ending at a line end,
// each cut at a zero byte, without the LF.
Lines expectedLines(const std::uint8_t* data, std::size_t size);

// The lines of inputLines, in order.
Lines storedLines();

// The text with every byte outside printable ASCII as \xNN, for reports.
std::string visible(const std::string& text);

#endif
