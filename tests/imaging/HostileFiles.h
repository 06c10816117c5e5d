#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Small files whose headers claim far more than their data holds, of every kind a client, camera
// or web page could hand over. Written by the tests and by the hostile-input benchmark.
namespace imaging::hostile {

// A progressive JPEG of a tiny picture whose frame header claims width x height: a few hundred
// bytes. With `cmyk` its four components are CMYK.
std::vector<uint8_t> progressiveJpeg(int width, int height, bool cmyk = false);

// The same, with one of its scans repeated until the file holds `scans` scans.
std::vector<uint8_t> repeatedScansJpeg(int width, int height, int scans);

// A JPEG 2000 code stream claiming width x height with `components` 8-bit components, one tile,
// six resolution levels, and nothing but empty packets: about a hundred bytes.
std::vector<uint8_t> emptyJpeg2000(int width, int height, int components);

// A PNG claiming width x height RGBA, cut off a few bytes into its first data chunk.
std::vector<uint8_t> truncatedPng(int width, int height);

// Writes `bytes` to `path`.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Writes a 10 x 6 TIFF to `path` and extends the file with a hole to `totalBytes` (sparse: no
// disk is used for the tail).
bool writeTiffWithTail(const std::string& path, uint64_t totalBytes);

// One hostile file of each kind, as named files in `folder`; returns their paths. With `fifo` a
// FIFO named like a photo is among them.
std::vector<std::string> writeHostileFolder(const std::string& folder, bool fifo);

}  // namespace imaging::hostile
