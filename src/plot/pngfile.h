// Writes a plot image as a PNG file.
#pragma once

#include <QImage>
#include <string>

namespace orl {

// Writes `image` (RGB32, or any format QImage converts to it) as an 8-bit
// RGB PNG at `path`, created or truncated, with fast compression. A failure
// to create or write the file raises the I/O error of its errno.
void WritePlotPng(const QImage& image, const std::string& path);

}  // namespace orl
