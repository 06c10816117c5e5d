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

// ---- JPEG, PNG and large files ----

// A photo-like picture (gradients, edges and noise, made row by row) written as a JPEG at quality
// 85: baseline, or progressive in the encoder's standard ten scans.
bool writePhotoJpeg(const std::string& path, int width, int height, bool progressive);

// A real 64 x 48 JPEG preceded by `segments` APP1 segments of 65,533 zero bytes each, the zeros
// left as holes: 11,500 segments make a 754 MB file that takes no disk.
bool writeAppSegmentsJpeg(const std::string& path, int segments);

// A JPEG claiming width x height whose data ends at EOI, followed by `zeros` zero bytes. With
// `scans` > 0 it is progressive with that many scans, else baseline.
std::vector<uint8_t> trailingZerosJpeg(int width, int height, int scans, size_t zeros);

// A small valid picture (64 x 48, as JPEG or as PNG by the name's extension) followed by a hole
// up to `totalBytes`.
bool writePictureWithTail(const std::string& path, uint64_t totalBytes);

// A small PNG (64 x 48) with a text chunk of `textBytes` (a hole) before its image data.
bool writePngWithText(const std::string& path, uint32_t textBytes);

// A file of `totalBytes` zeros (a hole: no disk used).
bool writeZeros(const std::string& path, uint64_t totalBytes);

// Writes the JPEG, PNG and large-file families above into `folder`; returns their paths.
std::vector<std::string> writeLargeFileFolder(const std::string& folder);

// One hostile file of each kind, as named files in `folder`; returns their paths. With `fifo` a
// FIFO named like a photo is among them.
std::vector<std::string> writeHostileFolder(const std::string& folder, bool fifo);

}  // namespace imaging::hostile

// ---- JPEG 2000, PNM, DICOM and TGA: the readers of formats other than JPEG and PNG ----
namespace imaging::hostile {

// A JPEG 2000 code stream of `components` 8-bit components cut into tiles of tileWidth x
// tileHeight, with no tile data at all: a hundred bytes.
std::vector<uint8_t> tiledJpeg2000(int width, int height, int tileWidth, int tileHeight,
                                   int components);

// A 1 x 1 binary PPM whose header holds a comment of `commentBytes` (zeros: a sparse file).
bool writePnmWithComment(const std::string& path, uint64_t commentBytes);

// An uncompressed little-endian DICOM picture: `bits` 8 or 16, `samples` 1 (MONOCHROME2) or 3
// (RGB, planes one after the other when `planar`). With `sparse` the samples are a hole of
// zeros; else the left half is dark (red for RGB) and the right half bright (blue for RGB).
bool writeDicom(const std::string& path, int width, int height, int bits, int samples, bool planar,
                bool sparse);

// An 8-bit grey run-length TGA of width x height in packets of 128 equal pixels: two bytes a
// packet, so 11000 x 11000 takes 1.9 MB.
std::vector<uint8_t> runLengthTga(int width, int height);

// One file of each family above, in `folder`; returns their paths.
std::vector<std::string> writeFormatFamilies(const std::string& folder);

}  // namespace imaging::hostile
